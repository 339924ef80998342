/*
 * Declares the screen for typing each daily-rate item's rate for today: a LiveQuery of
 * DailyRateItem lists feeds it, and each item gets one Row holding the item, the value in its box,
 * and its widgets. The private steps run from arrived and rebuild through the row builders, box
 * edits and moving on, to the changed-rates list and save. The tests show Enter moving to the next
 * box, Ctrl+A saving with an undo toast, and Esc asking before leaving typed rates.
 */
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/stock/rates.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace shell {
class NumberField;
}

namespace features::stock {

// Today's rates: the morning round of typing the day's rate of every item
// whose price moves daily, one box after the other with Enter.
class RatesScreen : public QWidget {
    Q_OBJECT
public:
    explicit RatesScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);
    ~RatesScreen() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One per item, in m_rows. field and the three labels stay null until the row's widgets are
    // built, while box already carries the value.
    struct Row {
        app::stock::DailyRateItem item;
        std::optional<std::int64_t> box;  // what the box holds, also before its widgets exist
        shell::NumberField* field = nullptr;
        QLabel* previous = nullptr;
        QLabel* trend = nullptr;
        QLabel* tick = nullptr;
    };
    using Items = std::vector<app::stock::DailyRateItem>;

    void arrived();
    void rebuild(const Items& items);
    void buildRows(std::size_t upTo);
    void buildRow(std::size_t index);
    void showRow(Row& row);
    void boxChanged(std::size_t index);
    void moveOn(std::size_t index);
    void refreshCounts();
    std::vector<app::stock::NewDailyRate> changedRates() const;
    void save();

    shell::ScreenContext m_ctx;
    std::string m_today;
    shell::LiveQuery<Items> m_query;
    std::vector<Row> m_rows;
    // Keyed by a 64-bit id, giving a position in m_rows.
    std::unordered_map<std::int64_t, std::size_t> m_rowOf;
    std::size_t m_built = 0;
    bool m_saving = false;
    bool m_focusFirst = true;
    std::function<void()> m_removeGuard;
    bool m_navGone = false;
    bool m_watchingAncestors = false;

    QWidget* m_empty = nullptr;
    QPushButton* m_toList = nullptr;
    QWidget* m_page = nullptr;
    QLabel* m_intro = nullptr;
    QLabel* m_done = nullptr;
    QWidget* m_table = nullptr;
    QWidget* m_rowsBox = nullptr;
    QGridLayout* m_grid = nullptr;
    QLabel* m_footer = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace features::stock
