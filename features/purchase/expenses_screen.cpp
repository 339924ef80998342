/*
 * Runs the shop-expense entry screen: a form to pick an expense type, amount, payment mode, note
 * and date, and a side panel with a live summary, the save button and recent expenses. For owners
 * it also shows requests waiting for approval and the approval-rule editor. A live query loads
 * types, recent expenses, pending requests and the rule from the current book, and each change
 * re-renders through render(). Every write (add type, save, approve, reject, rule) runs as a
 * Session transaction through onCurrentBook. Its callback then updates the form, offers an undo
 * notice, or shows the error through say().
 */
#include "features/purchase/expenses_screen.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/core/clock.h"
#include "app/users/users.h"
#include "features/purchase/purchase_ui.h"
#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/flow_layout.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::purchase {

using namespace app::purchase;
using features::stock::dayText;
using features::stock::moneyText;
using features::stock::shownNames;

namespace {

// The same format parses the clock's today text into the date field and writes the chosen date
// back into the expense, so both sides stay in one ISO form.
constexpr const char* kIsoDate = "yyyy-MM-dd";

// An unknown or empty mode code falls back to cash instead of failing the save.
app::posting::PaymentMode modeOf(const std::string& code) {
    return app::posting::paymentModeFromCode(code).value_or(app::posting::PaymentMode::Cash);
}

// Any code other than upi or bank, an empty one included, is labelled as cash, which matches
// modeOf's fallback.
QString modeText(const shell::UiContext& ui, const std::string& code) {
    if (code == "upi") return purchaseText(ui, "payUpi");
    if (code == "bank") return purchaseText(ui, "payBank");
    return purchaseText(ui, "payCash");
}

QString inr(app::Paise amount) { return moneyText(amount, app::units::kInr); }

}  // namespace

