/*
 * Lists the repeating bills through a live query that reads the company switches and loads the due
 * rows only when "repeat_bills" is on. Each data change calls render, which throws away the old
 * rows and builds them again. When the switch is off it shows a notice, when there are no rows an
 * empty-state heading, and otherwise one card per row with its due state, total and, when
 * "sale.bill" is registered, a button that opens a new bill based on that row. A query failure
 * shows its error in the message label above the rows.
 */
#include "features/bills/repeat_bills_screen.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "app/company/settings.h"
#include "features/bills/bills_ui.h"
#include "shell/app_shell.h"
#include "shell/labels.h"
#include "shell/navigation.h"
#include "shell/theme.h"

namespace features::bills {

using namespace app::sale;

// Equality looks only at the switch and, row by row in order, the fields listed below. The same
// rows in a different order count as a change and cause a render.
bool RepeatBillsData::operator==(const RepeatBillsData& o) const {
    if (switchedOn != o.switchedOn || rows.size() != o.rows.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& a = rows[i];
        const auto& b = o.rows[i];
        if (a.id != b.id || a.number != b.number || a.partyName != b.partyName || a.every != b.every ||
            a.next != b.next || a.total != b.total || a.daysDue != b.daysDue)
            return false;
    }
    return true;
}

RepeatBillsScreen::RepeatBillsScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_query(context.ui.current, [clock = &context.ui.clock](app::db::Session& s) {
          RepeatBillsData got;
          const auto switches = app::company::readSwitches(s);
          const auto it = switches.find("repeat_bills");
          // A switch missing from the stored switches counts as off.
          got.switchedOn = it != switches.end() && it->second;
          // When the switch is off, rows stays empty and repeatBills is never called.
          if (got.switchedOn) got.rows = repeatBills(s, *clock);
          return got;
      }) {
    setObjectName("repeatBills");
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);
    m_message = shell::plainLabel("", this, "repeatMessage");
    m_message->setWordWrap(true);
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    layout->addWidget(m_message);
    auto* rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    shell::spaceLayout(m_rows, 0, 2);
    layout->addWidget(rows);
    layout->addStretch(1);
    // Both handlers are connected before start(), so the first result or failure is not missed.
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] {
        m_message->setText(m_ctx.ui.errorText(m_query.error()));
        m_message->show();
    });
    m_query.start();
}

void RepeatBillsScreen::render() {
    const auto shown = m_query.data();
    // Nothing has loaded yet, so the screen is left as it is.
    if (!shown) return;
    const auto& ui = m_ctx.ui;
    QWidget* host = m_rows->parentWidget();
    // Every old item is taken out. Its widget is handed to deleteLater, so it is deleted later in
    // the event loop and not during this call.
    while (auto* item = m_rows->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (!shown->switchedOn) {
        auto* off = shell::plainLabel(billsText(ui, "repeatOff"), host, "repeatOff");
        off->setWordWrap(true);
        m_rows->addWidget(off);
        return;
    }
    // The switch is on but nothing repeats, so a heading and a muted explanation are shown instead
    // of cards.
    if (shown->rows.empty()) {
        m_rows->addWidget(shell::heading(billsText(ui, "noRepeat"), host, shell::TextRole::Title, "noRepeat"));
        auto* body = shell::plainLabel(billsText(ui, "noRepeatBody"), host);
        body->setWordWrap(true);
        shell::setTone(body, shell::Tone::Muted);
        m_rows->addWidget(body);
        return;
    }
    // Checked once per render: without a "sale.bill" screen, no card gets a make-bill button.
    const bool mayMake = m_ctx.registry.has("sale.bill");
    for (const auto& row : shown->rows) {
        auto* card = new QWidget(host);
        shell::markCard(card);
        auto* line = new QHBoxLayout(card);
        shell::spaceLayout(line, 3, 3);
        auto* words = new QVBoxLayout;
        auto* name = shell::plainLabel(
            row.partyName.empty() ? billsText(ui, "walkIn") : QString::fromStdString(row.partyName), card);
        shell::setTextRole(name, shell::TextRole::Strong);
        words->addWidget(name);
        words->addWidget(shell::plainLabel(
            "#" + QString::fromStdString(row.number) + " · " +
                billsText(ui, row.every == RepeatEvery::Week ? "repeatWeek" : "repeatMonth"),
            card));
        QLabel* due;
        // A positive daysDue means overdue by that many days; for example 3 gives "dueAgo" with
        // count 3 in the warning tone. Zero means due today, and a negative value shows the next
        // date in a muted tone.
        if (row.daysDue > 0) {
            due = shell::plainLabel(billsText(ui, "dueAgo", {{"count", row.daysDue}}), card);
            shell::setTone(due, shell::Tone::Warning);
        } else if (row.daysDue == 0) {
            due = shell::plainLabel(billsText(ui, "dueToday"), card);
            shell::setTone(due, shell::Tone::Good);
        } else {
            due = shell::plainLabel(billsText(ui, "nextOn", {{"date", dayText(ui, row.next).toStdString()}}), card);
            shell::setTone(due, shell::Tone::Muted);
        }
        words->addWidget(due);
        line->addLayout(words, 1);
        auto* total = shell::plainLabel(money(row.total), card);
        shell::setTextRole(total, shell::TextRole::Figure);
        line->addWidget(total);
        if (mayMake) {
            auto* make = new shell::KeyButton(billsText(ui, "makeBill"), card);
            make->setObjectName("makeBill");
            // The button is primary when the bill is due today or overdue (daysDue ≥ 0) and
            // secondary while it is still ahead.
            shell::setButtonKind(make, row.daysDue >= 0 ? shell::ButtonKind::Primary : shell::ButtonKind::Secondary);
            const std::int64_t id = row.id;
            // The id is copied before the lambda captures it, so the click does not depend on the
            // row, which the next render throws away. It opens a new bill with repeatOf set to
            // this row's id.
            connect(make, &QPushButton::clicked, this, [this, id] { m_ctx.nav.go({"sale.bill", {{"repeatOf", id}}}); });
            line->addWidget(make);
        }
        m_rows->addWidget(card);
    }
}

}  // namespace features::bills
