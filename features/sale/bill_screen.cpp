/*
 * The screen on which a sale, quotation, order, challan, proforma or return is billed, changed,
 * repeated or converted. load() reads everything for one bill from the current book as an async
 * call, and opened() moves the result into members. From then on every edit changes m_state and
 * calls changed(), which recomputes offers and totals and pushes them into the panels; m_applying
 * is set meanwhile so the panels' echoed signals are ignored. Drafts are written 200 ms after the
 * last change and once more on leaving, never for a key saved in this run. Saving runs in one
 * transaction, shows an undo notice, and then either starts a fresh bill or moves to the saved
 * bill's view.
 */
#include "features/sale/bill_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "app/company/financial_year.h"
#include "app/core/clock.h"
#include "app/sale/bill_rules.h"
#include "app/sale/drafts.h"
#include "app/sale/held_bills.h"
#include "app/sale/payments.h"
#include "app/sale/quantity_text.h"
#include "app/sale/returns.h"
#include "app/sale/sale_save.h"
#include "app/sale/voucher_input.h"
#include "app/stock/items.h"
#include "app/stock/rates.h"
#include "app/stock/stock_list.h"
#include "app/units/parse.h"
#include "features/bills/bills_ui.h"
#include "features/parties/party_picker.h"
#include "features/sale/bill_dialogs.h"
#include "features/sale/details_panel.h"
#include "features/sale/item_box.h"
#include "features/sale/lines_table.h"
#include "features/sale/payment_panel.h"
#include "features/sale/resume_prompt.h"
#include "features/sale/sale_ui.h"
#include "features/sale/totals_panel.h"
#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/chips.h"
#include "shell/dialogs.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::sale {

using namespace app::sale;
using app::MilliQty;
using app::Paise;

