#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/print/print_data.h"
#include "app/sale/bill_list.h"
#include "shell/chips.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

namespace print {
class PagePreview;
}

namespace features::bills {

struct BillViewData {
    std::optional<app::sale::BillView> bill;
    std::optional<app::print::BillPrintData> print;
    std::map<std::string, bool> switches;
    std::string paper;  // print.paper as stored
    // What the screen shows changes only with these.
    bool operator==(const BillViewData& o) const;
};

// One sale document: how it prints beside its summary, and what can be done
// with it.
class BillViewScreen : public QWidget {
    Q_OBJECT
public:
    BillViewScreen(const shell::ScreenContext& context, std::int64_t voucherId, QWidget* parent = nullptr);

private:
    void render();
    void renderPreview();
    void say(const QString& text, bool failure);
    bool switchOn(const std::string& key) const;
    void choosePaper(const std::string& code);
    void changeBill();
    void returnBill();
    void askCancel();
    void setRepeat(const std::string& code);
    void setDelivery(const std::string& status);

    shell::ScreenContext m_ctx;
    std::int64_t m_id;
    shell::LiveQuery<BillViewData> m_query;
    std::string m_paper;

    QWidget* m_body;
    QWidget* m_gone;
    shell::ChipRow* m_paperChips;
    print::PagePreview* m_preview;
    QVBoxLayout* m_summary;
    QLabel* m_message;
};

}  // namespace features::bills
