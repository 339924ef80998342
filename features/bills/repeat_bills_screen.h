#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "app/sale/bill_list.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

namespace features::bills {

struct RepeatBillsData {
    bool switchedOn = false;
    std::vector<app::sale::RepeatRow> rows;
    bool operator==(const RepeatBillsData& o) const;
};

// "Repeat bills": the bills that come back every week or month, with the
// button that makes the next one.
class RepeatBillsScreen : public QWidget {
    Q_OBJECT
public:
    explicit RepeatBillsScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);

private:
    void render();

    shell::ScreenContext m_ctx;
    shell::LiveQuery<RepeatBillsData> m_query;
    QVBoxLayout* m_rows;
    QLabel* m_message;
};

}  // namespace features::bills