namespace {

// Keys of bills saved in this run: a screen being left never writes such a
// draft back.
std::set<std::string>& savedKeys() {
    // Lives for the whole process and is never cleared. saved() adds the key, and both draft
    // writers refuse any key found here.
    static std::set<std::string> keys;
    return keys;
}

// Accepts an integer or a string. std::stoll reads the leading digits, so "12abc" gives 12, while
// a non-numeric or out-of-range string throws and gives nullopt. A floating-point number also
// gives nullopt.
std::optional<std::int64_t> intParam(const nlohmann::json& params, const char* name) {
    const auto it = params.find(name);
    if (it == params.end()) return std::nullopt;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_string()) {
        try {
            return std::stoll(it->get<std::string>());
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// A missing or non-string value gives an empty string, which callers treat as absent.
std::string textParam(const nlohmann::json& params, const char* name) {
    const auto it = params.find(name);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string str(const QString& s) { return s.toStdString(); }

// Milliseconds since the clock's epoch, used to make new line keys.
std::int64_t nowMs(const app::Clock& clock) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
}

// The order here is the order of the type chips. It is also searched to turn a chosen chip code
// back into a type.
constexpr std::pair<DocType, const char*> kTypes[] = {
    {DocType::Sale, "typeSale"},          {DocType::Quotation, "typeQuotation"},
    {DocType::SalesOrder, "typeOrder"},   {DocType::DeliveryChallan, "typeChallan"},
    {DocType::Proforma, "typeProforma"},  {DocType::CreditNote, "typeReturn"},
};

// The kind word in "{kind} #{number} saved".
const char* kindKey(DocType type) {
    switch (type) {
    case DocType::Sale: return "kindSale";
    case DocType::Quotation: return "kindQuotation";
    case DocType::Proforma: return "kindProforma";
    case DocType::SalesOrder: return "kindSalesOrder";
    case DocType::DeliveryChallan: return "kindChallan";
    case DocType::CreditNote: return "kindReturn";
    }
    return "kindSale";
}

// Only a sale and a delivery challan show stock, in the item box and in the quantity dialog.
bool showsStock(DocType type) { return type == DocType::Sale || type == DocType::DeliveryChallan; }

// Any code not matched above falls through to the cheque text.
QString problemText(const shell::UiContext& ui, std::string_view code) {
    if (code == "empty") return saleText(ui, "problemEmpty");
    if (code == "zero-qty") return saleText(ui, "problemZeroQty");
    if (code == "walkin-udhaar") return saleText(ui, "problemWalkinUdhaar");
    if (code == "split-mismatch") return saleText(ui, "problemSplit");
    return saleText(ui, "problemCheque");
}

// A Cancelled change adds no line, so the list can be shorter than `changes`. Money changes are
// worded in rupees, and stock changes as quantities in the item's unit.
QStringList changeTexts(const shell::UiContext& ui, const std::vector<app::posting::Change>& changes) {
    QStringList out;
    for (const auto& c : changes) {
        using K = app::posting::ChangeKind;
        const std::string from = str(money(Paise{c.from})), to = str(money(Paise{c.to}));
        switch (c.kind) {
        case K::BillTotal: out << saleText(ui, "changeTotal", {{"from", from}, {"to", to}}); break;
        case K::PartyBalance:
            out << saleText(ui, "changeUdhaar", {{"name", c.name}, {"from", from}, {"to", to}});
            break;
        case K::Cash: out << saleText(ui, "changeCash", {{"from", from}, {"to", to}}); break;
        case K::Stock:
            out << saleText(ui, "changeStock",
                            {{"name", c.name},
                             {"from", str(quantity(ui, MilliQty{c.from}, 3, c.unit))},
                             {"to", str(quantity(ui, MilliQty{c.to}, 3, c.unit))}});
            break;
        case K::Cancelled: break;
        }
    }
    return out;
}

}  // namespace

// Everything load() reads in one pass over the book. opened() moves it into the screen's members.
struct BillScreen::Loaded {
    ShopInfo shop;
    BillSettings settings;
    std::vector<CustomBillField> fields;
    std::vector<BillingItem> items;
    app::search::SearchIndex index;
    std::vector<app::stock::Offer> offers;
    std::string key;
    SaleState state;
    ModeInfo mode;
    bool draftExists = false;
    EditDraftCheck editCheck = EditDraftCheck::Current;
    std::optional<BillParty> party;
    std::string number;
    std::optional<ResumableBill> resume;
    bool mayRememberRates = false;
};

// The type and mode are captured when saving starts, so saved() words its notice for the bill that
// was saved even if the screen has changed since.
struct BillScreen::SavedBill {
    SaveResult result;
    DocType type = DocType::Sale;
    Mode mode = Mode::New;
};

// A single-shot timer that is restarted on each change, so a draft is written 200 ms after the
// last change, not once per keystroke. build() runs before load() because the loaded result is
// shown in those widgets.
BillScreen::BillScreen(const shell::ScreenContext& context, const shell::NavEntry& entry, Layout layout,
                       QWidget* parent)
    : QWidget(parent), m_ctx(context), m_entry(entry), m_layout(layout), m_gate(context.ui) {
    setObjectName("saleBill");
    m_draftTimer = new QTimer(this);
    m_draftTimer->setSingleShot(true);
    m_draftTimer->setInterval(200);
    connect(m_draftTimer, &QTimer::timeout, this, [this] { writeDraft(); });
    build();
    load();
}

// The last state is written as a draft as the screen goes, unless writeDraftOnLeaving finds a
// reason not to.
BillScreen::~BillScreen() {
    writeDraftOnLeaving();
}

// 0 stands for no signed-in user.
std::int64_t BillScreen::userId() const { return m_ctx.user ? m_ctx.user->id : 0; }

std::string BillScreen::screenId() const { return m_layout == Layout::Counter ? "sale.counter" : "sale.bill"; }

// Empty text hides the message line. Otherwise the line is shown in the bad or good tone.
void BillScreen::say(const QString& text, bool bad) {
    m_message->setText(text);
    shell::setTone(m_message, bad ? shell::Tone::Bad : shell::Tone::Good);
    m_message->setVisible(!text.isEmpty());
}

// Layout.

void BillScreen::build() {
    // Builds all widgets and connects them. Nothing is shown from the book yet; opened() and
    // changed() fill the widgets later.
    const auto& ui = m_ctx.ui;
    // On a small screen or with big text the bill scrolls as a whole rather
    // than squeezing its lines until names are cut.
    auto* page = new QVBoxLayout(this);
    shell::spaceLayout(page, 0, 0);
    auto* pageScroll = new QScrollArea(this);
    pageScroll->setObjectName("billScroll");
    pageScroll->setWidgetResizable(true);
    pageScroll->setFrameShape(QFrame::NoFrame);
    pageScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(pageScroll);
    pageScroll->setWidget(content);
    page->addWidget(pageScroll);
    // Kept in m_outer so that resizeEvent can stack the two columns on narrow windows.
    auto* outer = new QBoxLayout(QBoxLayout::LeftToRight, content);
    m_outer = outer;
    shell::spaceLayout(outer, 0, 4);

    auto* left = new QVBoxLayout;
    shell::spaceLayout(left, 0, 2);
    // The lines column gets stretch 5 against 3 for the right column.
    outer->addLayout(left, 5);

    auto* header = new QHBoxLayout;
    shell::spaceLayout(header, 0, 3);
    m_title = shell::heading({}, this, m_layout == Layout::Counter ? shell::TextRole::Display : shell::TextRole::Title,
                             "billTitle");
    header->addWidget(m_title);
    header->addStretch(1);
    m_numberLine = shell::plainLabel({}, this, "billNumber");
    shell::setTone(m_numberLine, shell::Tone::Muted);
    m_numberLine->setWordWrap(false);
    header->addWidget(m_numberLine);
    m_counterButton = new QPushButton(this);
    m_counterButton->setObjectName("counterSwitch");
    shell::setButtonKind(m_counterButton, shell::ButtonKind::Quiet);
    m_counterButton->hide();
    header->addWidget(m_counterButton);
    left->addLayout(header);
    m_types = new shell::ChipRow("billType", this);
    left->addWidget(m_types);
    // Finds the type whose code matches the chosen chip and sets it; setStateType ignores the type
    // already set.
    connect(m_types, &shell::ChipRow::chosen, this, [this] {
        for (const auto& [type, key] : kTypes)
            if (docTypeCode(type) == m_types->current()) setStateType(type);
    });
    // Switches between the counter layout and the normal one. An empty bill just opens a fresh
    // screen of the other layout with the same type. Otherwise the draft is written at once, and
    // only after that write finishes does the other layout open on the same draft key, so it reads
    // the current bill. A failed write shows the error and stays here.
    connect(m_counterButton, &QPushButton::clicked, this, [this] {
        const std::string other = m_layout == Layout::Counter ? "sale.bill" : "sale.counter";
        if (isEmpty(m_state)) {
            m_ctx.nav.replace({other, {{"fresh", true}, {"type", std::string(docTypeCode(m_state.type))}}});
            return;
        }
        m_draftTimer->stop();
        const std::string key = m_key;
        const auto record = saleDraftRecord(key, salePayloadFromJson(payloadJson()));
        const app::Clock* clock = &m_ctx.ui.clock;
        shell::Navigator* nav = &m_ctx.nav;
        m_wroteDraft = true;
        shell::onCurrentBook<void>(
            m_ctx.ui.current, this,
            [record, clock](app::db::Session& s) {
                s.transaction([&](app::db::Tx& tx) { app::sale::writeDraft(tx, record, *clock); });
            },
            [this, nav, other, key](std::future<void>& f) {
                try {
                    f.get();
                } catch (...) {
                    say(m_ctx.ui.errorText(std::current_exception()));
                    return;
                }
                nav->replace({other, {{"draftKey", key}}});
            });
    });

    // The customer: the shared party picker, a walk-in name without one.
    m_customerBox = new QWidget(this);
    m_customerBox->setObjectName("customerBox");
    auto* customer = new QVBoxLayout(m_customerBox);
    shell::spaceLayout(customer, 0, 1);
    auto* picker = new parties::PartyPicker(
        m_ctx, {.kind = app::parties::PartyKind::Customer, .create = parties::PartyPicker::Create::Offered},
        m_customerBox);
    picker->setObjectName("customerPicker");
    picker->input()->setPlaceholderText(saleText(ui, "customerPlaceholder") + "   Alt+P");
    customer->addWidget(picker);
    connect(picker, &parties::PartyPicker::partyPicked, this,
            [this](std::int64_t id, const QString& name) { partyChosen(id, name); });
    // Lets eventFilter turn Backspace on an empty picker input into clearing the chosen customer.
    picker->input()->installEventFilter(this);
    m_partyLine = shell::plainLabel({}, m_customerBox, "billParty");
    shell::setTextRole(m_partyLine, shell::TextRole::Strong);
    customer->addWidget(m_partyLine);
    m_balanceLine = shell::plainLabel({}, m_customerBox, "partyBalance");
    customer->addWidget(m_balanceLine);
    m_limitLine = shell::plainLabel({}, m_customerBox, "creditLimit");
    customer->addWidget(m_limitLine);
    m_walkInRow = new QWidget(m_customerBox);
    auto* walkIn = new QHBoxLayout(m_walkInRow);
    shell::spaceLayout(walkIn, 0, 2);
    walkIn->addWidget(shell::plainLabel(saleText(ui, "walkInCustomer"), m_walkInRow));
    m_walkIn = new QLineEdit(m_walkInRow);
    m_walkIn->setObjectName("walkInName");
    m_walkIn->setPlaceholderText(saleText(ui, "walkInPlaceholder"));
    walkIn->addWidget(m_walkIn, 1);
    customer->addWidget(m_walkInRow);
    // textEdited fires only for the user's own edits, not for setText, so changed() writing the
    // name back does not loop into here.
    connect(m_walkIn, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_state.walkInName = str(t);
        changed();
    });
    left->addWidget(m_customerBox);

    m_itemBox = new ItemBox(ui, this);
    // The item box asks through this how much of an item is already on the bill.
    m_itemBox->setOnBill([this](std::int64_t id) { return onBill(id); });
    connect(m_itemBox, &ItemBox::itemChosen, this, [this](std::int64_t id) { choose(id); });
    connect(m_itemBox, &ItemBox::codeEntered, this, [this](const QString& code) { codeEntered(code); });
    connect(m_itemBox, &ItemBox::createRequested, this, [this](const QString& name) { createItem(name); });
    left->addWidget(m_itemBox);

    m_empty = new QWidget(this);
    auto* empty = new QVBoxLayout(m_empty);
    shell::spaceLayout(empty, 4, 1);
    empty->addWidget(shell::heading(saleText(ui, "emptyBill"), m_empty, shell::TextRole::Heading, "emptyBill"));
    auto* hint = shell::plainLabel(saleText(ui, "emptyBillHint"), m_empty, "emptyBillHint");
    shell::setTone(hint, shell::Tone::Muted);
    empty->addWidget(hint);
    empty->addStretch(1);
    left->addWidget(m_empty, 1);

    m_lines = new LinesTable(ui, this);
    m_lines->setLarge(m_layout == Layout::Counter);
    connect(m_lines, &LinesTable::qtyTyped, this, &BillScreen::qtyTyped);
    connect(m_lines, &LinesTable::rateTyped, this, &BillScreen::rateTyped);
    connect(m_lines, &LinesTable::removeRequested, this, &BillScreen::removeLine);
    m_lines->setMinimumHeight(shell::space(50));
    left->addWidget(m_lines, 1);
    m_belowLines = new QVBoxLayout;
    shell::spaceLayout(m_belowLines, 0, 2);
    left->addLayout(m_belowLines);

    // The right column: totals, payment, details, the save keys.
    auto* rightBox = new QWidget(this);
    rightBox->setObjectName("billSide");
    auto* right = new QVBoxLayout(rightBox);
    shell::spaceLayout(right, 0, 3);
    m_totalsPanel = new TotalsPanel(ui, rightBox);
    right->addWidget(m_totalsPanel);
    // Panels may emit while changed() is filling them. m_applying is true then, so those echoes do
    // not change the state or schedule another draft.
    connect(m_totalsPanel, &TotalsPanel::discountChanged, this, [this](DiscountKind kind, std::int64_t value) {
        if (m_applying) return;
        m_state.discountKind = kind;
        m_state.discountValue = value;
        changed();
    });
    connect(m_totalsPanel, &TotalsPanel::couponChanged, this, [this](const QString& code) {
        if (m_applying) return;
        m_state.coupon = str(code);
        changed();
    });
    m_payment = new PaymentPanel(ui, rightBox);
    right->addWidget(m_payment);
    connect(m_payment, &PaymentPanel::paymentChanged, this,
            [this](Pay pay, SplitAmounts split, ChequeDetails cheque, std::optional<Paise> tendered) {
                if (m_applying) return;
                m_state.pay = pay;
                m_state.split = split;
                m_state.cheque = cheque;
                m_state.tendered = tendered;
                changed();
            });
    m_details = new DetailsPanel(ui, rightBox);
    m_details->hide();
    right->addWidget(m_details);
    connect(m_details, &DetailsPanel::extrasChanged, this, [this](const Extras& extras) {
        if (m_applying) return;
        m_state.extras = extras;
        changed();
    });
    connect(m_details, &DetailsPanel::closed, this, [this] {
        m_details->hide();
        m_itemBox->input()->setFocus();
    });
    m_message = shell::plainLabel({}, rightBox, "billMessage");
    m_message->hide();
    right->addWidget(m_message);
    m_saveButton = new QPushButton(saleText(ui, "saveButton") + "  Ctrl+A", rightBox);
    m_saveButton->setObjectName("saveBill");
    shell::setButtonKind(m_saveButton, shell::ButtonKind::Primary);
    right->addWidget(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(false); });
    auto* printButton = new QPushButton(saleText(ui, "savePrintButton") + "  Ctrl+P", rightBox);
    printButton->setObjectName("savePrintBill");
    right->addWidget(printButton);
    connect(printButton, &QPushButton::clicked, this, [this] { save(true); });
    auto* holdButton = new QPushButton(saleText(ui, "holdButton") + "  F11", rightBox);
    holdButton->setObjectName("holdBill");
    shell::setButtonKind(holdButton, shell::ButtonKind::Quiet);
    right->addWidget(holdButton);
    connect(holdButton, &QPushButton::clicked, this, [this] { hold(); });
    m_lastButton = new QPushButton(rightBox);
    m_lastButton->setObjectName("lastBill");
    shell::setButtonKind(m_lastButton, shell::ButtonKind::Quiet);
    m_lastButton->hide();
    right->addWidget(m_lastButton);
    // Opens the last saved bill only when one exists and the view screen is registered.
    connect(m_lastButton, &QPushButton::clicked, this, [this] {
        if (m_last && m_ctx.registry.has("sale.view")) m_ctx.nav.go({"sale.view", {{"voucherId", m_last->voucherId}}});
    });
    right->addStretch(1);
    outer->addWidget(rightBox, 3, Qt::AlignTop);

