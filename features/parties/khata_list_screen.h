#pragma once

#include <QWidget>
#include <vector>

#include "app/khata/khata.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace shell {
class CardButton;
class ChipRow;
}  // namespace shell

namespace features::parties {

// The khata: every party with what it owes the shop or the shop owes it,
// largest first, narrowed by a few letters of a name or phone.
class KhataListScreen : public QWidget {
    Q_OBJECT
public:
    explicit KhataListScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);


private:
    void render();
    void open(QListWidgetItem* item);
    void toggle(const std::string& show);

    shell::ScreenContext m_ctx;
    shell::LiveQuery<std::vector<app::khata::KhataEntry>> m_query;
    QLineEdit* m_search;
    shell::CardButton* m_oweYou;
    shell::CardButton* m_youOwe;
    shell::ChipRow* m_show;
    QListWidget* m_list;
    QLabel* m_empty;
    QLabel* m_count;
    QLabel* m_message;
};

}  // namespace features::parties
