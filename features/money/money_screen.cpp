/*
 * Records money received from a customer, or paid to a supplier or an expense ledger. The
 * constructor builds a form column and a side column, where the side column holds a preview card,
 * a done note and the recent list. setDirection switches between in and out and resets the pick.
 * reload uses shell::onCurrentBook to fetch accounts, expense ledgers and recent vouchers, then
 * rebuilds the chips, bank list and recent rows. loadParty fetches the khata page that the
 * before/after card reads. A save runs in order: save validates and asks the owner gate, record
 * posts in a transaction, and its result callback shows the outcome, offers undo, clears the form
 * and reloads.
 */
#include "features/money/money_screen.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/clock.h"
#include "app/money/money.h"
#include "features/money/money_ui.h"
#include "features/parties/party_picker.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/chips.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/list_rows.h"
#include "shell/number_field.h"
#include "shell/picker_box.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::money {

using app::Paise;
using app::money::Direction;
using app::posting::PaymentMode;

namespace {

// Storage day format, used to read the today string and to write the dates of a movement. Only the
// on-screen format differs.
constexpr const char* kDateFormat = "yyyy-MM-dd";
// At most this many expense ledgers become chips: with 11 ledgers, only the first 8 are offered.
constexpr std::size_t kExpenseButtons = 8;
// Row limit passed to recentVouchers.
constexpr std::int64_t kRecentRows = 6;

QString qs(const std::string& s) { return QString::fromStdString(s); }

std::string dateOf(const QDateEdit* edit) { return edit->date().toString(kDateFormat).toStdString(); }

// Shows dd-MM-yyyy but is seeded from a yyyy-MM-dd string such as today. A string that doesn't
// parse in that format gives an invalid QDate.
QDateEdit* dateEdit(QWidget* parent, const char* name, const std::string& day) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat("dd-MM-yyyy");
    edit->setCalendarPopup(true);
    edit->setDate(QDate::fromString(qs(day), kDateFormat));
    return edit;
}

// An unknown or empty code falls back to Cash, so a movement always carries some mode.
PaymentMode modeOf(const std::string& code) {
    return app::posting::paymentModeFromCode(code).value_or(PaymentMode::Cash);
}

// "Ravi owes you ₹500" and its kin: the sentence of a balance before or
// after, with the tone it is shown in.
struct Said {
    QString text;
    shell::Tone tone = shell::Tone::Muted;
};

}  // namespace