    // Keys.
    auto* keys = m_ctx.keys;
    shell::addScreenKey(keys, this, {"Ctrl+A"}, [this] { save(false); });
    shell::addScreenKey(keys, this, {"Ctrl+P"}, [this] { save(true); });
    shell::addScreenKey(keys, this, {"F11"}, [this] { hold(); });
    shell::addScreenKey(keys, this, {"F12"}, [this] { printAgain(); });
    // Ctrl+1 up to Ctrl+kMaxHeldBills switch to the held bill in that position.
    for (int n = 1; n <= kMaxHeldBills; ++n)
        shell::addScreenKey(keys, this, {QString("Ctrl+%1").arg(n)}, [this, n] { switchToHeld(n); });
    shell::addScreenKey(keys, this, {"Alt+1"}, [this] { setPay(Pay::Cash); });
    shell::addScreenKey(keys, this, {"Alt+2"}, [this] { setPay(Pay::Upi); });
    shell::addScreenKey(keys, this, {"Alt+3"}, [this] { setPay(Pay::Credit); });
    // The customer cannot change while editing or returning, so focus is not moved there.
    shell::addScreenKey(keys, this, {"Alt+P"}, [this, picker] {
        if (m_mode.mode != Mode::Edit && m_mode.mode != Mode::Return) picker->input()->setFocus();
    });
    shell::addScreenKey(keys, this, {"Alt+D"}, [this] { m_totalsPanel->focusDiscount(); });
    shell::addScreenKey(keys, this, {"Alt+M"}, [this] {
        m_details->show();
        m_details->open();
    });
    // Makes an item from the typed text, but only while the item input has focus.
    shell::addScreenKey(keys, this, {"Alt+C"}, [this] {
        if (m_itemBox->input()->hasFocus()) m_itemBox->createFromText();
    });
}

// On a narrow window (or with big text) the totals and payment go under the
// lines instead of beside them, so neither is cut.
void BillScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The columns stack top to bottom below the width given by space(225), and stand side by side
    // above it. The direction is only set when it differs.
    const auto direction = width() < shell::space(225) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_outer->direction() != direction) m_outer->setDirection(direction);
}

// Opening.

void BillScreen::load() {
    // Copies everything the book work needs (params, user, clock pointer and collation), so the
    // lambda given a Session touches no member of the screen. Its result reaches the second lambda
    // as a future.
    const auto& ui = m_ctx.ui;
    const nlohmann::json params = m_entry.params;
    const std::int64_t user = userId();
    const app::Clock* clock = &ui.clock;
    const std::string collation(app::stock::itemCollation(ui.language.get()));
    shell::onCurrentBook<Loaded>(
        ui.current, this,
        [params, user, clock, collation](app::db::Session& s) {
            Loaded l;
            const std::string today = app::today(*clock);
            // Gives false when the book has no draft under the key. Otherwise the draft's state
            // and mode replace the defaults, and the screen later knows a draft exists.
            const auto fromDraft = [&](const std::string& key) {
                const auto draft = readDraft(s, key);
                if (!draft) return false;
                const auto payload = salePayloadFromJson(draft->payload);
                l.state = payload.state;
                l.mode = payload.meta;
                l.draftExists = true;
                return true;
            };
            // An interrupted change continues only for a user who may still
            // change that bill, and only after asking when it changed since.
            const auto checkChange = [&](std::int64_t voucherId) {
                // Throws when the user may no longer change that bill. The throw ends the load,
                // and the error is shown with Save disabled.
                s.transaction([&](app::db::Tx& tx) { requireMayChange(tx, voucherId, user, std::nullopt, *clock); });
            };
            const auto opened = [&](std::optional<OpenedBill> bill) {
                if (!bill) throw app::AppError("billGone");
                l.state = std::move(bill->state);
                l.mode = std::move(bill->mode);
            };
            // The first parameter present wins, in this order: voucherId (change a bill),
            // returnOf, convertFrom, repeatOf, draftKey. With none of them a new bill starts.
            if (const auto id = intParam(params, "voucherId")) {
                checkChange(*id);
                l.key = editDraftKey(*id);
                // An interrupted change resumes from its own draft. If the saved bill is gone the
                // load fails; if it changed since the draft, opened() asks what to keep.
                if (fromDraft(l.key)) {
                    l.editCheck = checkEditDraft(s, SalePayload{l.state, Paise{0}, {}, l.mode});
                    if (l.editCheck == EditDraftCheck::BillGone) throw app::AppError("billGone");
                } else {
                    // With no draft the bill opens as it was saved.
                    opened(openEdit(s, *id, *clock));
                }
            } else if (const auto bill = intParam(params, "returnOf")) {
                l.key = newSaleDraftKey(*clock);
                opened(openReturn(s, *bill, *clock));
            } else if (const auto source = intParam(params, "convertFrom")) {
                l.key = newSaleDraftKey(*clock);
                const auto type = docTypeFromCode(textParam(params, "type")).value_or(DocType::Sale);
                opened(openConvert(s, *source, type, *clock));
            } else if (const auto repeat = intParam(params, "repeatOf")) {
                l.key = newSaleDraftKey(*clock);
                opened(openRepeat(s, *repeat, *clock));
            } else if (const auto key = textParam(params, "draftKey"); !key.empty()) {
                l.key = key;
                // A draft key with no draft behind it opens an empty bill for today under that
                // key.
                if (!fromDraft(key)) l.state.date = today;
                if (l.state.editingId) {
                    checkChange(*l.state.editingId);
                    l.editCheck = checkEditDraft(s, SalePayload{l.state, Paise{0}, {}, l.mode});
                    if (l.editCheck == EditDraftCheck::BillGone) throw app::AppError("billGone");
                }
            } else {
                l.key = newSaleDraftKey(*clock);
                l.state.type = docTypeFromCode(textParam(params, "type")).value_or(DocType::Sale);
                l.state.date = today;
                l.state.cheque.date = today;
                // The "fresh" parameter means the screen was just started anew, so no unfinished
                // bill is offered. A failed lookup is swallowed.
                if (!params.contains("fresh")) {
                    try {
                        l.resume = findBillToResume(s);
                    } catch (...) {
                        // Not being offered an old bill must never stop a new one.
                    }
                }
            }
            // A draft or opened bill without a date gets today's date.
            if (l.state.date.empty()) l.state.date = today;
            l.shop = loadShopInfo(s);
            l.settings = loadBillSettings(s);
            l.fields = loadCustomBillFields(s);
            l.items = loadBillingItems(s, today);
            l.index = app::search::SearchIndex(billingSearchDocuments(l.items), clock->now(), collation);
            // Only offers active on the bill's date are kept, so a bill dated another day uses
            // that day's offers.
            for (auto& o : app::stock::listOffers(s))
                if (app::stock::offerActive(o, l.state.date)) l.offers.push_back(std::move(o));
            // The bill's own id is passed only when changing a bill.
            if (l.state.partyId)
                l.party = loadBillParty(s, *l.state.partyId,
                                        l.mode.mode == Mode::Edit ? l.state.editingId : std::nullopt);
            // A changed bill keeps its own number. Any other bill shows the next number previewed
            // for its type and date.
            l.number = l.mode.mode == Mode::Edit ? l.mode.originNumber
                                                  : app::company::previewNumber(s, docTypeCode(l.state.type), l.state.date);
            l.mayRememberRates = app::stock::mayRememberRates(s, user);
            return l;
        },
        [this](std::future<Loaded>& result) {
            try {
                opened(result.get());
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                m_saveButton->setEnabled(false);
            }
        });
}

