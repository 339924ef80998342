/*
 * Lists purchase bills and returns from a live query, and lets the user search them, open one for
 * change, start a return against one, or cancel one. The live query's dataChanged signal and every
 * edit of the search box both call render. render filters the query result into m_shown and
 * rebuilds the list, storing on each item its index in m_shown so current can map the selected
 * item back to its row. showActions runs after every render and every selection change, so only
 * the buttons the selected row allows are shown. Change and return navigate to the purchase entry
 * screen, while cancel confirms, asks the owner gate, cancels in a transaction and offers an undo.
 */
#include "features/purchase/purchase_bills_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/purchase/purchase_save.h"
#include "features/purchase/purchase_ui.h"
#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/dialogs.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/navigation.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::purchase {

using namespace app::purchase;
using features::stock::dayText;
using features::stock::moneyText;

namespace {

// Item data role that holds the row's position in m_shown, not the bill id.
constexpr int kIndexRole = Qt::UserRole + 1;
// Upper bound on the rows the live query asks listPurchaseBills for.
constexpr std::int64_t kListLimit = 300;

// Appends the combining long stroke overlay (U+0336) after each character so the text draws struck
// through. For example, a three-character amount becomes six characters. It is used for the totals
// of cancelled bills.
QString struck(const QString& text) {
    QString out;
    for (const QChar c : text) {
        out += c;
        out += QChar(0x0336);
    }
    return out;
}

// Case-folds the text so that search ignores letter case; render folds the search text the same
// way before comparing.
QString lowered(const std::string& text) { return QString::fromStdString(text).toCaseFolded(); }

}  // namespace