// setDirection runs before the first reload and only reloads once accounts exist, so the explicit
// reload at the end is what starts the first load.
MoneyScreen::MoneyScreen(const shell::ScreenContext& context, Params params, QWidget* parent)
    : QWidget(parent), m_ctx(context), m_gate(context.ui), m_direction(params.direction), m_startParty(params.partyId) {
    setObjectName("moneyInout");
    const auto& ui = m_ctx.ui;
    // One day value seeds both the cheque date and the movement date.
    const std::string today = app::today(ui.clock);

    auto* root = new QHBoxLayout(this);
    shell::spaceLayout(root, 0, 4);
    auto* form = new QVBoxLayout;
    shell::spaceLayout(form, 0, 3);
    // Stretch 3 against the side's 2 gives the form about three fifths of the width.
    root->addLayout(form, 3);

    m_tabs = new shell::ChipRow("moneyTabs", this);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    form->addWidget(m_tabs);

    m_payee = new shell::ChipRow("moneyPayee", this);
    form->addWidget(m_payee);

    m_whoLabel = shell::plainLabel("", this, "moneyWhoLabel");
    shell::setTextRole(m_whoLabel, shell::TextRole::Strong);
    form->addWidget(m_whoLabel);
    // Customers for money in, suppliers for money out. Both stay in the layout, refreshForm shows
    // one, and picker() returns the one for the current direction.
    m_pickIn = new parties::PartyPicker(m_ctx, {app::parties::PartyKind::Customer, parties::PartyPicker::Create::Offered}, this);
    m_pickIn->setObjectName("moneyPartyIn");
    m_pickOut = new parties::PartyPicker(m_ctx, {app::parties::PartyKind::Supplier, parties::PartyPicker::Create::Offered}, this);
    m_pickOut->setObjectName("moneyPartyOut");
    form->addWidget(m_pickIn);
    form->addWidget(m_pickOut);
    m_expenseLabel = shell::plainLabel(moneyUiText(ui, "expenseType"), this, "moneyExpenseLabel");
    shell::setTextRole(m_expenseLabel, shell::TextRole::Strong);
    form->addWidget(m_expenseLabel);
    m_expense = new shell::ChipRow("moneyExpense", this);
    form->addWidget(m_expense);

    auto* fields = new QFormLayout;
    shell::spaceLayout(fields, 0, 2);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_amount = new shell::NumberField(ui, shell::NumberField::money(), this);
    m_amount->setObjectName("moneyAmount");
    m_amount->input()->setObjectName("moneyAmountInput");
    m_amount->input()->setPlaceholderText(moneyUiText(ui, "amountHint"));
    fields->addRow(moneyUiText(ui, "amount"), m_amount);
    m_mode = new shell::ChipRow("moneyMode", this);
    // Chip keys are the codes that modeOf turns into a PaymentMode, with cash as the default.
    // eventFilter maps keys 1 to 4 to these buttons by their position.
    m_mode->setChips({{"cash", moneyUiText(ui, "mode_cash")},
                      {"upi", moneyUiText(ui, "mode_upi")},
                      {"bank", moneyUiText(ui, "mode_bank")},
                      {"cheque", moneyUiText(ui, "mode_cheque")}},
                     "cash");
    fields->addRow(moneyUiText(ui, "how"), m_mode);
    form->addLayout(fields);

    // Shown only in cheque mode, by refreshForm.
    m_chequeBox = new QWidget(this);
    auto* cheque = new QFormLayout(m_chequeBox);
    shell::spaceLayout(cheque, 0, 2);
    cheque->setRowWrapPolicy(QFormLayout::WrapLongRows);
    m_chequeNo = new QLineEdit(m_chequeBox);
    m_chequeNo->setObjectName("chequeNumber");
    cheque->addRow(moneyUiText(ui, "chequeNo"), m_chequeNo);
    m_chequeBank = new QLineEdit(m_chequeBox);
    m_chequeBank->setObjectName("chequeBank");
    m_chequeBank->setPlaceholderText(moneyUiText(ui, "chequeBankHint"));
    cheque->addRow(moneyUiText(ui, "chequeBank"), m_chequeBank);
    m_chequeDate = dateEdit(m_chequeBox, "chequeDate", today);
    cheque->addRow(moneyUiText(ui, "chequeDate"), m_chequeDate);
    form->addWidget(m_chequeBox);

    auto* more = new QFormLayout;
    shell::spaceLayout(more, 0, 2);
    more->setRowWrapPolicy(QFormLayout::WrapLongRows);
    // The bank row is shown only when there is more than one bank and the mode isn't cash.
    m_bankLabel = shell::plainLabel(moneyUiText(ui, "whichBank"), this);
    m_bank = new QComboBox(this);
    m_bank->setObjectName("moneyBank");
    more->addRow(m_bankLabel, m_bank);
    m_note = new QLineEdit(this);
    m_note->setObjectName("moneyNote");
    m_note->setPlaceholderText(moneyUiText(ui, "noteHint"));
    more->addRow(moneyUiText(ui, "note"), m_note);
    m_date = dateEdit(this, "moneyDate", today);
    more->addRow(moneyUiText(ui, "date"), m_date);
    form->addLayout(more);

    m_save = new shell::KeyButton(this);
    m_save->setObjectName("moneySave");
    shell::setButtonKind(m_save, shell::ButtonKind::Primary);
    form->addWidget(m_save, 0, Qt::AlignLeft);
    m_message = shell::plainLabel("", this, "moneyMessage");
    m_message->setWordWrap(true);
    // Errors and validation hints share this label through say, which hides it when the text is
    // empty.
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    form->addWidget(m_message);
    form->addStretch(1);

    auto* side = new QVBoxLayout;
    shell::spaceLayout(side, 0, 3);
    root->addLayout(side, 2);
    // Card lines, top to bottom: who or what, the balance before, the amount, the balance after.
    auto* card = shell::card(this, "moneyCard");
    m_cardName = shell::plainLabel("", card, "moneyCardName");
    shell::setTextRole(m_cardName, shell::TextRole::Title);
    m_cardBefore = shell::plainLabel("", card, "moneyCardBefore");
    m_cardAmount = shell::plainLabel("", card, "moneyCardAmount");
    shell::setTextRole(m_cardAmount, shell::TextRole::Figure);
    m_cardAfter = shell::plainLabel("", card, "moneyCardAfter");
    for (auto* l : {m_cardName, m_cardBefore, m_cardAmount, m_cardAfter}) {
        l->setWordWrap(true);
        card->layout()->addWidget(l);
    }
    side->addWidget(card);
    // Success note, filled after a save and hidden again by setDirection.
    m_done = shell::plainLabel("", this, "moneyDone");
    m_done->setWordWrap(true);
    shell::markCard(m_done);
    shell::setTone(m_done, shell::Tone::Good);
    m_done->hide();
    side->addWidget(m_done);
    m_recentTitle = shell::heading("", this, shell::TextRole::Strong, "moneyRecentTitle");
    side->addWidget(m_recentTitle);
    m_recent = new QListWidget(this);
    m_recent->setObjectName("moneyRecent");
    m_recent->setFocusPolicy(Qt::NoFocus);
    m_recent->setSelectionMode(QAbstractItemView::NoSelection);
    m_recent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_recent->setWordWrap(true);
    shell::useRowDelegate(m_recent);
    side->addWidget(m_recent, 1);

    // The "out" key means Out. Any other key, including "in", means In.
    connect(m_tabs, &shell::ChipRow::chosen, this,
            [this] { setDirection(m_tabs->current() == "out" ? Direction::Out : Direction::In); });
    // Switching between party and expense drops the picked party, so the card can't show a stale
    // balance. Focus then goes to the field now needed.
    connect(m_payee, &shell::ChipRow::chosen, this, [this] {
        picker()->clearChoice();
        m_party.reset();
        refreshForm();
        if (payingExpense()) m_expense->setFocus();
        else picker()->setFocus();
    });
    connect(m_expense, &shell::ChipRow::chosen, this, [this] {
        refreshCard();
        m_amount->input()->setFocus();
    });
    // Both pickers are wired, but a signal from the one not in use is ignored.
    for (auto* p : {m_pickIn, m_pickOut}) {
        connect(p, &parties::PartyPicker::partyPicked, this, [this, p](std::int64_t id, const QString& name) {
            if (p != picker()) return;
            m_pickedName = name;
            loadParty(id);
            m_amount->input()->setFocus();
        });
        // The start party is loaded at most once: it is reset before loading, so a later ready
        // signal does nothing.
        connect(p, &parties::PartyPicker::ready, this, [this, p] {
            if (p != picker() || !m_startParty) return;
            // The page that opened this screen named the party.
            const auto id = *m_startParty;
            m_startParty.reset();
            loadParty(id);
            m_amount->input()->setFocus();
        });
    }
    connect(m_amount, &shell::NumberField::valueChanged, this, [this] { refreshCard(); });
    connect(m_amount, &shell::NumberField::entered, this, [this] { m_mode->setFocus(); });
    connect(m_mode, &shell::ChipRow::chosen, this, [this] { refreshForm(); });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // Mode buttons and the trailing inputs pass their key presses through eventFilter for number
    // keys, arrows and Enter.
    for (auto* b : m_mode->findChildren<QPushButton*>()) b->installEventFilter(this);
    for (QWidget* w : std::initializer_list<QWidget*>{m_chequeNo, m_chequeBank, m_chequeDate, m_bank, m_note, m_date})
        w->installEventFilter(this);

    // These keys match the labels setDirection puts on the tabs and on the save button.
    shell::addScreenKey(m_ctx.keys, this, {"F6"}, [this] { setDirection(Direction::In); });
    shell::addScreenKey(m_ctx.keys, this, {"F5"}, [this] { setDirection(Direction::Out); });
    shell::addScreenKey(m_ctx.keys, this, {"Ctrl+A"}, [this] { save(); });

    setDirection(m_direction);
    reload();
}