void BillScreen::opened(Loaded l) {
    m_shop = std::move(l.shop);
    m_settings = std::move(l.settings);
    m_fields = std::move(l.fields);
    m_items = std::move(l.items);
    m_offers = std::move(l.offers);
    m_party = std::move(l.party);
    m_number = std::move(l.number);
    m_key = std::move(l.key);
    m_state = std::move(l.state);
    m_mode = std::move(l.mode);
    // A draft already in the book must be deleted if the bill is emptied, which writeDraft does
    // only when this flag is set.
    m_wroteDraft = l.draftExists;
    m_mayRememberRates = l.mayRememberRates;
    // The item box keeps a pointer to m_items. Whenever m_items is replaced, setItems is called
    // again with a new index.
    m_itemBox->setItems(&m_items, std::move(l.index));
    // Set before changed(false), which neither needs nor schedules a draft.
    m_loaded = true;

    const auto& ui = m_ctx.ui;
    const bool special = m_mode.mode != Mode::New;
    const auto counter = m_settings.switches.find("billing_counter");
    // A missing counter switch counts as on.
    const bool counterOn = counter == m_settings.switches.end() || counter->second;
    m_counterButton->setText(saleText(ui, m_layout == Layout::Counter ? "normalLayout" : "counterLayout"));
    m_counterButton->setVisible(counterOn && m_mode.mode != Mode::Edit);
    m_types->setVisible(!special);
    m_title->setVisible(special || m_layout == Layout::Counter);
    m_itemBox->setVisible(m_mode.mode != Mode::Return);
    m_customerBox->setEnabled(m_mode.mode != Mode::Edit && m_mode.mode != Mode::Return);
    changed(false);
    // A party id without loaded party details, as from a draft, still gets its name line; the
    // balance stays hidden until details arrive.
    if (m_state.partyId && !m_party) refreshCustomer();

    if (const auto undone = textParam(m_entry.params, "undone"); !undone.empty())
        say(saleText(ui, "undoneBackOnScreen", {{"number", undone}}), false);
    // A return starts on the first line's quantity, since its lines already come from the bill
    // being returned.
    if (m_mode.mode == Mode::Return && !m_state.lines.empty()) {
        if (auto* first = m_lines->qtyInput(0)) first->setFocus();
    } else {
        m_itemBox->input()->setFocus();
    }

    // Deferred with a zero timer so the question comes after opened() has finished. Keeping one's
    // changes lets the save overwrite the saved bill. Starting from the saved bill stops all draft
    // writes, deletes this draft and reopens the bill by its id; a failed delete still reopens.
    if (l.editCheck == EditDraftCheck::BillChanged) {
        QTimer::singleShot(0, this, [this] {
            const auto& texts = m_ctx.ui;
            if (shell::confirm(this, saleText(texts, "changedMeanwhileTitle"), saleText(texts, "changedMeanwhileBody"),
                               saleText(texts, "keepMyChanges"), saleText(texts, "startFromSaved"), "changedMeanwhile")) {
                m_overwriteChange = true;
                return;
            }
            const std::string key = m_key;
            shell::Navigator* nav = &m_ctx.nav;
            const shell::NavEntry again{screenId(), {{"voucherId", *m_state.editingId}}};
            m_loaded = false;  // nothing of this draft is written back
            shell::onCurrentBook<void>(
                m_ctx.ui.current, this, [key](app::db::Session& s) { deleteDraft(s, key); },
                [nav, again](std::future<void>& f) {
                    try {
                        f.get();
                    } catch (...) {
                    }
                    nav->replace(again);
                });
        });
    }
    // Also deferred. Continuing adopts the old bill's key, state and mode; the flag is set because
    // its draft exists, and the party details are read again through partyChosen. Declining hands
    // the old key to startNewInstead.
    if (l.resume) {
        const auto resume = *l.resume;
        QTimer::singleShot(0, this, [this, resume] {
            if (askToResume(this, m_ctx.ui, resume.payload) == ResumeAnswer::Continue) {
                m_key = resume.key;
                m_state = resume.payload.state;
                m_mode = resume.payload.meta;
                m_wroteDraft = true;
                m_party.reset();
                changed(false);
                if (m_state.partyId) partyChosen(m_state.partyId, QString::fromStdString(m_state.partyName));
                m_itemBox->input()->setFocus();
            } else {
                startNewInstead(this, m_ctx, resume.key);
            }
        });
    }
    emit itemsLoaded();
}

// What the state shows.

void BillScreen::recompute() {
    // Pricing depends on the mode, the inclusive and round-off settings, and the shop's and
    // party's state codes, with an empty code when no party is loaded.
    const auto pricing = pricingFor(m_mode, m_settings.priceInclusive, m_settings.roundOff, m_shop.stateCode,
                                    m_party ? m_party->stateCode : std::string());
    const auto eligible = offerLines(m_state, m_items, m_mode.mode);
    m_carried.clear();
    // Offers are evaluated only when there are eligible lines and active offers; otherwise none
    // are carried.
    if (!eligible.empty() && !m_offers.empty()) {
        std::vector<app::stock::OfferLine> lines;
        for (const auto& l : eligible) lines.push_back({l.itemId, l.categoryId, l.qty, l.amount});
        std::vector<BillOffer> results;
        for (const auto& r : app::stock::evaluateOffers(lines, m_offers, m_state.date, m_state.coupon)) {
            BillOffer b{.offerId = r.offerId, .name = r.name, .discount = r.discount, .freeItemId = r.freeItemId,
                        .freeQty = r.freeQty};
            // Copies the item and category the matching offer applies to. With duplicate ids, the
            // last match wins.
            for (const auto& o : m_offers)
                if (o.id == r.offerId) {
                    b.itemId = o.itemId;
                    b.categoryId = o.categoryId;
                }
            results.push_back(b);
        }
        m_carried = carryOffers(results, eligible);
    }
    // The totals include the offers that were carried.
    m_totals = computeTotals(m_state, pricing, m_carried);
}

// The one path by which state reaches the widgets. Pass false when nothing new should be written,
// as on opening or when a typed value is refused and the old one is redrawn.
void BillScreen::changed(bool writeDraft) {
    recompute();
    m_applying = true;
    const bool returnMode = m_mode.mode == Mode::Return;
    m_lines->setLines(m_state.lines, m_totals.showGstColumn, returnMode);
    m_lines->setVisible(!m_state.lines.empty());
    m_empty->setVisible(m_state.lines.empty());
    m_itemBox->setShowStock(showsStock(m_state.type));

    std::vector<FreeGoods> free;
    for (const auto& c : m_carried) {
        // A free item is listed only with a positive quantity and only when the item is still in
        // the list.
        if (!c.offer.freeItemId || c.offer.freeQty.count() <= 0) continue;
        const auto* item = findItem(m_items, *c.offer.freeItemId);
        if (!item) continue;
        const auto names = stock::shownNames(m_ctx.ui, item->name, item->nameLocal);
        free.push_back({c.offer.name, str(names.main), item->unit, item->unitDecimals, c.offer.freeQty});
    }
    const auto pricing = pricingFor(m_mode, m_settings.priceInclusive, m_settings.roundOff, m_shop.stateCode,
                                    m_party ? m_party->stateCode : std::string());
    m_totalsPanel->setTotals(m_totals, m_state.type, pricing.priceInclusive, free);
    m_totalsPanel->setDiscount(m_state.discountKind, m_state.discountValue);
    // The coupon box is offered only when some active offer has a code, and never while changing
    // or returning.
    const bool couponOffered = std::any_of(m_offers.begin(), m_offers.end(),
                                           [](const app::stock::Offer& o) { return !o.couponCode.empty(); }) &&
                               m_mode.mode != Mode::Edit && m_mode.mode != Mode::Return;
    m_totalsPanel->setCoupon(couponOffered, m_state.coupon);
    m_payment->setBill(m_state, m_totals.total, m_state.partyId.has_value(),
                       QString::fromStdString(m_state.partyName));
    m_details->setFields(m_fields, m_settings.switches, m_state.type);
    m_details->setExtras(m_state.extras);
    // The walk-in name is not rewritten while the cashier is typing it, so the cursor and typed
    // text stay put.
    if (!m_walkIn->hasFocus()) m_walkIn->setText(QString::fromStdString(m_state.walkInName));
    m_applying = false;
    refreshHeader();
    refreshCustomer();
    if (writeDraft) scheduleDraft();
}

