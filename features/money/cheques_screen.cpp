/*
 * Lists cheques received and issued from a live query. Each list item keeps its cheque id in a
 * custom role, and the selection is looked up by that id. The Cleared and Bounced buttons act only
 * on an open cheque and only while no mark is in progress (m_busy). Clearing goes straight to
 * apply; bouncing first asks the owner gate for the "bill.cancel" right, which may return an owner
 * PIN. apply writes the change in a transaction on the current book, offers an undo that runs the
 * reverse, and reloads the query, which renders the list again.
 */
#include "features/money/cheques_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/money/money_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::money {

using app::money::ChequeDirection;
using app::money::ChequeListRow;

namespace {

// The id sits in a role above Qt::UserRole so it does not clash with the display roles the row
// delegate reads.
constexpr int kChequeIdRole = Qt::UserRole + 1;

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

ChequesScreen::ChequesScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_gate(context.ui),
      m_query(context.ui.current, [](app::db::Session& s) { return app::money::listCheques(s); }) {
    setObjectName("moneyCheques");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);
    auto* actions = new QHBoxLayout;
    shell::spaceLayout(actions, 0, 2);
    m_cleared = new shell::KeyButton(moneyUiText(ui, "markCleared") + "  Alt+C", this);
    m_cleared->setObjectName("chequeCleared");
    m_bounced = new shell::KeyButton(moneyUiText(ui, "markBounced") + "  Alt+B", this);
    m_bounced->setObjectName("chequeBounced");
    shell::setButtonKind(m_bounced, shell::ButtonKind::Danger);
    actions->addWidget(m_cleared);
    actions->addWidget(m_bounced);
    actions->addStretch(1);
    layout->addLayout(actions);
    m_list = new QListWidget(this);
    m_list->setObjectName("chequeRows");
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setWordWrap(true);
    m_list->setMinimumHeight(shell::space(60));
    shell::useRowDelegate(m_list);
    layout->addWidget(m_list, 1);
    m_empty = shell::plainLabel(moneyUiText(ui, "noCheques"), this, "chequesEmpty");
    m_empty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_empty->hide();
    layout->addWidget(m_empty, 1);
    m_message = shell::plainLabel("", this, "chequesMessage");
    m_message->setWordWrap(true);
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    layout->addWidget(m_message);

    connect(m_cleared, &QPushButton::clicked, this, [this] { mark(Mark::Cleared); });
    connect(m_bounced, &QPushButton::clicked, this, [this] { mark(Mark::Bounced); });
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { refreshButtons(); });
    // Alt+C and Alt+B call mark directly, so the key shortcuts go through the same guards as the
    // buttons.
    shell::addScreenKey(m_ctx.keys, this, {"Alt+C"}, [this] { mark(Mark::Cleared); });
    shell::addScreenKey(m_ctx.keys, this, {"Alt+B"}, [this] { mark(Mark::Bounced); });
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] { say(m_ctx.ui.errorText(m_query.error())); });
    setFocusProxy(m_list);
    m_query.start();
}

// The current item is matched by id, not by row index. The result is null when nothing has loaded,
// nothing is selected, or the id is no longer listed.
const ChequeListRow* ChequesScreen::current() const {
    const auto rows = m_query.data();
    if (!rows || !m_list->currentItem()) return nullptr;
    const auto id = m_list->currentItem()->data(kChequeIdRole).toLongLong();
    for (const auto& r : *rows)
        if (r.id == id) return &r;
    return nullptr;
}