parties::PartyPicker* MoneyScreen::picker() const { return m_direction == Direction::In ? m_pickIn : m_pickOut; }

// True only when money goes out and the payee chip is "expense".
bool MoneyScreen::payingExpense() const { return m_direction == Direction::Out && m_payee->current() == "expense"; }

// No current chip counts as cash, the same default that modeOf uses.
std::string MoneyScreen::mode() const { return m_mode->current().empty() ? "cash" : m_mode->current(); }

// Empty until loadParty has produced a page.
QString MoneyScreen::partyName() const {
    return m_party ? shownName(m_ctx.ui, m_party->name, m_party->nameLocal) : QString();
}

// Rebuilds the tabs for the new direction, resets the payee to party, clears both pickers and the
// loaded party, and hides the done note and message. It reloads only when accounts were loaded
// before, because the recent list depends on the direction.
void MoneyScreen::setDirection(Direction direction) {
    const auto& ui = m_ctx.ui;
    m_direction = direction;
    const bool in = direction == Direction::In;
    m_tabs->setChips({{"in", moneyUiText(ui, "tabIn") + "  F6"}, {"out", moneyUiText(ui, "tabOut") + "  F5"}}, in ? "in" : "out");
    m_payee->setChips({{"party", moneyUiText(ui, "payeeParty")}, {"expense", moneyUiText(ui, "payeeExpense")}}, "party");
    m_pickIn->clearChoice();
    m_pickOut->clearChoice();
    m_party.reset();
    m_done->hide();
    say({});
    refreshForm();
    m_save->setText(moneyUiText(ui, in ? "saveIn" : "saveOut") + "  Ctrl+A");
    m_recentTitle->setText(moneyUiText(ui, in ? "recentIn" : "recentOut"));
    if (!m_data.accounts.empty()) reload();
    // The shell focuses the screen when it opens; that lands in the search.
    setFocusProxy(picker());
    picker()->setFocus();
}