void BillScreen::refreshHeader() {
    const auto& ui = m_ctx.ui;
    const std::string number = m_number;
    switch (m_mode.mode) {
    case Mode::Edit: m_title->setText(saleText(ui, "changingBill", {{"number", m_mode.originNumber}})); break;
    case Mode::Return: m_title->setText(saleText(ui, "returnAgainst", {{"number", m_mode.originNumber}})); break;
    case Mode::Convert: {
        // A converted document whose origin type is unreadable is named as a quotation.
        const auto type = docTypeFromCode(m_mode.originType).value_or(DocType::Quotation);
        m_title->setText(saleText(ui, "fromDocument",
                                  {{"kind", str(saleText(ui, kindKey(type)))}, {"number", m_mode.originNumber}}));
        break;
    }
    case Mode::Repeat: m_title->setText(saleText(ui, "repeatOf", {{"number", m_mode.originNumber}})); break;
    case Mode::New: m_title->setText(saleText(ui, kindKey(m_state.type))); break;
    }
    std::vector<std::pair<std::string, QString>> chips;
    for (const auto& [type, key] : kTypes) chips.emplace_back(std::string(docTypeCode(type)), saleText(ui, key));
    m_types->setChips(chips, std::string(docTypeCode(m_state.type)));
    m_numberLine->setText(
        saleText(ui, "numberAndDate", {{"number", number}, {"date", str(stock::dayText(ui, m_state.date))}}));
    if (m_last)
        m_lastButton->setText(saleText(ui, "lastBill", {{"number", m_last->number},
                                                         {"amount", str(money(m_last->total))}}) +
                              "   " + saleText(ui, "printAgain") + "  F12");
    m_lastButton->setVisible(m_last.has_value());
}

// Shows the chosen party's name, balance and credit-limit line, or the walk-in row when there is
// no party. Balance and limit need the loaded party details.
void BillScreen::refreshCustomer() {
    const auto& ui = m_ctx.ui;
    const bool hasParty = m_state.partyId.has_value();
    m_walkInRow->setVisible(!hasParty);
    m_partyLine->setVisible(hasParty);
    m_partyLine->setText(QString::fromStdString(m_state.partyName));
    m_balanceLine->setVisible(hasParty && m_party);
    m_limitLine->hide();
    if (!hasParty || !m_party) return;
    const Paise balance = m_party->balance;
    // A customer who paid ahead is told so in words, not by a minus sign.
    m_balanceLine->setText(balance.count() == 0 ? saleText(ui, "nothingDue")
                           : balance.count() > 0
                               ? saleText(ui, "previousBalance", {{"amount", str(money(balance))}})
                               : saleText(ui, "paidAhead", {{"amount", str(money(Paise{-balance.count()}))}}));
    shell::setTone(m_balanceLine, balance.count() < 0 ? shell::Tone::Good : shell::Tone::Normal);
    // creditLimit gets the unpaid part of this bill. Its result says either how far the limit is
    // crossed or what the balance will be after the bill.
    const auto limit = creditLimit(m_state.type, m_party->creditLimit, m_party->balance,
                                   unpaidPart(m_state, m_totals.total));
    if (limit) {
        m_limitLine->setText(limit->crossed
                                 ? saleText(ui, "limitCrossed", {{"limit", str(wholeRupees(limit->limit))},
                                                                 {"over", str(wholeRupees(limit->over))}})
                                 : saleText(ui, "limitAfter", {{"limit", str(wholeRupees(limit->limit))},
                                                               {"after", str(wholeRupees(limit->after))}}));
        shell::setTone(m_limitLine, limit->crossed ? shell::Tone::Bad : shell::Tone::Warning);
        m_limitLine->show();
    } else if (m_party->priceListId) {
        m_limitLine->setText(saleText(ui, "ownRateList"));
        shell::setTone(m_limitLine, shell::Tone::Muted);
        m_limitLine->show();
    }
}

// A return for a party goes to udhaar. Leaving the return type with udhaar but no party falls back
// to cash, since a walk-in cannot take udhaar.
void BillScreen::setStateType(DocType type) {
    if (type == m_state.type) return;
    if (type == DocType::CreditNote && m_state.partyId) m_state.pay = Pay::Credit;
    if (type != DocType::CreditNote && m_state.pay == Pay::Credit && !m_state.partyId) m_state.pay = Pay::Cash;
    m_state.type = type;
    changed();
    // The previewed number depends on the type, so it is read again after every switch.
    readNumber();
}

void BillScreen::readNumber() {
    const std::string code(docTypeCode(m_state.type)), date = m_state.date;
    shell::onCurrentBook<std::string>(
        m_ctx.ui.current, this,
        [code, date](app::db::Session& s) { return app::company::previewNumber(s, code, date); },
        [this, code](std::future<std::string>& f) {
            // The result is dropped when the type has changed since the read started, or when a
            // bill is being changed and keeps its own number. A failed read clears the number.
            if (code != docTypeCode(m_state.type) || m_mode.mode == Mode::Edit) return;  // a later switch is reading
            try {
                m_number = f.get();
            } catch (...) {
                m_number.clear();
            }
            refreshHeader();
        });
}

// Items.

MilliQty BillScreen::onBill(std::int64_t itemId) const {
    // Sums every line of the item, whatever its batch, in milli-units.
    MilliQty sum{0};
    for (const auto& l : m_state.lines)
        if (l.itemId == itemId) sum = sum + l.qty;
    return sum;
}

