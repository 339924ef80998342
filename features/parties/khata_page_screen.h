#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/khata/khata.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;

namespace features::parties {

// One party's khata: what it owes or is owed, its udhaar limit, and every
// bill and payment newest first with the balance after each.
class KhataPageScreen : public QWidget {
    Q_OBJECT
public:
    KhataPageScreen(const shell::ScreenContext& context, std::int64_t partyId, QWidget* parent = nullptr);

    // Each load is shown afresh: a page is small and read once per change.
    struct Loaded {
        std::optional<app::khata::KhataPage> page;
        bool operator==(const Loaded&) const { return false; }
    };

private:
    void render();
    void openRow(QListWidgetItem* item);
    void money();
    void goods();

    shell::ScreenContext m_ctx;
    std::int64_t m_partyId;
    shell::LiveQuery<Loaded> m_query;

    QLabel* m_name;
    QLabel* m_other;
    QLabel* m_kind;
    QLabel* m_balance;
    QLabel* m_sentence;
    QLabel* m_creditAbove;
    QProgressBar* m_meter;
    QLabel* m_creditBelow;
    QPushButton* m_goods;
    QPushButton* m_money;
    QLabel* m_details;
    QListWidget* m_rows;
    QLabel* m_empty;
    QLabel* m_message;
};

}  // namespace features::parties