// Direction is captured as it stands at call time: In loads Receipt vouchers, Out loads Payment
// vouchers, up to kRecentRows of each.
void MoneyScreen::reload() {
    const bool in = m_direction == Direction::In;
    const app::Clock& clock = m_ctx.ui.clock;
    shell::onCurrentBook<Loaded>(
        m_ctx.ui.current, this,
        [in, &clock](app::db::Session& s) {
            Loaded out;
            out.accounts = app::money::listMoneyAccounts(s);
            out.expenses = app::money::expenseLedgers(s, clock);
            out.recent = app::money::recentVouchers(
                s, {in ? app::posting::VoucherType::Receipt : app::posting::VoucherType::Payment}, kRecentRows);
            return out;
        },
        [this](std::future<Loaded>& result) {
            try {
                // If get throws, m_data keeps its previous value and the widgets are left as they
                // were.
                m_data = result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            const auto& ui = m_ctx.ui;
            std::vector<std::pair<std::string, QString>> chips;
            // Chip keys are ledger ids as strings, which record parses back. The current key is
            // passed so a chosen expense can stay chosen.
            for (std::size_t i = 0; i < m_data.expenses.size() && i < kExpenseButtons; ++i) {
                const auto& e = m_data.expenses[i];
                chips.emplace_back(std::to_string(e.id), shownName(ui, e.name, e.nameLocal));
            }
            m_expense->setChips(chips, m_expense->current());
            // The default bank is selected first, then the previous selection wins if its id is
            // still listed. Example: default B and earlier pick A leaves A selected.
            const QVariant keep = m_bank->currentData();
            m_bank->clear();
            for (const auto& a : m_data.accounts) {
                if (a.kind != app::money::AccountKind::Bank) continue;
                m_bank->addItem(shownName(ui, a.name, a.nameLocal), QVariant::fromValue<qlonglong>(a.id));
                if (a.isDefault) m_bank->setCurrentIndex(m_bank->count() - 1);
            }
            if (keep.isValid())
                if (const int at = m_bank->findData(keep); at >= 0) m_bank->setCurrentIndex(at);
            m_recent->clear();
            const bool incoming = m_direction == Direction::In;
            for (const auto& v : m_data.recent) {
                // The label falls back in order: party, then ledger, then narration, then voucher
                // number.
                const std::string& who = !v.party.empty() ? v.party : !v.ledger.empty() ? v.ledger : !v.narration.empty() ? v.narration : v.number;
                const QString sign = incoming ? "+" : "−";
                auto* item = new QListWidgetItem(
                    qs(who) + "   " + sign + amountText(v.total) + "\n" +
                        QStringList{shortDay(ui, v.date), modeWord(ui, v.mode), qs(v.number)}.join("  ·  "),
                    m_recent);
                shell::setItemTone(item, incoming ? shell::Tone::Good : shell::Tone::Muted);
            }
            // With no vouchers, one placeholder row is shown.
            if (m_data.recent.empty()) new QListWidgetItem(moneyUiText(ui, "nothingYet"), m_recent);
            // Run last, because the new bank count decides whether the bank row is visible.
            refreshForm();
        });
}

// The page may be empty (nullopt), which leaves the card asking for a pick.
void MoneyScreen::loadParty(std::int64_t partyId) {
    shell::onCurrentBook<std::optional<app::khata::KhataPage>>(
        m_ctx.ui.current, this,
        [partyId](app::db::Session& s) { return app::khata::loadKhataPage(s, partyId); },
        [this](std::future<std::optional<app::khata::KhataPage>>& result) {
            try {
                m_party = result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            // When the pick isn't this party, as with a start party, the name is written into the
            // search box.
            if (m_party && picker()->chosenId() != m_party->partyId) picker()->box()->input()->setText(partyName());
            refreshCard();
        });
}

// The payee row appears only for money out. For an expense, the who label and supplier picker give
// way to the expense chips.
void MoneyScreen::refreshForm() {
    const auto& ui = m_ctx.ui;
    const bool in = m_direction == Direction::In;
    const bool expense = payingExpense();
    m_payee->setVisible(!in);
    m_whoLabel->setText(moneyUiText(ui, in ? "whoPaid" : "paidToWhom"));
    m_whoLabel->setVisible(!expense);
    m_pickIn->setVisible(in);
    m_pickOut->setVisible(!in && !expense);
    m_expenseLabel->setVisible(expense);
    m_expense->setVisible(expense);
    m_chequeBox->setVisible(mode() == "cheque");
    // With exactly one bank the row stays hidden, and record then leaves bankLedgerId unset.
    const bool manyBanks = m_bank->count() > 1 && mode() != "cash";
    m_bankLabel->setVisible(manyBanks);
    m_bank->setVisible(manyBanks);
    refreshCard();
}

void MoneyScreen::refreshCard() {
    const auto& ui = m_ctx.ui;
    const bool in = m_direction == Direction::In;
    const Paise amount = m_amount->paise().value_or(Paise{0});
    // A positive balance means the party owes you (Good), a negative one means you owe them (Bad),
    // and zero means settled. Amounts are shown without sign: −300 becomes "you owe 300".
    const auto said = [&](Paise balance, bool after) -> Said {
        const std::string name = partyName().toStdString();
        if (balance.count() > 0)
            return {after ? moneyUiText(ui, "afterReceive", {{"amount", amountArg(balance)}})
                          : moneyUiText(ui, "owesYou", {{"name", name}, {"amount", amountArg(balance)}}),
                    shell::Tone::Good};
        if (balance.count() < 0)
            return {after ? moneyUiText(ui, "afterPay", {{"amount", amountArg(Paise{-balance.count()})}})
                          : moneyUiText(ui, "youOwe", {{"name", name}, {"amount", amountArg(Paise{-balance.count()})}}),
                    shell::Tone::Bad};
        return {after ? moneyUiText(ui, "afterSettled") : moneyUiText(ui, "settled", {{"name", name}}), shell::Tone::Muted};
    };
    m_cardAmount->setText(amountText(amount) + "  " + moneyUiText(ui, in ? "comingIn" : "goingOut"));
    // The expense name is looked up by its id among all loaded expenses. With none chosen, the
    // card asks what the money is for.
    if (payingExpense()) {
        QString name;
        for (const auto& e : m_data.expenses)
            if (std::to_string(e.id) == m_expense->current()) name = shownName(ui, e.name, e.nameLocal);
        m_cardName->setText(name.isEmpty() ? moneyUiText(ui, "pickWhatFor") : moneyUiText(ui, "expenseFor", {{"name", name.toStdString()}}));
        m_cardBefore->hide();
        m_cardAfter->hide();
        return;
    }
    // The balance lines are shown only when the loaded page belongs to the current pick, which
    // covers a load still pending after a new pick.
    if (!m_party || picker()->chosenId() != m_party->partyId) {
        m_cardName->setText(moneyUiText(ui, in ? "pickWhoPaid" : "pickWhoPaying"));
        m_cardBefore->hide();
        m_cardAfter->hide();
        return;
    }
    m_cardName->setText(partyName());
    const Said before = said(m_party->balance, false);
    m_cardBefore->setText(before.text);
    shell::setTone(m_cardBefore, before.tone);
    m_cardBefore->show();
    // Receiving lowers what they owe, paying raises it. Balance 500 with 200 in gives 300; balance
    // −500 with 200 out gives −300.
    const Paise after{in ? m_party->balance.count() - amount.count() : m_party->balance.count() + amount.count()};
    const Said then = said(after, true);
    m_cardAfter->setText(then.text);
    shell::setTone(m_cardAfter, then.tone);
    m_cardAfter->show();
}

void MoneyScreen::say(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

// m_saving stops a second save while one is waiting on the gate or the database. commit parses
// typed text before reading the amount.
void MoneyScreen::save() {
    if (m_saving) return;
    const auto& ui = m_ctx.ui;
    m_amount->commit();
    const Paise amount = m_amount->paise().value_or(Paise{0});
    // Checks run in order: amount above zero, then the expense or party, then the cheque number.
    // Each failure focuses its own field.
    if (amount.count() <= 0) {
        say(moneyUiText(ui, "needAmount"));
        m_amount->input()->setFocus();
        return;
    }
    if (payingExpense()) {
        if (m_expense->current().empty()) {
            say(moneyUiText(ui, "needExpense"));
            m_expense->setFocus();
            return;
        }
    } else if (!picker()->chosenId()) {
        say(moneyUiText(ui, "needParty"));
        picker()->setFocus();
        return;
    }
    if (mode() == "cheque" && m_chequeNo->text().trimmed().isEmpty()) {
        say(moneyUiText(ui, "needChequeNo"));
        m_chequeNo->setFocus();
        return;
    }
    // Save stays disabled until the gate refuses or record's result arrives.
    m_saving = true;
    m_save->setEnabled(false);
    say({});
    // The gate answers later, so the screen may be gone by then. In that case the callback does
    // nothing.
    QPointer<MoneyScreen> self(this);
    m_gate.ask(m_ctx.user, m_direction == Direction::In ? "money.in" : "money.out", this,
               [self](bool allowed, std::optional<std::string> pin) {
                   if (!self) return;
                   // A refusal only re-enables saving and leaves the form as filled.
                   if (!allowed) {
                       self->m_saving = false;
                       self->m_save->setEnabled(true);
                       return;
                   }
                   self->record(std::move(pin));
               });
}

void MoneyScreen::record(std::optional<std::string> ownerPin) {
    const auto& texts = m_ctx.ui;
    app::money::MoneyMovement m;
    m.direction = m_direction;
    m.date = dateOf(m_date);
    // The amount is read again here, so a change made while the gate was open is the one recorded.
    m.amount = m_amount->paise().value_or(Paise{0});
    m.mode = modeOf(mode());
    QString name;
    if (payingExpense()) {
        // The expense chip keys are the ledger ids that reload wrote.
        m.ledgerId = std::stoll(m_expense->current());
        for (const auto& e : m_data.expenses)
            if (e.id == *m.ledgerId) name = shownName(texts, e.name, e.nameLocal);
    } else {
        // The balance may still be on its way; the party is what was picked.
        m.partyId = picker()->chosenId();
        // Prefers the loaded page's name when it matches the pick, otherwise uses the name from
        // the picker's signal.
        name = m_party && m_party->partyId == *m.partyId ? partyName() : m_pickedName;
    }
    // A bank id is sent only when the combo is visible, which means several banks and a mode other
    // than cash.
    if (m_bank->isVisible() && m_bank->currentData().isValid()) m.bankLedgerId = m_bank->currentData().toLongLong();
    m.note = m_note->text().trimmed().toStdString();
    if (m.mode == PaymentMode::Cheque)
        m.cheque = {m_chequeNo->text().trimmed().toStdString(), m_chequeBank->text().trimmed().toStdString(),
                    dateOf(m_chequeDate)};
    // With no signed-in user, the id is 0.
    const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
    const app::Clock& clock = texts.clock;
    shell::onCurrentBook<app::money::RecordedMoney>(
        texts.current, this,
        [m, userId, ownerPin, &clock](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) {
                return app::money::recordMoney(tx, m, userId,
                                               ownerPin ? std::optional<std::string_view>(*ownerPin) : std::nullopt, clock);
            });
        },
        [this, m, name, userId](std::future<app::money::RecordedMoney>& result) {
            app::money::RecordedMoney recorded;
            // Saving is re-enabled before get, so a failed save can be retried.
            m_saving = false;
            m_save->setEnabled(true);
            try {
                recorded = result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            const auto& ui = m_ctx.ui;
            const bool in = m.direction == Direction::In;
            const std::string amount = amountArg(m.amount);
            const std::string who = name.toStdString();
            QString done = moneyUiText(ui, in ? "receivedFrom" : "paidTo", {{"amount", amount}, {"name", who}});
            // The new balance is added only when the loaded page matches the party saved. It comes
            // from the balance before the save, adjusted by the amount.
            if (m.partyId && m_party && m_party->partyId == *m.partyId) {
                const Paise after{in ? m_party->balance.count() - m.amount.count() : m_party->balance.count() + m.amount.count()};
                // The amount is shown without sign: after −300 gives 300, with the wording chosen
                // by the sign.
                const std::string left = amountArg(Paise{after.count() < 0 ? -after.count() : after.count()});
                done += "\n" + (after.count() > 0   ? moneyUiText(ui, "nowOwes", {{"name", who}, {"amount", left}})
                                : after.count() < 0 ? moneyUiText(ui, "nowYouOwe", {{"name", who}, {"amount", left}})
                                                    : moneyUiText(ui, "nowSettled", {{"name", who}}));
            }
            m_done->setText(done);
            m_done->show();
            // Undo reverses exactly the recorded result, for the same user, in its own transaction
            // and with no owner PIN.
            if (m_ctx.undo) {
                const app::Clock* const now = &ui.clock;
                m_ctx.undo->showNotice(moneyUiText(ui, in ? "cameFrom" : "paidTo", {{"amount", amount}, {"name", who}}), {},
                                       [recorded, userId, now](app::db::Session& s) {
                                           s.transaction([&](app::db::Tx& tx) {
                                               app::money::undoMoney(tx, recorded, userId, std::nullopt, *now);
                                           });
                                       });
            }
            // Clears the form for the next entry. The expense chips are emptied until reload
            // refills them, and the mode goes back to cash.
            picker()->clearChoice();
            picker()->box()->input()->clear();
            m_party.reset();
            m_expense->setChips({}, "");
            m_amount->setCount(std::nullopt);
            m_note->clear();
            m_chequeNo->clear();
            m_chequeBank->clear();
            m_mode->setChips({{"cash", moneyUiText(ui, "mode_cash")},
                              {"upi", moneyUiText(ui, "mode_upi")},
                              {"bank", moneyUiText(ui, "mode_bank")},
                              {"cheque", moneyUiText(ui, "mode_cheque")}},
                             "cash");
            // Reloads so the recent list and bank list reflect the new voucher.
            reload();
            if (payingExpense()) m_expense->setFocus();
            else picker()->setFocus();
        });
}

// Mode buttons take the number keys and arrows. Enter on a mode button clicks it and saves, except
// that a cheque goes on to its number.
bool MoneyScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const auto modeButtons = m_mode->findChildren<QPushButton*>();
        const auto at = modeButtons.indexOf(qobject_cast<QPushButton*>(watched));
        if (at >= 0 && key->modifiers() == Qt::NoModifier) {
            // 1 to 4 pick a mode, the arrows walk them, Enter goes on.
            int pick = -1;
            // Key 3 picks index 2, the third button. Number keys past the button count fall
            // through unchanged.
            if (key->key() >= Qt::Key_1 && key->key() < Qt::Key_1 + modeButtons.size()) pick = key->key() - Qt::Key_1;
            else if (key->key() == Qt::Key_Right) pick = std::min<int>(at + 1, modeButtons.size() - 1);
            else if (key->key() == Qt::Key_Left) pick = std::max<int>(at - 1, 0);
            if (pick >= 0) {
                modeButtons[pick]->click();
                modeButtons[pick]->setFocus();
                return true;
            }
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // The mode and the last inputs save; a cheque goes on to its number.
            if (at >= 0) {
                modeButtons[at]->click();
                if (mode() == "cheque") {
                    m_chequeNo->setFocus();
                    return true;
                }
            }
            // Enter in the note or the movement date saves. A mode button that wasn't a cheque
            // also saves here.
            if (at >= 0 || watched == m_note || watched == m_date) {
                save();
                return true;
            }
            // In the cheque fields and the bank combo, Enter moves to the next input instead of
            // saving.
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace features::money