void BillScreen::choose(std::int64_t itemId) {
    const auto* found = findItem(m_items, itemId);
    if (!found) return;
    const BillingItem item = *found;
    // Batch-tracked items first fetch their batches for the picker. Others go straight on with no
    // batch and ask for a quantity.
    if (!item.trackBatches) {
        chooseBatchAndSerials(item, std::nullopt, true);
        return;
    }
    shell::onCurrentBook<std::vector<app::stock::SaleBatch>>(
        m_ctx.ui.current, this, [id = item.id](app::db::Session& s) { return app::stock::saleBatches(s, id); },
        [this, item](std::future<std::vector<app::stock::SaleBatch>>& f) {
            std::vector<app::stock::SaleBatch> batches;
            try {
                batches = f.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            auto* picker = new BatchPicker(m_ctx.ui, item, batches, m_state.date, this);
            connect(picker, &BatchPicker::batchChosen, this, [this, item](std::optional<app::stock::SaleBatch> b) {
                chooseBatchAndSerials(item, b, true);
            });
            // Cancelling the picker adds nothing and puts focus back in the item box.
            connect(picker, &QDialog::rejected, this, [this] { m_itemBox->input()->setFocus(); });
            picker->open();
        });
}

void BillScreen::chooseBatchAndSerials(const BillingItem& item, std::optional<app::stock::SaleBatch> batch,
                                       bool askQty) {
    // Without serials the quantity is either asked or is one unit, 1000 milli-units.
    if (!item.trackSerials) {
        if (askQty)
            askQuantity(item, batch);
        else
            addItem(item, MilliQty{1000}, batch);
        return;
    }
    shell::onCurrentBook<std::vector<app::stock::Serial>>(
        m_ctx.ui.current, this, [id = item.id](app::db::Session& s) { return app::stock::inStockSerials(s, id); },
        [this, item, batch](std::future<std::vector<app::stock::Serial>>& f) {
            std::vector<std::string> free;
            try {
                // Serials already on other lines are left out, so one serial never goes out twice
                // on a bill.
                std::set<std::string> taken;
                for (const auto& l : m_state.lines) taken.insert(l.serials.begin(), l.serials.end());
                for (const auto& s : f.get())
                    if (!taken.contains(s.serial)) free.push_back(s.serial);
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            auto* picker = new SerialPicker(m_ctx.ui, item, free, this);
            connect(picker, &SerialPicker::serialsChosen, this, [this, item, batch](std::vector<std::string> serials) {
                // Each serial is one unit, so 3 serials give 3000 milli-units.
                const MilliQty qty{static_cast<std::int64_t>(serials.size()) * 1000};
                addItem(item, qty, batch, std::move(serials));
            });
            connect(picker, &QDialog::rejected, this, [this] { m_itemBox->input()->setFocus(); });
            picker->open();
        });
}

void BillScreen::askQuantity(const BillingItem& item, std::optional<app::stock::SaleBatch> batch) {
    // What is left is the batch's stock, or the item's stock, minus what the bill already has of
    // it. For example 10000 in stock with 4000 on the bill leaves 6000.
    const MilliQty available = batch ? batch->stock : item.stock;
    MilliQty taken{0};
    for (const auto& l : m_state.lines)
        if (l.itemId == item.id && (!batch || l.batchId == batch->id)) taken = taken + l.qty;
    BillingItem shown = item;
    // The dialog shows the party's list rate when the party has one for this item.
    if (m_party)
        if (const auto it = m_party->listRates.find(item.id); it != m_party->listRates.end()) shown.saleRate = it->second;
    auto* dialog = new QuantityDialog(m_ctx.ui, shown, available - taken, showsStock(m_state.type), this);
    connect(dialog, &QuantityDialog::quantityChosen, this,
            [this, item, batch](MilliQty qty) { addItem(item, qty, batch); });
    // `finished` fires on accept and on cancel, so focus always goes back to the item box.
    connect(dialog, &QDialog::finished, this, [this] { m_itemBox->input()->setFocus(); });
    dialog->open();
    dialog->input()->setFocus();
}

// A scanned or typed code adds one unit at once, except that batch-tracked items go through the
// batch picker, which then asks the quantity.
void BillScreen::codeEntered(const QString& code) {
    const auto* found = findByCode(m_items, str(code));
    if (!found) {
        say(saleText(m_ctx.ui, "noItemWithCode", {{"code", str(code)}}));
        return;
    }
    // Clears an earlier "no item with that code" message.
    say({});
    const BillingItem item = *found;
    if (item.trackBatches) {
        choose(item.id);
        return;
    }
    chooseBatchAndSerials(item, std::nullopt, false);
}

void BillScreen::createItem(const QString& name) {
    const std::int64_t user = userId();
    const app::Clock* clock = &m_ctx.ui.clock;
    const std::string today = m_state.date;
    struct Created {
        std::int64_t id = 0;
        std::vector<BillingItem> items;
    };
    // Creates the item with only its name inside a transaction, then reads the whole billing list
    // again so the new item is in it with its id.
    shell::onCurrentBook<Created>(
        m_ctx.ui.current, this,
        [n = str(name), user, clock, today](app::db::Session& s) {
            Created c;
            app::stock::QuickItem item;
            item.name = n;
            c.id = s.transaction([&](app::db::Tx& tx) { return app::stock::quickCreateItem(tx, item, user, *clock); });
            c.items = loadBillingItems(s, app::today(*clock));
            return c;
        },
        [this](std::future<Created>& f) {
            Created c;
            try {
                c = f.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            m_items = std::move(c.items);
            // m_items has been replaced, so the item box gets the new list and a fresh search
            // index.
            m_itemBox->setItems(&m_items, app::search::SearchIndex(billingSearchDocuments(m_items), m_ctx.ui.clock.now(),
                                                                   app::stock::itemCollation(m_ctx.ui.language.get())));
            emit itemsLoaded();
            // The new item is billed at once through the quantity dialog.
            if (const auto* item = findItem(m_items, c.id)) askQuantity(*item, std::nullopt);
        });
}

// Reads the billing items again with a new search index, as after a save or a remembered rate.
void BillScreen::reloadItems() {
    const app::Clock* clock = &m_ctx.ui.clock;
    const std::string collation(app::stock::itemCollation(m_ctx.ui.language.get()));
    struct Fresh {
        std::vector<BillingItem> items;
        app::search::SearchIndex index;
    };
    shell::onCurrentBook<Fresh>(
        m_ctx.ui.current, this,
        [clock, collation](app::db::Session& s) {
            Fresh f;
            f.items = loadBillingItems(s, app::today(*clock));
            f.index = app::search::SearchIndex(billingSearchDocuments(f.items), clock->now(), collation);
            return f;
        },
        [this](std::future<Fresh>& f) {
            try {
                auto fresh = f.get();
                m_items = std::move(fresh.items);
                m_itemBox->setItems(&m_items, std::move(fresh.index));
                emit itemsLoaded();
            } catch (...) {
                // The old list still bills; the next opening reads afresh.
            }
        });
}

void BillScreen::addItem(const BillingItem& item, MilliQty qty, std::optional<app::stock::SaleBatch> batch,
                         std::vector<std::string> serials) {
    const auto& ui = m_ctx.ui;
    const auto names = stock::shownNames(ui, item.name, item.nameLocal);
    // A stock problem stops the line when negative stock is not allowed. Otherwise the cashier is
    // asked: zero stock and short stock get different questions, and the short one names what is
    // left.
    const auto check = checkStock(m_state, item, qty, batch ? &*batch : nullptr);
    if (check.problem != StockProblem::None) {
        if (!m_settings.allowNegativeStock) {
            say(saleText(ui, "outOfStockRefused", {{"item", str(names.main)}}));
            return;
        }
        const bool zero = check.problem == StockProblem::Zero;
        const QString title =
            zero ? saleText(ui, "zeroStockTitle", {{"item", str(names.main)}})
                 : saleText(ui, "shortStockTitle", {{"item", str(names.main)},
                                                    {"qty", str(app::units::formatQuantity(check.left, item.unitDecimals)
                                                                    .c_str())},
                                                    {"unit", str(unitName(ui, item.unit))}});
        if (!askSellAnyway(this, ui, title, saleText(ui, zero ? "zeroStockBody" : "shortStockBody"))) {
            m_itemBox->input()->setFocus();
            return;
        }
    }
    app::stock::ItemRates listRates;
    if (m_party) listRates = m_party->listRates;
    // The line takes the party's list rates and a key made from the current milliseconds.
    auto line = lineFromItem(item, qty, listRates, newLineKey(nowMs(ui.clock)), batch ? &*batch : nullptr,
                             std::move(serials));
    // `at.position` is where the line ended up in the list, and that row is the one flashed.
    const auto at = addLine(m_state.lines, std::move(line));
    say({});
    changed();
    m_lines->flash(static_cast<int>(at.position));
    m_itemBox->input()->setFocus();
}

// Adds one unit of an item without a quantity question, except that batch-tracked items still go
// through the batch picker.
void BillScreen::addOne(std::int64_t itemId) {
    const auto* found = findItem(m_items, itemId);
    if (!found) return;
    const BillingItem item = *found;
    if (item.trackBatches) {
        choose(itemId);
        return;
    }
    chooseBatchAndSerials(item, std::nullopt, false);
}

// Lines.

void BillScreen::qtyTyped(int position, const QString& text, bool entered) {
    // A position out of range, for example from a table that was filled before lines were removed,
    // is ignored.
    if (position < 0 || static_cast<std::size_t>(position) >= m_state.lines.size()) return;
    auto& line = m_state.lines[static_cast<std::size_t>(position)];
    // Enter sends the cashier back to the item box.
    if (entered) m_itemBox->input()->setFocus();
    if (const auto qty = parseQuantity(str(text), line.unitDecimals)) {
        // capToReturnable limits the quantity by the line's maxQty.
        line.qty = capToReturnable(*qty, line.maxQty);
        changed();
    } else {
        // Text that does not read as a quantity is dropped, and redrawing shows the old value
        // again.
        changed(false);  // the old quantity goes back
    }
}

void BillScreen::rateTyped(int position, const QString& text, bool entered) {
    if (position < 0 || static_cast<std::size_t>(position) >= m_state.lines.size()) return;
    if (entered) m_itemBox->input()->setFocus();
    auto& line = m_state.lines[static_cast<std::size_t>(position)];
    const auto rate = app::units::parseAmount(str(text).c_str());
    // A rate that does not read or is negative is refused, and so is any rate change on a return.
    if (!rate || rate->count() < 0 || m_mode.mode == Mode::Return) {
        changed(false);
        return;
    }
    line.rate = *rate;
    // Copied before changed(), so the questions below read the line as typed.
    const SaleLine asked = line;
    changed();
    // Asks about remembering only for item lines whose positive rate differs from the base rate,
    // and only once per line key and rate, so typing the same rate again asks nothing.
    if (!asked.itemId || asked.rate.count() <= 0 || asked.rate == asked.baseRate) return;
    if (!m_askedRates.insert({asked.key, asked.rate.count()}).second) return;
    const auto& ui = m_ctx.ui;
    const auto names = stock::shownNames(ui, asked.name, asked.nameLocal);
    const QString title = saleText(ui, "newRateTitle", {{"item", str(names.main)}, {"rate", str(money(asked.rate))}});
    const bool ownList = m_party && m_party->priceListId;
    const QString body = ownList ? saleText(ui, "newRateBodyParty", {{"old", str(money(asked.baseRate))},
                                                                     {"party", m_state.partyName}})
                                 : saleText(ui, "newRateBody", {{"old", str(money(asked.baseRate))}});
    const std::int64_t itemId = *asked.itemId;
    const Paise newRate = asked.rate;
    // A user who may remember rates is asked once; only "save for next time" stores the rate.
    if (m_mayRememberRates) {
        if (askNewRate(this, ui, title, body) == RateAnswer::SaveForNextTime) rememberRate(itemId, newRate, std::nullopt);
        return;
    }
    // Changing what everyone pays is the owner's: a cashier may still keep it
    // for this bill, or have the owner allow it with the PIN.
    if (!shell::confirm(this, title, body, saleText(ui, "saveWithOwnerPin"), saleText(ui, "onlyThisBill"), "newRate"))
        return;
    // The gate checks the stock.edit permission, possibly through the owner PIN, and passes any
    // PIN on to the save.
    m_gate.ask(m_ctx.user, "stock.edit", this,
               [this, itemId, newRate](bool allowed, std::optional<std::string> pin) {
                   if (allowed) rememberRate(itemId, newRate, std::move(pin));
               });
}

void BillScreen::rememberRate(std::int64_t itemId, Paise rate, std::optional<std::string> ownerPin) {
    const std::int64_t user = userId();
    const app::Clock* clock = &m_ctx.ui.clock;
    // A party with its own price list gets the rate on that list. Otherwise no list id is given.
    const auto listId = m_party ? m_party->priceListId : std::nullopt;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [itemId, rate, listId, user, clock, ownerPin](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) {
                const std::optional<std::string_view> pin =
                    ownerPin ? std::optional<std::string_view>(*ownerPin) : std::nullopt;
                app::stock::rememberRate(tx, itemId, rate, listId, user, pin, *clock);
            });
        },
        [this, itemId, rate, listId](std::future<void>& f) {
            try {
                f.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            std::string name;
            // Lines of this item at this rate take it as their base rate, so they no longer count
            // as changed and are not asked about again.
            for (auto& l : m_state.lines)
                if (l.itemId == itemId && l.rate == rate) {
                    l.baseRate = rate;
                    name = str(stock::shownNames(m_ctx.ui, l.name, l.nameLocal).main);
                }
            // Only a party's own list is updated in memory, matching where the rate was stored.
            if (m_party && listId) m_party->listRates[itemId] = rate;
            say(saleText(m_ctx.ui, "newRateSaved", {{"item", name}}), false);
            changed();
            reloadItems();
        });
}

void BillScreen::removeLine(int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= m_state.lines.size()) return;
    const auto index = static_cast<std::size_t>(position);
    // Copied before erasing so the undo notice can put it back.
    const SaleLine removed = m_state.lines[index];
    m_state.lines.erase(m_state.lines.begin() + static_cast<std::ptrdiff_t>(index));
    changed();
    m_itemBox->input()->setFocus();
    if (!m_ctx.undo) return;
    const auto names = stock::shownNames(m_ctx.ui, removed.name, removed.nameLocal);
    QPointer<BillScreen> self(this);
    m_ctx.undo->showNoticeAsync(saleText(m_ctx.ui, "lineRemoved", {{"item", str(names.main)}}), {},
                                [self, removed, index](shell::UndoToast::Done done) {
                                    if (self) {
                                        auto& lines = self->m_state.lines;
                                        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(
                                                                         std::min(index, lines.size())),
                                                     removed);
                                        self->changed();
                                    }
                                    done(nullptr);
                                });
}