void ChequesScreen::render() {
    const auto rows = m_query.data();
    if (!rows) return;
    const auto& ui = m_ctx.ui;
    // The selected id is remembered across the rebuild; 0 means nothing was selected.
    const std::int64_t keep = m_list->currentItem() ? m_list->currentItem()->data(kChequeIdRole).toLongLong() : 0;
    m_list->clear();
    QListWidgetItem* select = nullptr;
    for (const auto& r : *rows) {
        const bool open = app::money::isOpenStatus(r.status);
        // Every open status shows the same "pending" wording; any other status uses the text key
        // "status_" followed by the status.
        const QString status = moneyUiText(ui, open ? "status_pending" : "status_" + r.status);
        QStringList first{moneyUiText(ui, "chequeLine", {{"number", r.number}})};
        if (!r.party.empty()) first << qs(r.party);
        if (!r.bankName.empty()) first << qs(r.bankName);
        const QStringList second{amountText(r.amount),
                                 moneyUiText(ui, r.direction == ChequeDirection::Received ? "chequeReceived" : "chequeIssued"),
                                 moneyUiText(ui, "chequeDated", {{"date", shortDay(ui, r.chequeDate).toStdString()}}), status};
        auto* item = new QListWidgetItem(first.join("  ·  ") + "\n" + second.join("  ·  "), m_list);
        item->setData(kChequeIdRole, QVariant::fromValue<qlonglong>(r.id));
        // Bounced rows get the bad tone and cleared rows the good tone; open ones keep the
        // default.
        if (r.status == "bounced") shell::setItemTone(item, shell::Tone::Bad);
        else if (r.status == "cleared") shell::setItemTone(item, shell::Tone::Good);
        // The first item is selected unless the remembered id turns up. For example, if the kept
        // id is on the third item, the third one ends up selected.
        if (r.id == keep || !select) select = item;
    }
    if (select) m_list->setCurrentItem(select);
    // With no cheques, the list and both buttons are hidden and the empty note is shown instead.
    m_list->setVisible(!rows->empty());
    m_empty->setVisible(rows->empty());
    m_cleared->setVisible(!rows->empty());
    m_bounced->setVisible(!rows->empty());
    refreshButtons();
}

void ChequesScreen::refreshButtons() {
    const auto* cheque = current();
    const bool open = cheque && app::money::isOpenStatus(cheque->status);
    // Both buttons follow the same rule: enabled only for an open cheque while no mark is running.
    m_cleared->setEnabled(open && !m_busy);
    m_bounced->setEnabled(open && !m_busy);
}

void ChequesScreen::say(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void ChequesScreen::mark(Mark what) {
    const auto* cheque = current();
    // Guards against a second press during a mark, and against a key shortcut when the buttons
    // would be disabled.
    if (m_busy || !cheque || !app::money::isOpenStatus(cheque->status)) return;
    m_busy = true;
    refreshButtons();
    say({});
    // The row is copied because a reload can replace the query's rows before the gate or the book
    // call answers.
    const ChequeListRow row = *cheque;
    if (what == Mark::Cleared) {
        apply(what, row, std::nullopt);
        return;
    }
    // A bounce puts the party's balance back with a journal: the same right
    // as taking back a bill.
    QPointer<ChequesScreen> self(this);
    // The bounce needs the "bill.cancel" right; a PIN given to the gate is passed on to
    // markChequeBounced.
    m_gate.ask(m_ctx.user, "bill.cancel", this, [self, row](bool allowed, std::optional<std::string> pin) {
        // The screen may have closed while the gate waited, so the answer is dropped.
        if (!self) return;
        if (!allowed) {
            // Refused: the busy flag is cleared and the buttons come back without any change being
            // made.
            self->m_busy = false;
            self->refreshButtons();
            return;
        }
        self->apply(Mark::Bounced, row, std::move(pin));
    });
}

void ChequesScreen::apply(Mark what, ChequeListRow cheque, std::optional<std::string> ownerPin) {
    // Without a signed-in user, the change is recorded with user id 0.
    const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
    const app::Clock* const clock = &m_ctx.ui.clock;
    const std::int64_t id = cheque.id;
    shell::onCurrentBook<app::money::ChequeUndo>(
        m_ctx.ui.current, this,
        [what, id, userId, clock, ownerPin](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) {
                if (what == Mark::Cleared) return app::money::markChequeCleared(tx, id, userId, *clock);
                return app::money::markChequeBounced(tx, id, userId,
                                                     ownerPin ? std::optional<std::string_view>(*ownerPin) : std::nullopt,
                                                     *clock);
            });
        },
        [this, what, cheque, userId, clock](std::future<app::money::ChequeUndo>& result) {
            // Cleared first, so a failure can re-enable the buttons here. On success the reload
            // below renders again, and render refreshes the buttons.
            m_busy = false;
            app::money::ChequeUndo undo;
            try {
                undo = result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                refreshButtons();
                return;
            }
            // The undo notice is shown only when the context has an undo host; the change itself
            // is already saved.
            if (m_ctx.undo) {
                const QString text = moneyUiText(m_ctx.ui, what == Mark::Cleared ? "toastCleared" : "toastBounced",
                                                 {{"number", cheque.number}});
                m_ctx.undo->showNotice(text, {}, [what, undo, userId, clock](app::db::Session& s) {
                    s.transaction([&](app::db::Tx& tx) {
                        if (what == Mark::Cleared) app::money::undoChequeCleared(tx, undo, userId, *clock);
                        else app::money::undoChequeBounced(tx, undo, userId, std::nullopt, *clock);
                    });
                });
            }
            m_query.reload();
        });
}

}  // namespace features::money