// The query closure captures partyId by value and passes it to listPurchaseBills on every run.
// Cancelled bills are always requested so they can be listed struck through.
PurchaseBillsScreen::PurchaseBillsScreen(const shell::ScreenContext& context,
                                         std::optional<std::int64_t> partyId, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_query(context.ui.current,
              [partyId](app::db::Session& s) {
                  return listPurchaseBills(
                      s, {.partyId = partyId, .includeCancelled = true, .limit = kListLimit});
              }),
      m_gate(context.ui) {
    setObjectName("purchaseBills");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);

    auto* head = new QHBoxLayout;
    shell::spaceLayout(head, 0, 2);
    auto* titles = new QVBoxLayout;
    shell::spaceLayout(titles, 0, 1);
    titles->addWidget(shell::heading(purchaseText(ui, "billsTitle"), this, shell::TextRole::Title));
    auto* sub = shell::plainLabel(purchaseText(ui, "billsSubtitle"), this, "billsSubtitle");
    sub->setWordWrap(true);
    shell::setTone(sub, shell::Tone::Muted);
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    m_month = shell::plainLabel("", this, "purchaseMonth");
    shell::setTextRole(m_month, shell::TextRole::Strong);
    head->addWidget(m_month, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addLayout(head);

    m_search = new QLineEdit(this);
    m_search->setObjectName("purchaseSearch");
    m_search->setPlaceholderText(purchaseText(ui, "searchBills"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);

    m_message = shell::plainLabel("", this, "purchaseBillsMessage");
    m_message->setWordWrap(true);
    m_message->hide();
    layout->addWidget(m_message);

    m_list = new QListWidget(this);
    m_list->setObjectName("purchaseRows");
    shell::useRowDelegate(m_list);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_list, 1);

    m_empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(m_empty);
    shell::spaceLayout(emptyLayout, 4, 2);
    emptyLayout->addWidget(shell::heading(purchaseText(ui, "billsEmptyTitle"), m_empty, shell::TextRole::Title));
    auto* emptyBody = shell::plainLabel(purchaseText(ui, "billsEmptyBody"), m_empty, "purchaseEmptyBody");
    emptyBody->setWordWrap(true);
    shell::setTone(emptyBody, shell::Tone::Muted);
    emptyLayout->addWidget(emptyBody);
    emptyLayout->addStretch(1);
    m_empty->hide();
    layout->addWidget(m_empty, 1);

    auto* actions = new QHBoxLayout;
    shell::spaceLayout(actions, 0, 2);
    m_change = new shell::KeyButton(purchaseText(ui, "change") + "  Enter", this);
    m_change->setObjectName("purchaseChange");
    m_return = new shell::KeyButton(purchaseText(ui, "returnGoods") + "  Alt+W", this);
    m_return->setObjectName("purchaseReturn");
    m_cancel = new shell::KeyButton(purchaseText(ui, "cancelBill") + "  Alt+X", this);
    m_cancel->setObjectName("purchaseCancel");
    shell::setButtonKind(m_cancel, shell::ButtonKind::Danger);
    actions->addWidget(m_change);
    actions->addWidget(m_return);
    actions->addStretch(1);
    actions->addWidget(m_cancel);
    layout->addLayout(actions);

    connect(m_change, &QPushButton::clicked, this, [this] { change(); });
    connect(m_return, &QPushButton::clicked, this, [this] { returnGoods(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_search, &QLineEdit::textChanged, this, [this] { render(); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { showActions(); });
    connect(m_list, &QListWidget::itemActivated, this, [this] { change(); });
    shell::steerListFromSearch(m_search, m_list, [this](QListWidgetItem*) { change(); });
    // A failed query only shows its error in the message label; the rows already listed stay as
    // they are.
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] { say(m_ctx.ui.errorText(m_query.error())); });
    shell::addScreenKey(m_ctx.keys, this, {"Alt+W"}, [this] { returnGoods(); });
    shell::addScreenKey(m_ctx.keys, this, {"Alt+X"}, [this] { cancel(); });
    // Focus given to the screen goes to the search box.
    setFocusProxy(m_search);
    // Runs once before any data arrives; current() is null with an empty list, so all three
    // buttons start hidden.
    showActions();
    // Started last, after the connections above, so the first dataChanged already reaches render.
    m_query.start();
}

// Empty text hides the label, so say({}) clears an earlier error.
void PurchaseBillsScreen::say(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

const BillRow* PurchaseBillsScreen::current() const {
    const auto* item = m_list->currentItem();
    if (!item) return nullptr;
    // The bounds check turns an index past the end of m_shown into null rather than reading out of
    // range.
    const auto i = static_cast<std::size_t>(item->data(kIndexRole).toLongLong());
    return i < m_shown.size() ? &m_shown[i] : nullptr;
}

void PurchaseBillsScreen::showActions() {
    const BillRow* row = current();
    // Change and return both open purchase.entry, so they hide when that screen is not registered.
    // Cancel works in place and needs only a row that is not already cancelled.
    const bool entry = m_ctx.registry.has("purchase.entry");
    m_change->setVisible(entry && row && mayChange(*row));
    m_return->setVisible(entry && row && mayReturn(*row));
    m_cancel->setVisible(row && !row->cancelled);
}

void PurchaseBillsScreen::render() {
    // Before the first successful load there is no data and render does nothing.
    const auto got = m_query.data();
    if (!got) return;
    const auto& ui = m_ctx.ui;
    const std::string today = app::today(ui.clock);
    // The month total is taken over every query row, not only the ones matching the search. Its
    // month key is the first seven characters of today's day string.
    m_month->setText(purchaseText(
        ui, "thisMonth",
        {{"amount", app::units::formatMoney(monthTotal(*got, today.substr(0, 7)), app::units::kInr0)}}));

    const QString needle = m_search->text().trimmed().toCaseFolded();
    // Remembers the selected bill's id before m_shown is rebuilt, so the selection survives a
    // refresh; it is 0 when nothing is selected.
    const std::int64_t keep = current() ? current()->id : 0;
    m_shown.clear();
    for (const auto& row : *got) {
        // A row is kept when the needle is empty or appears in the party name, the reference
        // number or the bill number.
        if (!needle.isEmpty() && !lowered(row.partyName).contains(needle) &&
            !lowered(row.refNo).contains(needle) && !lowered(row.number).contains(needle))
            continue;
        m_shown.push_back(row);
    }

    // Updates are paused while the list is rebuilt, so it does not repaint once per item.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    QListWidgetItem* select = nullptr;
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        const auto& row = m_shown[i];
        QStringList first{dayText(ui, row.date), QString::fromStdString(row.partyName)};
        if (row.kind == Kind::Return) first << purchaseText(ui, "returnBadge");
        // Shows the supplier's reference number when there is one, and the bill's own number
        // otherwise.
        first << QString::fromStdString(row.refNo.empty() ? row.number : row.refNo);
        QString total = moneyText(row.total, app::units::kInr0);
        if (row.cancelled) total = struck(total);
        // Udhaar and Left both carry the outstanding amount in status.left, and its raw count is
        // handed to the text for formatting.
        const StatusOf status = billStatus(row);
        QString statusText;
        switch (status.status) {
            case BillStatus::Cancelled: statusText = purchaseText(ui, "statusCancelled"); break;
            case BillStatus::Paid: statusText = purchaseText(ui, "statusPaid"); break;
            case BillStatus::Udhaar:
                statusText = purchaseText(ui, "statusUdhaar", {{"amount", status.left.count()}});
                break;
            case BillStatus::Left:
                statusText = purchaseText(ui, "statusLeft", {{"amount", status.left.count()}});
                break;
        }
        auto* item = new QListWidgetItem(first.join("  ·  ") + "\n" + total + "  ·  " + statusText, m_list);
        item->setData(kIndexRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(i)));
        // Cancelled rows are muted; rows with money still owed are marked Bad.
        if (status.status == BillStatus::Cancelled) shell::setItemTone(item, shell::Tone::Muted);
        else if (status.status == BillStatus::Udhaar || status.status == BillStatus::Left)
            shell::setItemTone(item, shell::Tone::Bad);
        // The first item is selected, then replaced by the item whose id equals keep. For example,
        // with keep 42 and rows 10, 42, 7, bill 42 ends up selected. If 42 is filtered out, row 10
        // stays selected.
        if (row.id == keep || !select) select = item;
    }
    if (select) m_list->setCurrentItem(select);
    m_list->setUpdatesEnabled(true);
    // The empty panel depends on the unfiltered query result, so a search that matches nothing
    // shows an empty list rather than the empty panel.
    const bool none = got->empty();
    m_list->setVisible(!none);
    m_empty->setVisible(none);
    // Recomputed because the rebuild may have moved or dropped the selection.
    showActions();
}

void PurchaseBillsScreen::change() {
    const BillRow* row = current();
    // Repeats the button's visibility checks, because Enter, item activation and the search box's
    // steering call this directly.
    if (!row || !mayChange(*row) || !m_ctx.registry.has("purchase.entry")) return;
    // load on the entry screen reads voucherId and opens that bill for change.
    m_ctx.nav.go({"purchase.entry", {{"voucherId", row->id}}});
}

void PurchaseBillsScreen::returnGoods() {
    const BillRow* row = current();
    if (!row || !mayReturn(*row) || !m_ctx.registry.has("purchase.entry")) return;
    // load on the entry screen reads returnOf and starts a new return filled from this bill when
    // it can open it.
    m_ctx.nav.go({"purchase.entry", {{"returnOf", row->id}}});
}

void PurchaseBillsScreen::cancel() {
    const BillRow* row = current();
    // A signed-in user is required, because the user's id is passed to cancelPurchase.
    if (!row || row->cancelled || !m_ctx.user) return;
    const auto& ui = m_ctx.ui;
    // Copied because the lambdas below run later, after render may have rebuilt m_shown and moved
    // the row.
    const std::string number = row->number;
    if (!shell::confirm(this, purchaseText(ui, "cancelAsk", {{"number", number}}),
                        purchaseText(ui, "cancelBody", {{"name", row->partyName}}),
                        purchaseText(ui, "cancelYes"), purchaseText(ui, "cancelNo"), "purchaseCancelConfirm"))
        return;
    const std::int64_t id = row->id;
    const std::int64_t userId = m_ctx.user->id;
    // The gate decides whether this user may cancel and may hand back an owner PIN; when refused,
    // nothing happens.
    m_gate.ask(m_ctx.user, "bill.cancel", this, [this, id, userId, number](bool allowed, std::optional<std::string> pin) {
        if (!allowed) return;
        const app::Clock* clock = &m_ctx.ui.clock;
        // onCurrentBook runs the first lambda with a session on the current book and hands its
        // std::future to the second; get() rethrows any exception the work threw.
        shell::onCurrentBook<std::int64_t>(
            m_ctx.ui.current, this,
            [id, userId, pin, clock](app::db::Session& s) {
                return s.transaction([&](app::db::Tx& tx) {
                    // The cancel runs inside one transaction. The id it returns, kept, is what
                    // undoCancelPurchase needs to reverse it.
                    return cancelPurchase(tx, id, userId, pin, *clock);
                });
            },
            [this, id, userId, number, clock](std::future<std::int64_t>& result) {
                try {
                    const std::int64_t kept = result.get();
                    // Success clears any earlier error.
                    say({});
                    if (m_ctx.undo)
                        m_ctx.undo->showNotice(
                            purchaseText(m_ctx.ui, "billCancelled", {{"number", number}}), {},
                            [id, kept, userId, clock](app::db::Session& s) {
                                s.transaction([&](app::db::Tx& tx) {
                                    // The undo runs without an owner PIN.
                                    undoCancelPurchase(tx, id, kept, userId, std::nullopt, *clock);
                                });
                            });
                } catch (...) {
                    // A failure of the cancel itself, including a refused PIN, lands here and
                    // shows in the message label.
                    say(m_ctx.ui.errorText(std::current_exception()));
                }
            });
    });
}

}  // namespace features::purchase