// Customer.

bool BillScreen::eventFilter(QObject* watched, QEvent* event) {
    // Backspace in an empty customer input, with a customer chosen, clears the customer and the
    // key is swallowed. Every other event goes on as usual.
    auto* picker = m_customerBox ? m_customerBox->findChild<parties::PartyPicker*>("customerPicker") : nullptr;
    if (picker && watched == picker->input() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace && picker->input()->text().isEmpty() &&
        m_state.partyId) {
        partyChosen(std::nullopt, {});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BillScreen::partyChosen(std::optional<std::int64_t> partyId, const QString& name) {
    auto* picker = m_customerBox->findChild<parties::PartyPicker*>("customerPicker");
    m_state.partyId = partyId;
    m_state.partyName = partyId ? str(name) : std::string();
    // Clearing the customer drops udhaar back to cash, since a walk-in cannot take udhaar. The
    // lines are rated again without any list rates.
    if (!partyId) {
        if (picker) picker->clearChoice();
        if (m_state.pay == Pay::Credit) m_state.pay = Pay::Cash;
        m_party.reset();
        reRate(m_state.lines, {}, m_items, m_mode.mode);
        changed();
        return;
    }
    // A return for a party goes into the party's udhaar.
    if (m_state.type == DocType::CreditNote) m_state.pay = Pay::Credit;
    changed();
    m_itemBox->input()->setFocus();
    // The bill's own id is passed only when changing a bill.
    const auto own = m_mode.mode == Mode::Edit ? m_state.editingId : std::nullopt;
    shell::onCurrentBook<std::optional<BillParty>>(
        m_ctx.ui.current, this, [id = *partyId, own](app::db::Session& s) { return loadBillParty(s, id, own); },
        [this, id = *partyId](std::future<std::optional<BillParty>>& f) {
            std::optional<BillParty> party;
            try {
                party = f.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            // The answer is dropped when the party was changed or cleared while it was being read.
            if (m_state.partyId != id) return;  // another customer was picked meanwhile
            m_party = std::move(party);
            reRate(m_state.lines, m_party ? m_party->listRates : app::stock::ItemRates{}, m_items,
                   m_mode.mode);
            changed();
        });
}

// Payment and saving.

void BillScreen::setPay(Pay pay) {
    // Does nothing before the bill is loaded or for types that take no money. The panel then
    // reports the change back through paymentChanged.
    if (!m_loaded || !takesMoney(m_state.type)) return;
    if (pay == Pay::Cash) m_payment->payCash();
    if (pay == Pay::Upi) m_payment->payUpi();
    if (pay == Pay::Credit) m_payment->payUdhaar();
}

void BillScreen::save(bool print) {
    // m_saving blocks a second save, as well as holding, switching and draft writes, until the
    // first save's result arrives.
    if (!m_loaded || m_saving) return;
    const auto& ui = m_ctx.ui;
    // A payment problem is shown, and save stops. For a walk-in asking for udhaar, focus moves to
    // the customer input.
    if (const auto problem = validatePayment(m_state, m_totals.total)) {
        say(problemText(ui, *problem));
        if (*problem == "walkin-udhaar") {
            if (auto* picker = m_customerBox->findChild<parties::PartyPicker*>("customerPicker"))
                picker->input()->setFocus();
        }
        return;
    }
    if (m_party) {
        const auto limit = creditLimit(m_state.type, m_party->creditLimit, m_party->balance,
                                       unpaidPart(m_state, m_totals.total));
        // Crossing the party's credit limit needs the cashier's yes.
        if (limit && limit->crossed &&
            !askCreditLimit(this, ui, QString::fromStdString(m_state.partyName), wholeRupees(limit->limit),
                            wholeRupees(limit->after)))
            return;
    }
    const auto pricing = pricingFor(m_mode, m_settings.priceInclusive, m_settings.roundOff, m_shop.stateCode,
                                    m_party ? m_party->stateCode : std::string());
    SaveRequest request;
    request.input = voucherInput(m_state, m_totals, pricing, m_settings.walkInName);
    carryFreeGoods(request.input, m_carried, m_items);
    request.state = m_state;
    request.mode = m_mode;
    request.draftKey = m_key;
    // Overwrites a bill changed meanwhile only if the cashier chose to keep their changes;
    // otherwise the save refuses.
    request.ifChangedSince = m_overwriteChange ? IfChangedSince::Overwrite : IfChangedSince::Refuse;

    m_saving = true;
    m_draftTimer->stop();  // a draft still waiting would only be deleted again
    m_saveButton->setEnabled(false);
    say({});
    const std::int64_t user = userId();
    const app::Clock* clock = &ui.clock;
    const SavedBill base{{}, m_state.type, m_mode.mode};
    shell::onCurrentBook<SaveResult>(
        ui.current, this,
        [request, user, clock](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) { return saveSale(tx, request, user, *clock); });
        },
        [this, base, print](std::future<SaveResult>& f) {
            m_saving = false;
            m_saveButton->setEnabled(true);
            SavedBill done = base;
            try {
                done.result = f.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                // The draft timer was stopped when saving began, so after a failed save the draft
                // is scheduled again.
                scheduleDraft();
                return;
            }
            saved(done, print);
        });
}

void BillScreen::saved(const SavedBill& done, bool print) {
    const auto& ui = m_ctx.ui;
    if (print) printSaved(done.result.voucherId);
    const auto& result = done.result;
    // Marks the key saved, so neither the timer nor leaving the screen writes this bill back as a
    // draft.
    savedKeys().insert(m_key);
    const std::int64_t user = userId();
    const app::Clock* clock = &ui.clock;
    auto* toast = m_ctx.undo;
    // A changed bill's notice lists what changed, with an undo that runs in a transaction.
    if (done.mode == Mode::Edit) {
        if (toast)
            toast->showNotice(saleText(ui, "billChanged", {{"number", result.number}}), changeTexts(ui, result.changes),
                              [undo = result.undo, user, clock](app::db::Session& s) {
                                  s.transaction([&](app::db::Tx& tx) { undoSaleSave(tx, undo, user, std::nullopt, *clock); });
                              });
    } else if (toast) {
        QString message;
        if (done.type == DocType::Sale)
            message = saleText(ui, "billSaved", {{"number", result.number}});
        else if (done.type == DocType::CreditNote)
            message = saleText(ui, "returnSaved", {{"number", result.number}});
        else
            message = saleText(ui, "documentSaved",
                               {{"kind", str(saleText(ui, kindKey(done.type)))}, {"number", result.number}});
        auto* current = &ui.current;
        shell::Navigator* nav = &m_ctx.nav;
        const std::string screen = screenId(), number = result.number;
        // Undoing a new document runs as an async call. When the undo gives back a draft key, the
        // screen opens on that draft with the undone number, and opened() then says so.
        toast->showNoticeAsync(
            message, {}, [toast, current, nav, undo = result.undo, user, clock, screen, number](shell::UndoToast::Done finish) {
                shell::onCurrentBook<UndoneSave>(
                    *current, toast,
                    [undo, user, clock](app::db::Session& s) {
                        return s.transaction(
                            [&](app::db::Tx& tx) { return undoSaleSave(tx, undo, user, std::nullopt, *clock); });
                    },
                    [nav, screen, number, finish](std::future<UndoneSave>& f) {
                        UndoneSave undone;
                        try {
                            undone = f.get();
                        } catch (...) {
                            finish(std::current_exception());
                            return;
                        }
                        finish(nullptr);
                        if (undone.draftKey)
                            nav->replace({screen, {{"draftKey", *undone.draftKey}, {"undone", number}}});
                    });
            });
    }
    // Any bill that was not new, such as a change, return, conversion or repeat, moves on to its
    // view. m_loaded is cleared first so the destructor writes no draft.
    if (done.mode != Mode::New && m_ctx.registry.has("sale.view")) {
        m_loaded = false;  // nothing of this bill is written again
        m_ctx.nav.replace({"sale.view", {{"voucherId", result.voucherId}}});
        return;
    }
    // Only a new bill becomes the "last bill" button.
    if (done.mode == Mode::New) m_last = LastSaved{result.voucherId, result.number, result.total};
    startFresh();
}

void BillScreen::startFresh() {
    const auto& ui = m_ctx.ui;
    // A new bill keeps its type for the next one. Any other mode starts over as a sale.
    const DocType type = m_mode.mode == Mode::New ? m_state.type : DocType::Sale;
    m_key = newSaleDraftKey(ui.clock);
    m_state = SaleState{};
    m_state.type = type;
    m_state.date = app::today(ui.clock);
    m_state.cheque.date = m_state.date;
    m_mode = ModeInfo{};
    m_party.reset();
    m_askedRates.clear();
    m_wroteDraft = false;
    m_overwriteChange = false;
    if (auto* picker = m_customerBox->findChild<parties::PartyPicker*>("customerPicker")) picker->clearChoice();
    m_types->show();
    m_title->setVisible(m_layout == Layout::Counter);
    m_itemBox->show();
    m_customerBox->setEnabled(true);
    m_number.clear();
    // Redraws without a draft, then reads the new number and the item list, whose stock the save
    // has changed.
    changed(false);
    readNumber();
    m_draftTimer->stop();
    reloadItems();
    m_itemBox->input()->setFocus();
}

// The print dialog may outlive this screen (a changed bill moves on to its
// view): it hangs on the window, and its words reach the screen only while
// the screen is there.
std::function<void(const QString&)> BillScreen::sayLater() {
    // The QPointer makes the message go nowhere once the screen is gone.
    return [screen = QPointer<BillScreen>(this)](const QString& text) {
        if (screen) screen->say(text);
    };
}

void BillScreen::printSaved(std::int64_t voucherId) { bills::printBill(m_ctx, window(), voucherId, {}, sayLater()); }

void BillScreen::printAgain() { bills::printLastBill(m_ctx, window(), sayLater()); }

// Parks the current bill among the held bills and opens a fresh one. Changed bills and empty bills
// are never held.
void BillScreen::hold() {
    if (!m_loaded || m_saving) return;
    const auto& ui = m_ctx.ui;
    if (m_mode.mode == Mode::Edit) return;
    if (isEmpty(m_state)) {
        say(saleText(ui, "holdEmpty"));
        return;
    }
    // The bill is stored as held, not as a pending draft, so the timer is stopped.
    m_draftTimer->stop();
    const std::string key = m_key, screen = screenId();
    const auto payload = salePayloadFromJson(payloadJson());
    const app::Clock* clock = &ui.clock;
    const std::string type(docTypeCode(m_state.type));
    shell::onCurrentBook<int>(
        ui.current, this,
        [key, payload, screen, clock](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) { return holdBill(tx, key, payload, screen, *clock); });
        },
        [this, key, screen, type](std::future<int>& f) {
            int position = 0;
            try {
                position = f.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            m_wroteDraft = true;
            // The notice's undo deletes the held bill again.
            if (m_ctx.undo)
                m_ctx.undo->showNotice(saleText(m_ctx.ui, "heldAt", {{"n", std::to_string(position)}}), {},
                                       [key](app::db::Session& s) { deleteHeldBill(s, key); });
            m_ctx.nav.replace({screen, {{"fresh", true}, {"type", type}}});
        });
}