ExpensesScreen::ExpensesScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_query(context.ui.current,
              [clock = &context.ui.clock](app::db::Session& s) {
                  ExpensesData d;
                  // The first seven characters of the clock's yyyy-MM-dd text keep the year and
                  // month, and that month is passed when listing the types.
                  d.types = listExpenseTypes(s, app::today(*clock).substr(0, 7));
                  d.recent = recentExpenses(s, 8);
                  d.pending = pendingExpenses(s);
                  d.rule = approvalRule(s);
                  return d;
              }),
      m_gate(context.ui) {
    setObjectName("expenses");
    const auto& ui = m_ctx.ui;
    auto* outer = new QHBoxLayout(this);
    shell::spaceLayout(outer, 0, 4);

    // The form.
    auto* form = new QVBoxLayout;
    shell::spaceLayout(form, 0, 2);
    form->addWidget(shell::heading(purchaseText(ui, "whatFor"), this, shell::TextRole::Heading));
    m_typeBox = new QWidget(this);
    m_typeFlow = new shell::FlowLayout(m_typeBox);
    shell::spaceLayout(m_typeFlow, 0, 2);
    form->addWidget(m_typeBox);
    m_newType = new shell::KeyButton(purchaseText(ui, "newType"), this);
    m_newType->setObjectName("expenseNewType");
    shell::setButtonKind(m_newType, shell::ButtonKind::Quiet);
    form->addWidget(m_newType, 0, Qt::AlignLeft);

    m_newTypeBox = new QWidget(this);
    auto* newRow = new QHBoxLayout(m_newTypeBox);
    shell::spaceLayout(newRow, 0, 2);
    m_newTypeName = new QLineEdit(m_newTypeBox);
    m_newTypeName->setObjectName("expenseTypeName");
    m_newTypeName->setPlaceholderText(purchaseText(ui, "typeNamePlaceholder"));
    auto* add = new shell::KeyButton(purchaseText(ui, "add"), m_newTypeBox);
    add->setObjectName("expenseTypeAdd");
    newRow->addWidget(m_newTypeName, 1);
    newRow->addWidget(add);
    // The new-type row stays hidden until New type is pressed, and addType hides it again after a
    // successful add.
    m_newTypeBox->hide();
    form->addWidget(m_newTypeBox);

    form->addWidget(shell::plainLabel(purchaseText(ui, "amount"), this, "expenseAmountLabel"));
    m_amount = new shell::NumberField(ui, shell::NumberField::money(), this);
    m_amount->setObjectName("expenseAmount");
    form->addWidget(m_amount);
    form->addWidget(shell::plainLabel(purchaseText(ui, "paidHow"), this, "expenseModeLabel"));
    m_mode = new shell::ChipRow("expenseMode", this);
    m_mode->setChips({{"cash", purchaseText(ui, "payCash")},
                      {"upi", purchaseText(ui, "payUpi")},
                      {"bank", purchaseText(ui, "payBank")}},
                     "cash");
    form->addWidget(m_mode);
    form->addWidget(shell::plainLabel(purchaseText(ui, "note"), this, "expenseNoteLabel"));
    m_note = new QLineEdit(this);
    m_note->setObjectName("expenseNote");
    form->addWidget(m_note);
    form->addWidget(shell::plainLabel(purchaseText(ui, "date"), this, "expenseDateLabel"));
    m_date = new QDateEdit(this);
    m_date->setObjectName("expenseDate");
    m_date->setCalendarPopup(true);
    // The date starts at the clock's today, parsed with kIsoDate.
    m_date->setDate(QDate::fromString(QString::fromStdString(app::today(ui.clock)), kIsoDate));
    form->addWidget(m_date, 0, Qt::AlignLeft);
    m_message = shell::plainLabel("", this, "expenseMessage");
    m_message->setWordWrap(true);
    // The message stays hidden until say() receives non-empty text.
    m_message->hide();
    form->addWidget(m_message);

    // The owner's part: requests waiting and the rule.
    m_pendingBox = shell::card(this, "expensePending");
    m_pendingTitle = shell::heading("", m_pendingBox, shell::TextRole::Strong);
    m_pendingBox->layout()->addWidget(m_pendingTitle);
    m_pendingRows = new QVBoxLayout;
    shell::spaceLayout(m_pendingRows, 0, 2);
    // The card's layout is cast to QVBoxLayout so a nested layout can be added. renderPending
    // empties and refills m_pendingRows on every render.
    static_cast<QVBoxLayout*>(m_pendingBox->layout())->addLayout(m_pendingRows);
    // The pending box stays hidden until renderPending finds an owner with at least one request.
    m_pendingBox->hide();
    form->addWidget(m_pendingBox);

    m_ruleBox = shell::card(this, "expenseRule");
    m_ruleOn = new QCheckBox(purchaseText(ui, "ruleTitle"), m_ruleBox);
    m_ruleOn->setObjectName("expenseRuleOn");
    m_ruleBox->layout()->addWidget(m_ruleOn);
    auto* ruleHint = shell::plainLabel(purchaseText(ui, "ruleHint"), m_ruleBox, "expenseRuleHint");
    ruleHint->setWordWrap(true);
    shell::setTone(ruleHint, shell::Tone::Muted);
    m_ruleBox->layout()->addWidget(ruleHint);
    m_ruleAbove = shell::plainLabel(purchaseText(ui, "ruleAbove"), m_ruleBox, "expenseRuleAbove");
    m_ruleBox->layout()->addWidget(m_ruleAbove);
    m_ruleLimit = new shell::NumberField(ui, shell::NumberField::money(), m_ruleBox);
    m_ruleLimit->setObjectName("expenseRuleLimit");
    // The placeholder shows the same 50000-paise amount that saveRule stores when the limit field
    // is empty.
    m_ruleLimit->input()->setPlaceholderText(inr(app::Paise{50000}));
    m_ruleBox->layout()->addWidget(m_ruleLimit);
    // The owner check runs once here, so the rule card's visibility does not change later on this
    // screen.
    m_ruleBox->setVisible(isOwner());
    form->addWidget(m_ruleBox);
    form->addStretch(1);
    // The form and the side card share the width 3 to 2.
    outer->addLayout(form, 3);

    // The side panel.
    auto* side = shell::card(this, "expenseSide");
    side->setMinimumWidth(shell::space(70));
    m_sideName = shell::heading("", side, shell::TextRole::Strong);
    m_sideName->setWordWrap(true);
    side->layout()->addWidget(m_sideName);
    m_sideAmount = shell::plainLabel("", side, "expenseSideAmount");
    shell::setTextRole(m_sideAmount, shell::TextRole::Figure);
    side->layout()->addWidget(m_sideAmount);
    m_sideMonth = shell::plainLabel("", side, "expenseSideMonth");
    shell::setTone(m_sideMonth, shell::Tone::Muted);
    side->layout()->addWidget(m_sideMonth);
    m_save = new shell::KeyButton("", side);
    m_save->setObjectName("expenseSave");
    shell::setButtonKind(m_save, shell::ButtonKind::Primary);
    side->layout()->addWidget(m_save);
    side->layout()->addWidget(shell::heading(purchaseText(ui, "recent"), side, shell::TextRole::Strong));
    m_recent = new QListWidget(side);
    m_recent->setObjectName("expenseRecent");
    shell::useRowDelegate(m_recent);
    m_recent->setFocusPolicy(Qt::NoFocus);
    m_recent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side->layout()->addWidget(m_recent);
    outer->addWidget(side, 2);

    connect(m_newType, &QPushButton::clicked, this, [this] {
        m_newTypeBox->show();
        m_newTypeName->setFocus();
    });
    connect(add, &QPushButton::clicked, this, [this] { addType(); });
    connect(m_newTypeName, &QLineEdit::returnPressed, this, [this] { addType(); });
    connect(m_amount, &shell::NumberField::valueChanged, this, [this] { renderSide(); });
    connect(m_amount->input(), &QLineEdit::returnPressed, this, [this] { m_mode->setFocus(); });
    // Enter on a way of paying saves; a click only chooses it.
    for (auto* chip : m_mode->findChildren<QAbstractButton*>()) chip->installEventFilter(this);
    connect(m_note, &QLineEdit::returnPressed, this, [this] { m_date->setFocus(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Toggling shows or hides the limit and saves the rule at once. render() blocks this
    // checkbox's signals when it shows the stored rule, so a refresh does not save again.
    connect(m_ruleOn, &QCheckBox::toggled, this, [this] {
        m_ruleAbove->setVisible(m_ruleOn->isChecked());
        m_ruleLimit->setVisible(m_ruleOn->isChecked());
        saveRule();
    });
    connect(m_ruleLimit->input(), &QLineEdit::editingFinished, this, [this] { saveRule(); });
    connect(&m_query, &shell::LiveQueryBase::dataChanged, this, [this] { render(); });
    connect(&m_query, &shell::LiveQueryBase::failed, this, [this] { say(m_ctx.ui.errorText(m_query.error())); });
    shell::addScreenKey(m_ctx.keys, this, {"Ctrl+A"}, [this] { save(); });
    // Runs before any data exists, so the side first shows the pick-type prompt and a zero amount.
    renderSide();
    // The query starts only after every connection is in place, so its first dataChanged reaches
    // render().
    m_query.start();
}

// Consumes only Return or Enter pressed on a watched chip. It clicks the chip first, so that mode
// is chosen before save() reads m_mode. Every other event goes to the base class.
bool ExpensesScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* chip = qobject_cast<QAbstractButton*>(watched);
        if (chip && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            chip->click();
            save();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ExpensesScreen::isOwner() const {
    return m_ctx.user && m_ctx.user->role == app::users::Role::Owner;
}

// False before data arrives, and false for owners. Otherwise an empty amount counts as 0, and the
// limit must be strictly exceeded: with the rule on and a limit of 50000 paise, 50000 does not
// need approval but 50001 does.
bool ExpensesScreen::needsApproval() const {
    const auto got = m_query.data();
    if (!got || isOwner()) return false;
    const auto amount = m_amount->paise().value_or(app::Paise{0});
    return got->rule.enabled && amount > got->rule.limit;
}

// Empty text hides the message label, so say({}) clears an earlier error.
void ExpensesScreen::say(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

// The three render helpers each handle missing data themselves. The recent list and the rule need
// data and stop here without it.
void ExpensesScreen::render() {
    renderTypes();
    renderPending();
    renderSide();
    const auto got = m_query.data();
    if (!got) return;
    const auto& ui = m_ctx.ui;
    // The recent list is rebuilt in full on each refresh. Every item is owned by the list through
    // its parent argument.
    m_recent->clear();
    for (const auto& r : got->recent) {
        const auto names = shownNames(ui, r.ledgerName, r.ledgerNameLocal);
        QStringList first{names.main, inr(r.amount)};
        QStringList second{dayText(ui, r.date), modeText(ui, r.mode)};
        if (!r.narration.empty()) second << QString::fromStdString(r.narration);
        new QListWidgetItem(first.join("  ·  ") + "\n" + second.join("  ·  "), m_recent);
    }
    // The stored rule is shown only to owners. The limit is not overwritten while its input has
    // focus, so a refresh does not erase what the owner is typing.
    if (isOwner()) {
        const QSignalBlocker block(m_ruleOn);
        m_ruleOn->setChecked(got->rule.enabled);
        m_ruleAbove->setVisible(got->rule.enabled);
        m_ruleLimit->setVisible(got->rule.enabled);
        if (!m_ruleLimit->input()->hasFocus()) {
            const QSignalBlocker blockLimit(m_ruleLimit);
            m_ruleLimit->setCount(got->rule.limit.count());
        }
    }
}

// Rebuilds every type chip from the data. Old buttons are destroyed through deleteLater, and each
// new one is checked if it matches m_ledgerId. The tab order puts New type after the last chip.
// The first chip takes focus only when nothing in the window has focus.
void ExpensesScreen::renderTypes() {
    const auto got = m_query.data();
    if (!got) return;
    for (auto* b : m_typeButtons) {
        m_typeFlow->removeWidget(b);
        b->deleteLater();
    }
    m_typeButtons.clear();
    for (const auto& t : got->types) {
        auto* b = new shell::KeyButton(shownNames(m_ctx.ui, t.name, t.nameLocal).main, m_typeBox);
        b->setObjectName("expenseType" + QString::number(t.ledgerId));
        shell::setButtonKind(b, shell::ButtonKind::Chip);
        b->setCheckable(true);
        b->setChecked(m_ledgerId == t.ledgerId);
        // The ledger id is copied into the lambda, so the click handler does not refer to the
        // query data.
        const std::int64_t id = t.ledgerId;
        connect(b, &QPushButton::clicked, this, [this, id] { choose(id); });
        m_typeFlow->addWidget(b);
        m_typeButtons.push_back(b);
    }
    setTabOrder(m_typeButtons.empty() ? static_cast<QWidget*>(m_newType) : m_typeButtons.back(), m_newType);
    if (!m_typeButtons.empty() && !focusWidget()) m_typeButtons.front()->setFocus();
}

// Finds the chosen type in the current data; if several types share that id, the last one wins.
// The month line shows only when a type is found. The save label switches to the send-to-owner
// text while needsApproval holds.
void ExpensesScreen::renderSide() {
    const auto& ui = m_ctx.ui;
    const auto got = m_query.data();
    const ExpenseType* type = nullptr;
    if (got)
        for (const auto& t : got->types)
            if (m_ledgerId == t.ledgerId) type = &t;
    m_sideName->setText(type ? shownNames(ui, type->name, type->nameLocal).main : purchaseText(ui, "pickType"));
    m_sideAmount->setText(inr(m_amount->paise().value_or(app::Paise{0})));
    m_sideMonth->setText(type ? purchaseText(ui, "thisMonthOf", {{"amount", type->monthTotal.count()}}) : QString());
    m_sideMonth->setVisible(type != nullptr);
    m_save->setText((needsApproval() ? purchaseText(ui, "sendToOwner") : purchaseText(ui, "saveExpense")) +
                    "  Ctrl+A");
}

void ExpensesScreen::renderPending() {
    const auto got = m_query.data();
    // takeAt(0) returns null once the layout is empty, which ends the loop. Rows are cleared even
    // when the box will stay hidden.
    while (auto* item = m_pendingRows->takeAt(0)) {
        if (auto* w = item->widget()) w->deleteLater();
        delete item;
    }
    const bool show = got && isOwner() && !got->pending.empty();
    m_pendingBox->setVisible(show);
    if (!show) return;
    const auto& ui = m_ctx.ui;
    const auto count = static_cast<std::int64_t>(got->pending.size());
    // A count of 1 picks the singular text and any other count picks the plural.
    m_pendingTitle->setText(purchaseText(ui, count == 1 ? "pendingOne" : "pendingMany", {{"count", count}}));
    for (const auto& p : got->pending) {
        auto* row = new QWidget(m_pendingBox);
        auto* line = new QHBoxLayout(row);
        shell::spaceLayout(line, 0, 2);
        QStringList words{QString::fromStdString(p.ledgerName), inr(p.amount),
                          purchaseText(ui, "askedBy", {{"name", p.byName}, {"when", dayText(ui, p.date).toStdString()}})};
        if (!p.note.empty()) words << QString::fromStdString(p.note);
        auto* text = shell::plainLabel(words.join("  ·  "), row, "pendingText");
        text->setWordWrap(true);
        line->addWidget(text, 1);
        auto* yes = new shell::KeyButton(purchaseText(ui, "approve"), row);
        yes->setObjectName("pendingApprove");
        shell::setButtonKind(yes, shell::ButtonKind::Primary);
        auto* no = new shell::KeyButton(purchaseText(ui, "reject"), row);
        no->setObjectName("pendingReject");
        line->addWidget(yes);
        line->addWidget(no);
        // The request is copied into each lambda, so approve and reject still work after a refresh
        // replaces the data.
        connect(yes, &QPushButton::clicked, this, [this, p] { decide(p, true); });
        connect(no, &QPushButton::clicked, this, [this, p] { decide(p, false); });
        m_pendingRows->addWidget(row);
    }
}

// Checks the chip whose object name matches the name renderTypes built from the ledger id, so the
// two name formats must stay the same.
void ExpensesScreen::choose(std::int64_t ledgerId) {
    m_ledgerId = ledgerId;
    for (auto* b : m_typeButtons) b->setChecked(b->objectName() == "expenseType" + QString::number(ledgerId));
    renderSide();
    m_amount->input()->setFocus();
}

// A name that is empty after trimming, or a missing user, does nothing. On success the new id
// becomes the chosen type, but no chip is built here. The chip shows as checked once renderTypes
// runs with data that contains it.
void ExpensesScreen::addType() {
    const std::string name = m_newTypeName->text().trimmed().toStdString();
    if (name.empty() || !m_ctx.user) return;
    const std::int64_t userId = m_ctx.user->id;
    const app::Clock* clock = &m_ctx.ui.clock;
    shell::onCurrentBook<std::int64_t>(
        m_ctx.ui.current, this,
        [name, userId, clock](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) { return addExpenseType(tx, name, userId, *clock); });
        },
        [this](std::future<std::int64_t>& result) {
            try {
                const std::int64_t id = result.get();
                m_newTypeName->clear();
                m_newTypeBox->hide();
                say({});
                m_ledgerId = id;
                m_amount->input()->setFocus();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
            }
        });
}

// m_saving blocks a second save while a write is running. The checks run in order: a type must be
// chosen, then the amount must be present and above zero.
void ExpensesScreen::save() {
    if (m_saving || !m_ctx.user) return;
    const auto& ui = m_ctx.ui;
    if (!m_ledgerId) {
        say(purchaseText(ui, "pickType"));
        return;
    }
    const auto amount = m_amount->paise();
    if (!amount || amount->count() <= 0) {
        say(purchaseText(ui, "typeAmount"));
        m_amount->input()->setFocus();
        return;
    }
    Expense e;
    e.ledgerId = m_ledgerId;
    e.amount = *amount;
    e.mode = modeOf(m_mode->current());
    e.date = m_date->date().toString(kIsoDate).toStdString();
    e.note = m_note->text().toStdString();
    const std::int64_t userId = m_ctx.user->id;
    // When approval is needed the gate is skipped and saveExpense gets no PIN, so it can return
    // SentToOwner. Otherwise the money.out permission is asked for first.
    const std::string permission = needsApproval() ? "" : "money.out";
    // Captures the expense by value. The PIN reaches saveExpense as a string_view over the copy
    // that the inner lambda holds.
    const auto run = [this, e, userId](std::optional<std::string> pin) {
        m_saving = true;
        const app::Clock* clock = &m_ctx.ui.clock;
        shell::onCurrentBook<SavedExpense>(
            m_ctx.ui.current, this,
            [e, userId, pin, clock](app::db::Session& s) {
                return s.transaction([&](app::db::Tx& tx) {
                    return saveExpense(tx, e, userId, pin ? std::optional<std::string_view>(*pin) : std::nullopt,
                                       *clock);
                });
            },
            [this, e, userId, clock](std::future<SavedExpense>& result) {
                // Cleared before result.get() so that a failed save also allows a retry.
                m_saving = false;
                try {
                    const SavedExpense saved = result.get();
                    say({});
                    const auto& u = m_ctx.ui;
                    const QString text =
                        saved.outcome == SavedExpense::Outcome::SentToOwner
                            ? purchaseText(u, "sentToOwner")
                            : purchaseText(u, "expenseSaved", {{"amount", e.amount.count()}, {"name", saved.ledgerName}});
                    if (m_ctx.undo)
                        m_ctx.undo->showNotice(text, {}, [saved, userId, clock](app::db::Session& s) {
                            s.transaction([&](app::db::Tx& tx) { undoExpense(tx, saved, userId, *clock); });
                        });
                    // After a save the amount, note and type are cleared, but the mode and date
                    // stay for the next entry.
                    m_amount->setCount(std::nullopt);
                    m_note->clear();
                    m_ledgerId.reset();
                    for (auto* b : m_typeButtons) b->setChecked(false);
                    renderSide();
                    if (!m_typeButtons.empty()) m_typeButtons.front()->setFocus();
                } catch (...) {
                    say(m_ctx.ui.errorText(std::current_exception()));
                }
            });
    };
    if (permission.empty()) {
        run(std::nullopt);
        return;
    }
    // If the gate refuses, nothing is saved and no message is shown.
    m_gate.ask(m_ctx.user, permission, this, [run](bool allowed, std::optional<std::string> pin) {
        if (allowed) run(std::move(pin));
    });
}

// Approve and reject each run in their own transaction with no PIN. Each success offers an undo:
// undoApprove for an approval, putBackPending for a rejection.
void ExpensesScreen::decide(const PendingExpense& pending, bool approve) {
    if (!m_ctx.user) return;
    const std::int64_t userId = m_ctx.user->id;
    const app::Clock* clock = &m_ctx.ui.clock;
    if (approve) {
        shell::onCurrentBook<ApprovedExpense>(
            m_ctx.ui.current, this,
            [key = pending.key, userId, clock](app::db::Session& s) {
                return s.transaction(
                    [&](app::db::Tx& tx) { return approveExpense(tx, key, userId, std::nullopt, *clock); });
            },
            [this, userId, clock](std::future<ApprovedExpense>& result) {
                try {
                    const ApprovedExpense done = result.get();
                    say({});
                    if (m_ctx.undo)
                        m_ctx.undo->showNotice(
                            purchaseText(m_ctx.ui, "expenseApproved",
                                         {{"amount", done.pending.amount.count()}, {"name", done.pending.ledgerName}}),
                            {}, [done, userId, clock](app::db::Session& s) {
                                s.transaction([&](app::db::Tx& tx) { undoApprove(tx, done, userId, *clock); });
                            });
                } catch (...) {
                    say(m_ctx.ui.errorText(std::current_exception()));
                }
            });
        return;
    }
    shell::onCurrentBook<PendingExpense>(
        m_ctx.ui.current, this,
        [key = pending.key, userId, clock](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) { return rejectExpense(tx, key, userId, std::nullopt, *clock); });
        },
        [this, clock](std::future<PendingExpense>& result) {
            try {
                const PendingExpense dropped = result.get();
                say({});
                if (m_ctx.undo)
                    m_ctx.undo->showNotice(purchaseText(m_ctx.ui, "expenseRejected"), {},
                                           [dropped, clock](app::db::Session& s) {
                                               s.transaction([&](app::db::Tx& tx) { putBackPending(tx, dropped, *clock); });
                                           });
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
            }
        });
}

// Only owners can save, which also means m_ctx.user is non-null here. An empty limit field is
// stored as 50000 paise.
void ExpensesScreen::saveRule() {
    if (!isOwner()) return;
    ApprovalRule rule;
    rule.enabled = m_ruleOn->isChecked();
    rule.limit = m_ruleLimit->paise().value_or(app::Paise{50000});
    const std::int64_t userId = m_ctx.user->id;
    const app::Clock* clock = &m_ctx.ui.clock;
    shell::onCurrentBook<bool>(
        m_ctx.ui.current, this,
        [rule, userId, clock](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { setApprovalRule(tx, rule, userId, *clock); });
            // Returns a dummy true because onCurrentBook needs a result type; the callback only
            // checks for an exception.
            return true;
        },
        [this](std::future<bool>& result) {
            try {
                result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
            }
        });
}

}  // namespace features::purchase
