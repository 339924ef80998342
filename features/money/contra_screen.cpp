/*
 * Moves money between the shop's cash and bank accounts. reload loads the accounts and the latest
 * contra vouchers, and fill then rebuilds the account cards, refills the From and To boxes and
 * lists the recent moves. refreshPreview keeps the cash/bank chip, the before-and-after balances
 * and the drawer warning in step with the chosen accounts and the amount. save checks the form and
 * asks the owner gate for the "money.out" right; record then writes the move in a transaction,
 * offers an undo, clears the form and loads again. addBank opens a dialog that goes through the
 * same gate before it adds an account.
 */
#include "features/money/contra_screen.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/clock.h"
#include "features/money/money_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/chips.h"
#include "shell/flow_layout.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/number_field.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::money {

using app::Paise;
using app::money::AccountKind;
using app::money::MoneyAccount;

namespace {

// The form used both to fill the date field from today's date and to turn the picked date into the
// stored string.
constexpr const char* kDateFormat = "yyyy-MM-dd";
// The recent-moves list asks for at most this many contra vouchers.
constexpr std::int64_t kRecentRows = 6;

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString accountName(const shell::UiContext& ui, const MoneyAccount& a) { return shownName(ui, a.name, a.nameLocal); }

// "Cash drawer", "Account ending 4321" or "Bank account".
QString accountLine(const shell::UiContext& ui, const MoneyAccount& a) {
    // A cash account always shows the drawer wording. A bank account number of at least four
    // characters shows its last four; for example "00123456" gives "3456". A shorter or empty
    // number shows the generic bank wording.
    if (a.kind == AccountKind::Cash) return moneyUiText(ui, "cashDrawer");
    if (a.accountNo.size() >= 4)
        return moneyUiText(ui, "accountEnding", {{"digits", a.accountNo.substr(a.accountNo.size() - 4)}});
    return moneyUiText(ui, "bankAccount");
}

}  // namespace

