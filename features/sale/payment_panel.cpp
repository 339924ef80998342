/*
 * Shows and edits how a bill is paid: cash, UPI, udhaar, split or cheque, with the amounts each
 * needs. Impl holds the widgets and a copy of the payment state; typing updates that copy, redraws
 * and emits paymentChanged with the whole state, while setBill writes the screen's state back in
 * with filling set so those writes do not come back as changes. choose handles the mode buttons
 * and toggles, filling in split and cheque figures before switching. refresh draws every visible
 * part from the held state alone and hides the body for document types that take no money.
 */
#include "features/sale/payment_panel.h"

#include <QButtonGroup>
#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/sale/payments.h"
#include "app/units/format.h"
#include "shell/labels.h"
#include "shell/number_field.h"
#include "shell/theme.h"

namespace features::sale {

namespace {

using app::Paise;
using app::sale::DocType;
using app::sale::Pay;

// Dates are shown the way the offers dialog shows them and kept as ISO text.
constexpr char kDateFormat[] = "dd-MM-yyyy";

QString moneyText(Paise amount) { return QString::fromStdString(app::units::formatMoney(amount, app::units::kInr)); }

// Only the four money-less types have a message key; refresh looks one up only when takesMoney is
// false.
std::string noMoneyKey(DocType type) {
    switch (type) {
        case DocType::Quotation: return "payNoMoneyQuotation";
        case DocType::Proforma: return "payNoMoneyProforma";
        case DocType::SalesOrder: return "payNoMoneyOrder";
        case DocType::DeliveryChallan: return "payNoMoneyChallan";
        case DocType::Sale:
        case DocType::CreditNote: break;
    }
    return "";
}

// The field and its input are named from the same base, e.g. "splitCash" and "splitCashInput".
shell::NumberField* moneyField(const shell::UiContext& ui, QWidget* parent, const char* name) {
    auto* f = new shell::NumberField(ui, shell::NumberField::money(), parent);
    f->setObjectName(name);
    f->input()->setObjectName(QString(name) + "Input");
    return f;
}

}  // namespace

struct PaymentPanel::Impl {
    shell::UiContext ui;
    // What the panel shows, and what it last told the screen.
    DocType type = DocType::Sale;
    Pay pay = Pay::Cash;
    app::sale::SplitAmounts split;
    app::sale::ChequeDetails cheque;
    std::optional<Paise> tendered;
    std::string billDate;
    Paise total{0};
    bool hasParty = false;
    QString partyName;
    // Set while setBill or choose writes into the inputs, so the change handlers neither redraw
    // nor emit.
    bool filling = false;  // inputs being set from the bill, not typed

    QLabel* noMoney = nullptr;
    QWidget* body = nullptr;
    QLabel* heading = nullptr;
    QPushButton* cash = nullptr;
    QPushButton* upi = nullptr;
    QPushButton* udhaar = nullptr;
    QPushButton* splitButton = nullptr;
    QPushButton* chequeButton = nullptr;
    QWidget* cashBox = nullptr;
    shell::NumberField* gave = nullptr;
    QLabel* giveBack = nullptr;
    QWidget* splitBox = nullptr;
    shell::NumberField* splitCash = nullptr;
    shell::NumberField* splitUpi = nullptr;
    shell::NumberField* splitCard = nullptr;
    QLabel* rest = nullptr;
    QWidget* chequeBox = nullptr;
    QLineEdit* chequeNumber = nullptr;
    QLineEdit* bank = nullptr;
    QDateEdit* chequeDate = nullptr;
    QLabel* udhaarNote = nullptr;

