#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <map>
#include <string>

#include "app/sale/bill_list.h"
#include "shell/chips.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

namespace features::bills {

// What the list shows above its rows: the chip counts and the shop's
// switches for the buttons. Kept apart from the rows, so that a keystroke in
// the search asks only for the rows.
struct BillListHead {
    app::sale::BillCounts counts;
    std::map<std::string, bool> switches;
    bool operator==(const BillListHead&) const = default;
};

// "All bills": every sale document, newest first, with a search and chips.
class BillListScreen : public QWidget {
    Q_OBJECT
public:
    explicit BillListScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);


private:
    void requery();
    void render();
    void renderHead();
    void open(QListWidgetItem* item);
    void newBill();
    void say(const QString& text);

    shell::ScreenContext m_ctx;
    shell::LiveQuery<std::vector<app::sale::BillRow>> m_query;
    shell::LiveQuery<BillListHead> m_head;
    app::sale::BillFilter m_filter = app::sale::BillFilter::All;
    int m_limit = app::sale::kBillPage;

    QLineEdit* m_search;
    std::vector<std::pair<std::string, QPushButton*>> m_switchButtons;
    shell::ChipRow* m_chips;
    QListWidget* m_list;
    QPushButton* m_more;
    QLabel* m_summary;
    QWidget* m_empty;
    QLabel* m_emptyTitle;
    QLabel* m_emptyBody;
    QLabel* m_message;
};

}  // namespace features::bills