// Positions count from 1. A position out of range, or the bill already on screen, does nothing.
void BillScreen::switchToHeld(int position) {
    if (!m_loaded || m_saving) return;
    const std::string key = m_key, screen = screenId();
    const bool empty = isEmpty(m_state);
    const auto payload = salePayloadFromJson(payloadJson());
    const app::Clock* clock = &m_ctx.ui.clock;
    const bool editing = m_mode.mode == Mode::Edit;
    shell::onCurrentBook<std::optional<StoredRoute>>(
        m_ctx.ui.current, this,
        [position, key, screen, empty, payload, clock, editing](app::db::Session& s) -> std::optional<StoredRoute> {
            const auto held = readHeldBills(s);
            if (position < 1 || static_cast<std::size_t>(position) > held.size()) return std::nullopt;
            const auto& target = held[static_cast<std::size_t>(position - 1)];
            if (target.draftKey == key) return std::nullopt;
            const bool isHeld = std::any_of(held.begin(), held.end(), [&](const HeldBill& h) { return h.draftKey == key; });
            // The current bill is held first when it is not empty and not a changed bill, and when
            // it is already held or there is room left among the held bills.
            if (!empty && !editing && (isHeld || held.size() < static_cast<std::size_t>(kMaxHeldBills)))
                s.transaction([&](app::db::Tx& tx) { holdBill(tx, key, payload, screen, *clock); });
            return heldBillRoute(target);
        },
        [this](std::future<std::optional<StoredRoute>>& f) {
            std::optional<StoredRoute> route;
            try {
                route = f.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            if (route) openStored({route->route, route->params});
        });
}

// A stored route is text from the book: it opens only a screen that exists
// and that this user may open.
void BillScreen::openStored(const shell::NavEntry& target) {
    const auto* info = m_ctx.registry.find(target.route);
    if (!info || (!info->permission.empty() && !stock::userMay(m_ctx, info->permission))) {
        say(saleText(m_ctx.ui, "cannotOpenHeld"));
        return;
    }
    m_ctx.nav.go(target);
}

// Drafts.

nlohmann::json BillScreen::payloadJson() const {
    // partyLabel and total go into the payload beside the state, so the draft can be described
    // without recomputing it.
    SalePayload payload;
    payload.state = m_state;
    payload.total = m_totals.total;
    payload.partyLabel = partyLabelOf(m_state);
    payload.meta = m_mode;
    return salePayloadToJson(payload);
}

void BillScreen::scheduleDraft() {
    // Restarting the single-shot timer pushes the write to 200 ms after the last change. Nothing
    // is scheduled before loading, while saving, or without a key.
    if (!m_loaded || m_saving || m_key.empty()) return;
    m_draftTimer->start();
}

void BillScreen::writeDraft() {
    if (!m_loaded || m_saving || m_key.empty() || savedKeys().contains(m_key)) return;
    const std::string key = m_key;
    // An emptied bill deletes its draft, but only if one was written. The flag is cleared first,
    // so a second empty change does nothing.
    if (isEmpty(m_state)) {
        if (!m_wroteDraft) return;
        m_wroteDraft = false;
        shell::onCurrentBook<void>(
            m_ctx.ui.current, this, [key](app::db::Session& s) { deleteDraft(s, key); },
            [](std::future<void>& f) {
                try {
                    f.get();
                } catch (...) {
                    // The next change writes it again.
                }
            });
        return;
    }
    const auto record = saleDraftRecord(key, salePayloadFromJson(payloadJson()));
    const app::Clock* clock = &m_ctx.ui.clock;
    // Set before the write is known to have succeeded. A failed write leaves the next change to
    // write again.
    m_wroteDraft = true;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [record, clock](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { app::sale::writeDraft(tx, record, *clock); });
        },
        [](std::future<void>& f) {
            try {
                f.get();
            } catch (...) {
                // The next change writes it again.
            }
        });
}

// Runs from the destructor, so the write goes straight to the book and none of its callbacks reach
// the screen. An empty bill is not written here, and its last draft stays as it was.
void BillScreen::writeDraftOnLeaving() {
    if (!m_loaded || m_saving || m_key.empty() || isEmpty(m_state) || savedKeys().contains(m_key)) return;
    const auto record = saleDraftRecord(m_key, salePayloadFromJson(payloadJson()));
    const app::Clock* clock = &m_ctx.ui.clock;
    try {
        auto book = m_ctx.ui.current.get();
        book->run(
            [record, clock](app::db::Session& s) {
                s.transaction([&](app::db::Tx& tx) { app::sale::writeDraft(tx, record, *clock); });
            },
            [](std::future<void>&& f) {
                try {
                    f.get();
                } catch (...) {
                    // Leaving never fails: the draft of the last change stays.
                }
            });
    } catch (...) {
        // No book open any more: the draft of the last change stays.
    }
}

}  // namespace features::sale