    explicit Impl(const shell::UiContext& u) : ui(u) {}
    QString text(std::string_view key, const app::TextArgs& args = {}) const { return ui.text("sale", key, args); }
};

PaymentPanel::PaymentPanel(const shell::UiContext& ui, QWidget* parent) : QWidget(parent), d(new Impl(ui)) {
    setObjectName("paymentPanel");
    shell::markCard(this);
    auto* outer = new QVBoxLayout(this);
    shell::spaceLayout(outer, 3, 2);

    d->noMoney = shell::plainLabel("", this, "noMoney");
    shell::setTone(d->noMoney, shell::Tone::Muted);
    d->noMoney->hide();
    outer->addWidget(d->noMoney);

    d->body = new QWidget(this);
    auto* layout = new QVBoxLayout(d->body);
    shell::spaceLayout(layout, 0, 2);
    outer->addWidget(d->body);
    d->heading = shell::heading(d->text("payHeading"), d->body, shell::TextRole::Heading, "payHeading");
    layout->addWidget(d->heading);

    // Buttons are checkable but not auto-exclusive; refresh sets each one's checked state from
    // pay, so only the current mode shows pressed even after a click toggles a button.
    const auto button = [&](QWidget* owner, const char* key, const char* name, const QString& shortcut) {
        auto* b = new QPushButton(shortcut.isEmpty() ? d->text(key) : d->text(key) + "  " + shortcut, owner);
        b->setObjectName(name);
        b->setCheckable(true);
        b->setAutoExclusive(false);
        return b;
    };
    auto* main = new QHBoxLayout;
    shell::spaceLayout(main, 0, 2);
    d->cash = button(d->body, "payCash", "payCash", "Alt+1");
    d->upi = button(d->body, "payUpi", "payUpi", "Alt+2");
    d->udhaar = button(d->body, "payUdhaar", "payUdhaar", "Alt+3");
    for (auto* b : {d->cash, d->upi, d->udhaar}) main->addWidget(b, 1);
    layout->addLayout(main);
    auto* toggles = new QHBoxLayout;
    shell::spaceLayout(toggles, 0, 2);
    // With no shortcut the button shows just its text.
    d->splitButton = button(d->body, "paySplit", "paySplit", {});
    d->chequeButton = button(d->body, "payCheque", "payCheque", {});
    for (auto* b : {d->splitButton, d->chequeButton}) {
        shell::setButtonKind(b, shell::ButtonKind::Chip);
        toggles->addWidget(b);
    }
    toggles->addStretch(1);
    layout->addLayout(toggles);

    // Cash: what the customer handed over and the change.
    d->cashBox = new QWidget(d->body);
    d->cashBox->setObjectName("cashBox");
    auto* cashForm = new QFormLayout(d->cashBox);
    shell::spaceLayout(cashForm, 0, 1);
    d->gave = moneyField(ui, d->cashBox, "customerGave");
    cashForm->addRow(d->text("payCustomerGave"), d->gave);
    d->giveBack = shell::plainLabel("", d->cashBox, "giveBack");
    shell::setTextRole(d->giveBack, shell::TextRole::Strong);
    shell::setTone(d->giveBack, shell::Tone::Good);
    cashForm->addRow(d->giveBack);
    layout->addWidget(d->cashBox);

    d->splitBox = new QWidget(d->body);
    d->splitBox->setObjectName("splitBox");
    auto* splitForm = new QFormLayout(d->splitBox);
    shell::spaceLayout(splitForm, 0, 1);
    d->splitCash = moneyField(ui, d->splitBox, "splitCash");
    d->splitUpi = moneyField(ui, d->splitBox, "splitUpi");
    d->splitCard = moneyField(ui, d->splitBox, "splitCard");
    splitForm->addRow(d->text("paySplitCash"), d->splitCash);
    splitForm->addRow(d->text("paySplitUpi"), d->splitUpi);
    splitForm->addRow(d->text("paySplitCard"), d->splitCard);
    d->rest = shell::plainLabel("", d->splitBox, "splitRest");
    shell::setTextRole(d->rest, shell::TextRole::Strong);
    splitForm->addRow(d->rest);
    layout->addWidget(d->splitBox);

    d->chequeBox = new QWidget(d->body);
    d->chequeBox->setObjectName("chequeBox");
    auto* chequeForm = new QFormLayout(d->chequeBox);
    shell::spaceLayout(chequeForm, 0, 1);
    d->chequeNumber = new QLineEdit(d->chequeBox);
    d->chequeNumber->setObjectName("chequeNumber");
    d->bank = new QLineEdit(d->chequeBox);
    d->bank->setObjectName("chequeBank");
    d->chequeDate = new QDateEdit(d->chequeBox);
    d->chequeDate->setObjectName("chequeDate");
    d->chequeDate->setDisplayFormat(kDateFormat);
    d->chequeDate->setCalendarPopup(true);
    chequeForm->addRow(d->text("payChequeNumber"), d->chequeNumber);
    chequeForm->addRow(d->text("payChequeBank"), d->bank);
    chequeForm->addRow(d->text("payChequeDate"), d->chequeDate);
    layout->addWidget(d->chequeBox);

    d->udhaarNote = shell::plainLabel("", d->body, "udhaarNote");
    layout->addWidget(d->udhaarNote);
    layout->addStretch(1);

    connect(d->cash, &QPushButton::clicked, this, &PaymentPanel::payCash);
    connect(d->upi, &QPushButton::clicked, this, &PaymentPanel::payUpi);
    connect(d->udhaar, &QPushButton::clicked, this, &PaymentPanel::payUdhaar);
    connect(d->splitButton, &QPushButton::clicked, this, &PaymentPanel::toggleSplit);
    connect(d->chequeButton, &QPushButton::clicked, this, &PaymentPanel::toggleCheque);

    // Shared by every input: ignored while filling, otherwise redraws and emits the full payment
    // state.
    const auto changed = [this] {
        if (d->filling) return;
        refresh();
        emit paymentChanged(d->pay, d->split, d->cheque, d->tendered);
    };
    connect(d->gave, &shell::NumberField::valueChanged, this, [this, changed] {
        // An invalid entry leaves tendered as it was and emits nothing.
        if (d->filling || !d->gave->isValid()) return;
        d->tendered = d->gave->paise();
        changed();
    });
    for (auto* f : {d->splitCash, d->splitUpi, d->splitCard})
        connect(f, &shell::NumberField::valueChanged, this, [this, changed, f] {
            if (d->filling || !f->isValid()) return;
            // A valid but empty part counts as 0.
            const Paise value = f->paise().value_or(Paise{0});
            (f == d->splitCash ? d->split.cash : f == d->splitUpi ? d->split.upi : d->split.card) = value;
            changed();
        });
    // Enter walks the split from cash to UPI to card.
    connect(d->splitCash, &shell::NumberField::entered, this, [this] { d->splitUpi->input()->setFocus(); });
    connect(d->splitUpi, &shell::NumberField::entered, this, [this] { d->splitCard->input()->setFocus(); });
    // textEdited fires only on the user's typing, so the setText calls in setBill need no filling
    // check here.
    connect(d->chequeNumber, &QLineEdit::textEdited, this, [this, changed](const QString& t) {
        d->cheque.number = t.toStdString();
        changed();
    });
    connect(d->bank, &QLineEdit::textEdited, this, [this, changed](const QString& t) {
        d->cheque.bank = t.toStdString();
        changed();
    });
    // dateChanged also fires when the date is set from code, hence the filling check.
    connect(d->chequeDate, &QDateEdit::dateChanged, this, [this, changed](const QDate& date) {
        if (d->filling) return;
        d->cheque.date = date.toString(Qt::ISODate).toStdString();
        changed();
    });
    connect(d->chequeNumber, &QLineEdit::returnPressed, this, [this] { d->bank->setFocus(); });
    connect(d->bank, &QLineEdit::returnPressed, this, [this] { d->chequeDate->setFocus(); });

    refresh();
}

PaymentPanel::~PaymentPanel() {
    // The inputs go first, while what their handlers use is still here: a
    // field being destroyed may still report its last value.
    blockSignals(true);
    // Deleting the direct children deletes their descendants too, all before d is gone.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete d;
}

void PaymentPanel::setBill(const app::sale::SaleState& state, Paise total, bool hasParty, QString partyName) {
    // The bill's type, total, party and date are taken over every time; only the payment figures
    // below are compared first.
    d->type = state.type;
    d->total = total;
    d->hasParty = hasParty;
    d->partyName = std::move(partyName);
    d->billDate = state.date;
    d->filling = true;
    // Only what differs from what the panel holds is written back, so a
    // half-typed amount ("1,2" on its way to "1,250") is never replaced.
    d->pay = state.pay;
    if (state.split != d->split) {
        d->split = state.split;
        const auto put = [](shell::NumberField* f, Paise v) {
            // A field that already holds the same amount is left untouched, keeping the text the
            // cashier typed.
            if (!f->paise() || *f->paise() != v) f->setCount(v.count());
        };
        put(d->splitCash, d->split.cash);
        put(d->splitUpi, d->split.upi);
        put(d->splitCard, d->split.card);
    }
    if (state.tendered != d->tendered) {
        d->tendered = state.tendered;
        // An empty tendered amount clears the field.
        d->gave->setCount(d->tendered ? std::optional(d->tendered->count()) : std::nullopt);
    }
    if (state.cheque != d->cheque) {
        d->cheque = state.cheque;
        // Each text is written only if it differs, so the cursor in an input being typed in is not
        // disturbed.
        if (d->chequeNumber->text().toStdString() != d->cheque.number)
            d->chequeNumber->setText(QString::fromStdString(d->cheque.number));
        if (d->bank->text().toStdString() != d->cheque.bank) d->bank->setText(QString::fromStdString(d->cheque.bank));
        const QDate date = QDate::fromString(QString::fromStdString(d->cheque.date), Qt::ISODate);
        // An empty or unreadable date leaves the date edit as it was.
        if (date.isValid()) d->chequeDate->setDate(date);
    }
    // filling is cleared before refresh; refresh only redraws and emits nothing, so setBill never
    // emits paymentChanged.
    d->filling = false;
    refresh();
}

void PaymentPanel::refresh() {
    // For types that take no money the body is hidden, the message is shown, and the rest of the
    // redraw is skipped.
    const bool money = app::sale::takesMoney(d->type);
    d->body->setVisible(money);
    d->noMoney->setVisible(!money);
    if (!money) {
        d->noMoney->setText(d->text(noMoneyKey(d->type)));
        return;
    }
    const bool isReturn = d->type == DocType::CreditNote;
    d->heading->setText(d->text(isReturn ? "payHeadingReturn" : "payHeading"));
    d->cash->setChecked(d->pay == Pay::Cash);
    d->upi->setChecked(d->pay == Pay::Upi);
    d->udhaar->setChecked(d->pay == Pay::Credit);
    d->splitButton->setChecked(d->pay == Pay::Split);
    d->chequeButton->setChecked(d->pay == Pay::Cheque);

    // The cash box stays hidden on a credit note even in cash mode; the change line shows only
    // when changeToGive returns an amount.
    d->cashBox->setVisible(d->pay == Pay::Cash && !isReturn);
    if (d->pay == Pay::Cash) {
        d->gave->input()->setPlaceholderText(QString::fromStdString(app::units::formatMoney(d->total, app::units::kInr)));
        const auto change = app::sale::changeToGive(d->tendered, d->total);
        d->giveBack->setVisible(change.has_value());
        if (change) d->giveBack->setText(d->text("payGiveBack", {{"amount", moneyText(*change).toStdString()}}));
    }

    d->splitBox->setVisible(d->pay == Pay::Split);
    if (d->pay == Pay::Split) {
        // E.g. a total of 500.00 with 300.00 cash and 100.00 UPI leaves 100.00, shown as still to
        // take without a party or as going to udhaar with one; 600.00 cash shows 100.00 over, in
        // the bad tone.
        const Paise rest = d->total - (d->split.cash + d->split.upi + d->split.card);
        const auto amount = [](Paise p) { return moneyText(p).toStdString(); };
        if (rest < Paise{0}) {
            d->rest->setText(d->text("paySplitOver", {{"amount", amount(Paise{0} - rest)}}));
            shell::setTone(d->rest, shell::Tone::Bad);
        } else if (!d->hasParty) {
            d->rest->setText(d->text("paySplitStillToTake", {{"amount", amount(rest)}}));
            // A rest of exactly 0 shows in the normal tone.
            shell::setTone(d->rest, rest > Paise{0} ? shell::Tone::Warning : shell::Tone::Normal);
        } else {
            d->rest->setText(d->text("paySplitRestUdhaar", {{"amount", amount(rest)}}));
            shell::setTone(d->rest, shell::Tone::Normal);
        }
    }

    d->chequeBox->setVisible(d->pay == Pay::Cheque);

    d->udhaarNote->setVisible(d->pay == Pay::Credit);
    if (d->pay == Pay::Credit) {
        // Udhaar without a chosen customer shows a warning asking for one.
        if (!d->hasParty) {
            d->udhaarNote->setText(d->text("payUdhaarPickCustomer"));
            shell::setTone(d->udhaarNote, shell::Tone::Warning);
        } else {
            const app::TextArgs args{{"amount", moneyText(d->total).toStdString()},
                                     {"party", d->partyName.toStdString()}};
            // On a credit note the amount comes off the party's udhaar; on other bills it goes
            // into it.
            d->udhaarNote->setText(d->text(isReturn ? "payUdhaarComesOff" : "payUdhaarGoesInto", args));
            shell::setTone(d->udhaarNote, shell::Tone::Normal);
        }
    }
}

void PaymentPanel::choose(Pay pay) {
    // Document types that take no money ignore every mode button.
    if (!app::sale::takesMoney(d->type)) return;
    if (pay == Pay::Split) {
        // A split whose parts are all zero starts as the whole total in cash, e.g. total 850.00
        // gives cash 850.00, UPI 0 and card 0.
        if (d->split == app::sale::SplitAmounts{}) d->split.cash = d->total;
        // Every part shows its figure, 0 included, so the cashier sees the
        // whole split before changing one part.
        d->filling = true;
        for (auto [f, v] : {std::pair{d->splitCash, d->split.cash}, std::pair{d->splitUpi, d->split.upi},
                            std::pair{d->splitCard, d->split.card}})
            if (!f->paise() || *f->paise() != v) f->setCount(v.count());
        d->filling = false;
    }
    // A cheque with no date yet takes the bill's date.
    if (pay == Pay::Cheque && d->cheque.date.empty() && !d->billDate.empty()) {
        d->cheque.date = d->billDate;
        d->filling = true;
        d->chequeDate->setDate(QDate::fromString(QString::fromStdString(d->billDate), Qt::ISODate));
        d->filling = false;
    }
    // pay is set only after the seeding above, then one refresh and one paymentChanged follow.
    d->pay = pay;
    refresh();
    emit paymentChanged(d->pay, d->split, d->cheque, d->tendered);
}

void PaymentPanel::payCash() { choose(Pay::Cash); }
void PaymentPanel::payUpi() { choose(Pay::Upi); }
void PaymentPanel::payUdhaar() { choose(Pay::Credit); }
// Pressing split or cheque again while it is the current mode falls back to cash.
void PaymentPanel::toggleSplit() { choose(d->pay == Pay::Split ? Pay::Cash : Pay::Split); }
void PaymentPanel::toggleCheque() { choose(d->pay == Pay::Cheque ? Pay::Cash : Pay::Cheque); }

}  // namespace features::sale
