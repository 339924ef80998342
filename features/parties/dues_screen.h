#pragma once

#include <QWidget>
#include <vector>

#include "app/khata/khata.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace features::parties {

// Customers who owe the shop, largest first, with when they last paid and
// a tick for those reminded today.
class DuesScreen : public QWidget {
    Q_OBJECT
public:
    explicit DuesScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);

private:
    void render();
    void remind(QListWidgetItem* item);

    shell::ScreenContext m_ctx;
    std::string m_today;
    shell::LiveQuery<std::vector<app::khata::DueRow>> m_query;
    QLabel* m_total;
    QLabel* m_reminded;
    QListWidget* m_list;
    QLabel* m_empty;
    QLabel* m_message;
};

}  // namespace features::parties