// The dialog deletes itself when closed (WA_DeleteOnClose), and open() shows it without blocking
// this call.
void ContraScreen::addBank() {
    const auto& ui = m_ctx.ui;
    auto* dialog = new QDialog(this);
    dialog->setObjectName("addBankDialog");
    dialog->setWindowTitle(moneyUiText(ui, "addBank"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    shell::spaceLayout(layout, 4, 3);
    auto* intro = shell::plainLabel(moneyUiText(ui, "addBankIntro"), dialog);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    shell::spaceLayout(form, 0, 2);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    auto* name = new QLineEdit(dialog);
    name->setObjectName("bankName");
    auto* number = new QLineEdit(dialog);
    number->setObjectName("bankAccountNo");
    auto* ifsc = new QLineEdit(dialog);
    ifsc->setObjectName("bankIfsc");
    // The opening balance may be negative.
    auto* opening = new shell::NumberField(ui, shell::NumberField::money(shell::Negatives::Allowed), dialog);
    opening->setObjectName("bankOpening");
    form->addRow(moneyUiText(ui, "bankName"), name);
    form->addRow(moneyUiText(ui, "accountNo"), number);
    form->addRow(moneyUiText(ui, "ifsc"), ifsc);
    form->addRow(moneyUiText(ui, "balanceToday"), opening);
    layout->addLayout(form);
    auto* message = shell::plainLabel("", dialog, "bankMessage");
    shell::setTone(message, shell::Tone::Bad);
    message->hide();
    layout->addWidget(message);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* save = buttons->addButton(moneyUiText(ui, "saveBank") + "  Ctrl+A", QDialogButtonBox::AcceptRole);
    shell::setButtonKind(save, shell::ButtonKind::Primary);
    buttons->addButton(moneyUiText(ui, "cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);

    // One submit is shared by the Save button and Ctrl+A, so both go through the same checks and
    // gate.
    const auto submit = [this, dialog, name, number, ifsc, opening, message, save] {
        // Commits the text typed in the number field before paise() is read.
        opening->commit();
        // A name made only of spaces counts as empty; the dialog stays open with the message and
        // focus on the name.
        if (name->text().trimmed().isEmpty()) {
            message->setText(moneyUiText(m_ctx.ui, "needBankName"));
            message->show();
            name->setFocus();
            return;
        }
        app::money::NewBankAccount account{name->text().trimmed().toStdString(), number->text().trimmed().toStdString(),
                                           ifsc->text().trimmed().toUpper().toStdString(),
                                           opening->paise().value_or(Paise{0})};
        // Save stays disabled while the gate and the write are pending, so a second press cannot
        // add the account twice.
        save->setEnabled(false);
        const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
        const app::Clock* const clock = &m_ctx.ui.clock;
        // The guard turns null if the dialog closes while the gate or the book call is still
        // pending.
        QPointer<QDialog> guard(dialog);
        m_gate.ask(m_ctx.user, "money.out", dialog, [this, guard, account, userId, clock, message, save](bool allowed, std::optional<std::string> pin) {
            // The dialog is gone, so the answer is dropped and nothing is written.
            if (!guard) return;
            if (!allowed) {
                save->setEnabled(true);
                return;
            }
            // The write is tied to the dialog through the guard, so a result that arrives after
            // the dialog closes is not handled here.
            shell::onCurrentBook<std::int64_t>(
                m_ctx.ui.current, guard,
                [account, userId, pin, clock](app::db::Session& s) {
                    return s.transaction([&](app::db::Tx& tx) {
                        return app::money::addBankAccount(tx, account, userId,
                                                          pin ? std::optional<std::string_view>(*pin) : std::nullopt, *clock);
                    });
                },
                [this, guard, message, save](std::future<std::int64_t>& result) {
                    try {
                        // Only success or failure matters; the new account's id is not used.
                        result.get();
                    } catch (...) {
                        message->setText(m_ctx.ui.errorText(std::current_exception()));
                        message->show();
                        save->setEnabled(true);
                        return;
                    }
                    // accept() closes the dialog, which then deletes itself, and reload brings in
                    // the new account's card and combo entries.
                    guard->accept();
                    reload();
                });
        });
    };
    connect(save, &QPushButton::clicked, dialog, submit);
    save->setAutoDefault(false);
    auto* saveKey = new QAction(dialog);
    saveKey->setShortcut(QKeySequence("Ctrl+A"));
    dialog->addAction(saveKey);
    connect(saveKey, &QAction::triggered, dialog, submit);
    dialog->open();
    name->setFocus();
}

ContraScreen::ContraScreen(const shell::ScreenContext& context, QWidget* parent)
    : QWidget(parent), m_ctx(context), m_gate(context.ui) {
    setObjectName("moneyContra");
    const auto& ui = m_ctx.ui;
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 0, 3);

    // The account cards flow left to right and wrap, above the form and the recent list.
    m_cards = new shell::FlowLayout;
    shell::spaceLayout(m_cards, 0, 3);
    layout->addLayout(m_cards);

    auto* row = new QHBoxLayout;
    shell::spaceLayout(row, 0, 4);
    layout->addLayout(row, 1);
    auto* formBox = shell::card(this, "contraForm");
    // This relies on shell::card giving its frame a QVBoxLayout.
    auto* formLayout = static_cast<QVBoxLayout*>(formBox->layout());
    formLayout->addWidget(shell::heading(moneyUiText(ui, "moveMoney") + "  F4", formBox, shell::TextRole::Strong));
    m_pair = new shell::ChipRow("contraPair", formBox);
    formLayout->addWidget(m_pair);
    auto* fields = new QFormLayout;
    shell::spaceLayout(fields, 0, 2);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_from = new QComboBox(formBox);
    m_from->setObjectName("contraFrom");
    m_to = new QComboBox(formBox);
    m_to->setObjectName("contraTo");
    m_swap = new shell::KeyButton(moneyUiText(ui, "swap"), formBox);
    m_swap->setObjectName("contraSwap");
    shell::setButtonKind(m_swap, shell::ButtonKind::Quiet);
    auto* fromRow = new QHBoxLayout;
    shell::spaceLayout(fromRow, 0, 2);
    fromRow->addWidget(m_from, 1);
    fromRow->addWidget(m_swap);
    fields->addRow(moneyUiText(ui, "from"), fromRow);
    fields->addRow(moneyUiText(ui, "to"), m_to);
    m_amount = new shell::NumberField(ui, shell::NumberField::money(), formBox);
    m_amount->setObjectName("contraAmount");
    m_amount->input()->setObjectName("contraAmountInput");
    fields->addRow(moneyUiText(ui, "amount"), m_amount);
    m_note = new QLineEdit(formBox);
    m_note->setObjectName("contraNote");
    m_note->setPlaceholderText(moneyUiText(ui, "contraNoteHint"));
    fields->addRow(moneyUiText(ui, "note"), m_note);
    m_date = new QDateEdit(formBox);
    m_date->setObjectName("contraDate");
    m_date->setDisplayFormat("dd-MM-yyyy");
    m_date->setCalendarPopup(true);
    m_date->setDate(QDate::fromString(qs(app::today(ui.clock)), kDateFormat));
    fields->addRow(moneyUiText(ui, "date"), m_date);
    formLayout->addLayout(fields);
    m_fromPreview = shell::plainLabel("", formBox, "contraFromPreview");
    m_toPreview = shell::plainLabel("", formBox, "contraToPreview");
    m_warning = shell::plainLabel(moneyUiText(ui, "drawerBelowZero"), formBox, "contraWarning");
    shell::setTone(m_warning, shell::Tone::Warning);
    m_message = shell::plainLabel("", formBox, "contraMessage");
    shell::setTone(m_message, shell::Tone::Bad);
    for (auto* l : {m_fromPreview, m_toPreview, m_warning, m_message}) {
        l->setWordWrap(true);
        formLayout->addWidget(l);
    }
    m_warning->hide();
    m_message->hide();
    m_save = new shell::KeyButton(moneyUiText(ui, "saveMove") + "  Ctrl+A", formBox);
    m_save->setObjectName("contraSave");
    shell::setButtonKind(m_save, shell::ButtonKind::Primary);
    formLayout->addWidget(m_save, 0, Qt::AlignLeft);
    row->addWidget(formBox, 3);

    auto* side = new QVBoxLayout;
    shell::spaceLayout(side, 0, 2);
    side->addWidget(shell::heading(moneyUiText(ui, "recentMoves"), this, shell::TextRole::Strong));
    m_recent = new QListWidget(this);
    m_recent->setObjectName("contraRecent");
    m_recent->setFocusPolicy(Qt::NoFocus);
    m_recent->setSelectionMode(QAbstractItemView::NoSelection);
    m_recent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_recent->setWordWrap(true);
    shell::useRowDelegate(m_recent);
    side->addWidget(m_recent, 1);
    row->addLayout(side, 2);

    // Picking a chip sets both boxes to the default cash and bank accounts in that direction.
    connect(m_pair, &shell::ChipRow::chosen, this, [this] { preset(m_pair->current() == "cashToBank"); });
    // The swap exchanges the two indices, so the accounts trade places even when only one
    // direction is set.
    connect(m_swap, &QPushButton::clicked, this, [this] {
        const int from = m_from->currentIndex();
        m_from->setCurrentIndex(m_to->currentIndex());
        m_to->setCurrentIndex(from);
        refreshPreview();
    });
    connect(m_from, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
    connect(m_to, &QComboBox::currentIndexChanged, this, [this] { refreshPreview(); });
    connect(m_amount, &shell::NumberField::valueChanged, this, [this] { refreshPreview(); });
    // Enter in the amount moves to the note, and Enter in the note saves, so a move can be keyed
    // without the mouse.
    connect(m_amount, &shell::NumberField::entered, this, [this] { m_note->setFocus(); });
    connect(m_note, &QLineEdit::returnPressed, this, [this] { save(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    shell::addScreenKey(m_ctx.keys, this, {"Ctrl+A"}, [this] { save(); });
    shell::addScreenKey(m_ctx.keys, this, {"F4"}, [this] { m_amount->input()->setFocus(); });
    // Focus given to the screen lands in the amount input.
    setFocusProxy(m_amount->input());
    reload();
}

// The combo's id is matched against the loaded accounts. The result is null for an empty combo or
// an id that is no longer loaded.
const MoneyAccount* ContraScreen::account(const QComboBox* box) const {
    const QVariant id = box->currentData();
    if (!id.isValid()) return nullptr;
    for (const auto& a : m_data.accounts)
        if (a.id == id.toLongLong()) return &a;
    return nullptr;
}

// Returns the account of this kind marked default. If none is marked, the first of that kind in
// load order; null if there is none. For example, bank accounts A (not default) then B (default)
// give B.
const MoneyAccount* ContraScreen::defaultOf(AccountKind kind) const {
    const MoneyAccount* first = nullptr;
    for (const auto& a : m_data.accounts) {
        if (a.kind != kind) continue;
        if (a.isDefault) return &a;
        if (!first) first = &a;
    }
    return first;
}

// m_data is replaced only when the load succeeds; on failure the old data stays and only the
// message changes.
void ContraScreen::reload() {
    shell::onCurrentBook<Loaded>(
        m_ctx.ui.current, this,
        [](app::db::Session& s) {
            return Loaded{app::money::listMoneyAccounts(s),
                          app::money::recentVouchers(s, {app::posting::VoucherType::Contra}, kRecentRows)};
        },
        [this](std::future<Loaded>& result) {
            try {
                m_data = result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            fill();
        });
}

void ContraScreen::fill() {
    const auto& ui = m_ctx.ui;
    // Every card from the last fill, including the add-bank card, is released with deleteLater
    // before the new ones are built.
    for (auto* w : m_cardWidgets) w->deleteLater();
    m_cardWidgets.clear();
    for (const auto& a : m_data.accounts) {
        auto* card = shell::card(this);
        card->setObjectName(QString("moneyAccount-%1").arg(a.id));
        auto* name = shell::plainLabel(accountName(ui, a), card);
        shell::setTextRole(name, shell::TextRole::Strong);
        auto* line = shell::plainLabel(accountLine(ui, a), card);
        shell::setTone(line, shell::Tone::Muted);
        auto* balance = shell::plainLabel(amountText(a.balance), card);
        shell::setTextRole(balance, shell::TextRole::Figure);
        // A negative balance, such as an overdrawn bank account, is shown in the bad tone.
        if (a.balance.count() < 0) shell::setTone(balance, shell::Tone::Bad);
        for (auto* l : {name, line, balance}) card->layout()->addWidget(l);
        m_cards->addWidget(card);
        m_cardWidgets.push_back(card);
    }

    // The add-bank card is always added after the account cards, so it stays last.
    auto* add = new shell::CardButton(moneyUiText(ui, "addBank"), {}, this);
    add->setObjectName("addBankCard");
    connect(add, &QPushButton::clicked, this, [this] { addBank(); });
    m_cards->addWidget(add);
    m_cardWidgets.push_back(add);

    // Signals are blocked during the refill so that clearing and adding items do not call
    // refreshPreview each time; fill calls it once at the end.
    const auto refill = [&](QComboBox* box, const MoneyAccount* start) {
        const QVariant keep = box->currentData();
        QSignalBlocker block(box);
        box->clear();
        for (const auto& a : m_data.accounts) box->addItem(accountName(ui, a), QVariant::fromValue<qlonglong>(a.id));
        // After the first fill, the previous choice is kept; the first time, the default account
        // of the given kind is used. If the wanted id is gone, findData returns -1 and the box
        // stays on the first account it was given.
        const QVariant want = m_filled && keep.isValid() ? keep
                              : start                   ? QVariant::fromValue<qlonglong>(start->id)
                                                        : QVariant();
        if (const int at = box->findData(want); at >= 0) box->setCurrentIndex(at);
    };
    refill(m_from, defaultOf(AccountKind::Cash));
    refill(m_to, defaultOf(AccountKind::Bank));
    // From now on, later reloads keep whatever the user has chosen in the boxes.
    m_filled = true;

    m_recent->clear();
    for (const auto& v : m_data.recent)
        new QListWidgetItem((v.narration.empty() ? qs(v.number) : qs(v.narration)) + "   " + amountText(v.total) + "\n" +
                                shortDay(ui, v.date),
                            m_recent);
    // A placeholder row keeps the side list from looking blank when there are no moves yet.
    if (m_data.recent.empty()) new QListWidgetItem(moneyUiText(ui, "nothingYet"), m_recent);
    refreshPreview();
}

void ContraScreen::preset(bool cashToBank) {
    const auto* cash = defaultOf(AccountKind::Cash);
    const auto* bank = defaultOf(AccountKind::Bank);
    // Without both a cash and a bank account the chip does nothing, since there is no pair to set.
    if (!cash || !bank) return;
    const auto* from = cashToBank ? cash : bank;
    const auto* to = cashToBank ? bank : cash;
    m_from->setCurrentIndex(m_from->findData(QVariant::fromValue<qlonglong>(from->id)));
    m_to->setCurrentIndex(m_to->findData(QVariant::fromValue<qlonglong>(to->id)));
    refreshPreview();
    m_amount->input()->setFocus();
}

void ContraScreen::refreshPreview() {
    const auto& ui = m_ctx.ui;
    const auto* from = account(m_from);
    const auto* to = account(m_to);
    const auto* cash = defaultOf(AccountKind::Cash);
    const auto* bank = defaultOf(AccountKind::Bank);
    // A chip is chosen only when From is the default cash account and To the default bank account,
    // or the reverse; any other pair leaves both chips off.
    const std::string chosen = from && to && cash && bank ? (from == cash && to == bank   ? "cashToBank"
                                                             : from == bank && to == cash ? "bankToCash"
                                                                                          : "")
                                                          : "";
    m_pair->setChips({{"cashToBank", moneyUiText(ui, "cashToBank")}, {"bankToCash", moneyUiText(ui, "bankToCash")}}, chosen);
    const Paise amount = m_amount->paise().value_or(Paise{0});
    // With no positive amount each line shows just the balance. Otherwise it shows before and
    // after: for a cash balance of 500000 paise and an amount of 120000, From goes to 380000 and
    // To rises by 120000.
    const auto line = [&](const MoneyAccount* a, std::int64_t change) -> QString {
        if (!a) return {};
        const QString name = accountName(ui, *a);
        if (amount.count() <= 0) return name + ": " + amountText(a->balance);
        return moneyUiText(ui, "becomes", {{"name", name.toStdString()},
                                           {"before", amountArg(a->balance)},
                                           {"after", amountArg(Paise{a->balance.count() + change})}});
    };
    m_fromPreview->setText(line(from, -amount.count()));
    m_toPreview->setText(line(to, amount.count()));
    // The warning covers only a cash account going below zero; a bank account going negative gives
    // no warning.
    m_warning->setVisible(from && from->kind == AccountKind::Cash && amount.count() > 0 &&
                          from->balance.count() - amount.count() < 0);
}

void ContraScreen::say(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void ContraScreen::save() {
    // m_saving blocks a second save through the button, Ctrl+A or Enter while one is pending.
    if (m_saving) return;
    const auto& ui = m_ctx.ui;
    m_amount->commit();
    if (m_amount->paise().value_or(Paise{0}).count() <= 0) {
        say(moneyUiText(ui, "needAmount"));
        m_amount->input()->setFocus();
        return;
    }
    const auto* from = account(m_from);
    const auto* to = account(m_to);
    // A missing account, or the same account on both sides, stops the save with the same message.
    if (!from || !to || from->id == to->id) {
        say(moneyUiText(ui, "sameAccount"));
        m_to->setFocus();
        return;
    }
    m_saving = true;
    m_save->setEnabled(false);
    say({});
    // The gate answers later, so the callback checks through a QPointer that the screen still
    // exists.
    QPointer<ContraScreen> self(this);
    m_gate.ask(m_ctx.user, "money.out", this, [self](bool allowed, std::optional<std::string> pin) {
        if (!self) return;
        if (!allowed) {
            // Refused: the form is unlocked and nothing is written.
            self->m_saving = false;
            self->m_save->setEnabled(true);
            return;
        }
        self->record(std::move(pin));
    });
}

void ContraScreen::record(std::optional<std::string> ownerPin) {
    const auto& texts = m_ctx.ui;
    // The accounts are looked up again when the gate answers; if either can no longer be found,
    // the save is dropped and the form is unlocked.
    const auto* from = account(m_from);
    const auto* to = account(m_to);
    if (!from || !to) {
        m_saving = false;
        m_save->setEnabled(true);
        return;
    }
    // The date is stored in kDateFormat, and the note is trimmed before it is saved.
    app::money::ContraMove move{from->id, to->id, m_amount->paise().value_or(Paise{0}),
                                m_date->date().toString(kDateFormat).toStdString(),
                                m_note->text().trimmed().toStdString()};
    const QString fromName = accountName(texts, *from);
    const QString toName = accountName(texts, *to);
    const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
    // The clock is captured by reference; it refers to the clock held in this screen's context.
    const app::Clock& clock = texts.clock;
    shell::onCurrentBook<app::posting::CreateResult>(
        texts.current, this,
        [move, userId, ownerPin, &clock](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) {
                return app::money::recordContra(tx, move, userId,
                                                ownerPin ? std::optional<std::string_view>(*ownerPin) : std::nullopt, clock);
            });
        },
        [this, move, fromName, toName, userId](std::future<app::posting::CreateResult>& result) {
            // The form is unlocked before the result is read, so after a failure the user can
            // correct it and save again.
            m_saving = false;
            m_save->setEnabled(true);
            app::posting::CreateResult made;
            try {
                made = result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            const auto& ui = m_ctx.ui;
            if (m_ctx.undo) {
                const app::Clock* const now = &ui.clock;
                const std::int64_t voucherId = made.id;
                m_ctx.undo->showNotice(
                    moneyUiText(ui, "moved",
                                {{"amount", amountArg(move.amount)}, {"from", fromName.toStdString()}, {"to", toName.toStdString()}}),
                    {}, [voucherId, userId, now](app::db::Session& s) {
                        // Undoing the move passes no owner PIN.
                        s.transaction([&](app::db::Tx& tx) { app::money::undoContra(tx, voucherId, userId, std::nullopt, *now); });
                    });
            }
            // The amount and note are cleared and focus goes back to the amount for the next move;
            // reload refreshes the balances and the recent list.
            m_amount->setCount(std::nullopt);
            m_note->clear();
            m_amount->input()->setFocus();
            reload();
        });
}

}  // namespace features::money
