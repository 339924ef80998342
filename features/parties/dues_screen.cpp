/*
 * Lists the parties listDues returns for today, with a total line, a count of parties reminded
 * today, and one tickable row per party. A live query on the current book feeds render through
 * dataChanged, while failed shows the error below the list. Ticking or unticking a row writes
 * markReminded in its own transaction; on failure the error is shown and the query reloads, so the
 * box returns to what the book holds. Activating a row opens that party's khata page.
 */
#include "features/parties/dues_screen.h"

#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/core/clock.h"
#include "features/parties/khata_ui.h"
#include "features/parties/parties_ui.h"
#include "shell/async.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/navigation.h"
#include "shell/theme.h"

namespace features::parties {

using app::Paise;

namespace {

// Item data roles for the party id and its balance in paise, read back on activation and by
// remind.
constexpr int kPartyIdRole = Qt::UserRole + 1;
constexpr int kAmountRole = Qt::UserRole + 2;
// A row warns when the last payment is more than this many days old: 31 days warns, 30 does not.
constexpr std::int64_t kLongWithoutPayment = 30;

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

DuesScreen::DuesScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_today(app::today(context.ui.clock)),
      m_query(context.ui.current, [today = m_today](app::db::Session& s) { return app::khata::listDues(s, today); }) {
    setObjectName("partiesDues");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);
    m_total = shell::heading("", this, shell::TextRole::Title, "duesTotal");
    m_total->setWordWrap(true);
    layout->addWidget(m_total);
    m_reminded = shell::plainLabel("", this, "duesReminded");
    shell::setTone(m_reminded, shell::Tone::Muted);
    layout->addWidget(m_reminded);
    m_list = new QListWidget(this);
    m_list->setObjectName("duesRows");
    // The focus frame marks the row; a selected row would paint its words in
    // the highlight colour over no highlight beside the tick box.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setWordWrap(true);
    m_list->setMinimumHeight(shell::space(60));
    shell::useRowDelegate(m_list);
    layout->addWidget(m_list, 1);
    m_empty = shell::plainLabel(partyText(ui, "nobodyOwes") + "\n" + partyText(ui, "nobodyOwesHint"), this, "duesEmpty");
    m_empty->setWordWrap(true);
    m_empty->hide();
    layout->addWidget(m_empty);
    m_message = shell::plainLabel("", this, "duesMessage");
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);

    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        m_ctx.nav.go({"parties.page", {{"partyId", item->data(kPartyIdRole).toLongLong()}}});
    });
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { remind(item); });
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] {
        m_message->setText(m_ctx.ui.errorText(m_query.error()));
        m_message->show();
    });
    setFocusProxy(m_list);
    // Started only after the signals are connected, so the first result reaches render.
    m_query.start();
}

void DuesScreen::render() {
    const auto rows = m_query.data();
    // Nothing is drawn until the query has a first result.
    if (!rows) return;
    const auto& ui = m_ctx.ui;
    m_message->hide();
    std::int64_t sum = 0, remindedToday = 0;
    for (const auto& r : *rows) {
        // Balances are summed in paise; rows of 150000 and 50000 give 200000, the figure the total
        // line formats.
        sum += r.balance.count();
        if (r.reminderDate == m_today) ++remindedToday;
    }
    m_total->setText(partyText(ui, "duesFrom", {{"count", static_cast<std::int64_t>(rows->size())}}) + "   " +
                     unsignedMoney(Paise{sum}, app::units::kInr0) + " " + partyText(ui, "toneReceive"));
    m_reminded->setText(partyText(ui, "remindedCount", {{"count", remindedToday}}));
    m_reminded->setVisible(remindedToday > 0);

    const int keep = m_list->currentRow();
    // Signals are blocked while rebuilding, so clear() and setCheckState below do not fire
    // itemChanged and write reminders back to the book.
    QSignalBlocker block(m_list);
    m_list->clear();
    for (const auto& r : *rows) {
        QString first = shownPartyName(ui, r.name, r.nameLocal);
        // A row is marked over the limit only when a positive limit is set and the balance exceeds
        // it; a zero or missing limit never marks it.
        if (r.creditLimit && r.creditLimit->count() > 0 && r.balance > *r.creditLimit)
            first += "  ·  " + partyText(ui, "overLimit");
        first += "   " + unsignedMoney(r.balance) + " " + partyText(ui, "toneReceive");
        QStringList second;
        if (!r.phone.empty()) second << qs(r.phone);
        const auto days = r.daysSincePayment;
        // No payment date at all reads "no payment yet", 0 days reads today, 1 yesterday, and more
        // gives the count.
        second << (!days        ? partyText(ui, "noPaymentYet")
                   : *days == 0 ? partyText(ui, "paidToday")
                   : *days == 1 ? partyText(ui, "paidYesterday")
                                : partyText(ui, "paidDaysAgo", {{"count", *days}}));
        if (const auto bill = r.daysSinceBill)
            second << (*bill == 0   ? partyText(ui, "billToday")
                       : *bill == 1 ? partyText(ui, "billYesterday")
                                    : partyText(ui, "billDaysAgo", {{"count", *bill}}));
        QString text = first + "\n" + second.join("  ·  ") + "\n" + partyText(ui, "remindedToday");
        // A reminder from an earlier day adds its date; today's reminder shows only through the
        // ticked box.
        if (!r.reminderDate.empty() && r.reminderDate != m_today)
            text += "  ·  " + partyText(ui, "lastReminded", {{"date", khataDay(ui, r.reminderDate).toStdString()}});
        auto* item = new QListWidgetItem(text, m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(r.reminderDate == m_today ? Qt::Checked : Qt::Unchecked);
        item->setData(kPartyIdRole, QVariant::fromValue<qlonglong>(r.partyId));
        item->setData(kAmountRole, QVariant::fromValue<qlonglong>(r.balance.count()));
        // No payment for a long while is worth a look before the next bill.
        if (!days || *days > kLongWithoutPayment) shell::setItemTone(item, shell::Tone::Warning);
    }
    // The earlier row is clamped into the new count: a current row of −1 becomes 0, and a list
    // that shrank from 10 rows to 4 lands on row 3.
    if (m_list->count() > 0) m_list->setCurrentRow(std::clamp(keep, 0, m_list->count() - 1));
    m_list->setVisible(!rows->empty());
    m_empty->setVisible(rows->empty());
}

void DuesScreen::remind(QListWidgetItem* item) {
    const std::int64_t partyId = item->data(kPartyIdRole).toLongLong();
    // The amount written is the balance captured when the row was drawn, not one read again at
    // tick time.
    const Paise amount{item->data(kAmountRole).toLongLong()};
    const auto ticked = item->checkState() == Qt::Checked ? app::khata::Reminded::Yes : app::khata::Reminded::No;
    // With no signed-in user the write is made with user id 0.
    const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
    const app::Clock* const clock = &m_ctx.ui.clock;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [partyId, amount, ticked, userId, clock, today = m_today](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { app::khata::markReminded(tx, partyId, today, ticked, amount, userId, *clock); });
        },
        [this](std::future<void>& result) {
            try {
                result.get();
            } catch (...) {
                m_message->setText(m_ctx.ui.errorText(std::current_exception()));
                m_message->show();
                // Reloading redraws every row from the book, which undoes the failed tick on
                // screen.
                m_query.reload();
            }
        });
}

}  // namespace features::parties
