/*
 * Builds and saves a purchase bill or purchase return, or changes a saved bill, as chosen by the
 * navigation entry's parameters. The constructor lays out the form and runs load on the current
 * book. loaded keeps the result in m_start and copies its state into m_state, which every edit
 * then updates before calling changed. changed recomputes totals with computeTotals and restarts a
 * short single-shot timer that writes m_state as a draft under m_start.draftKey. save checks the
 * owner gate, writes the bill in a transaction, offers an undo, and then either reopens a plain
 * entry screen after a change or calls startFresh. hold parks the draft and also ends in
 * startFresh.
 */
#include "features/purchase/purchase_entry_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <chrono>

#include "app/posting/voucher_posting.h"
#include "app/purchase/purchase_drafts.h"
#include "app/purchase/purchase_save.h"
#include "app/sale/drafts.h"
#include "app/sale/held_bills.h"
#include "app/tax/tax_engine.h"
#include "features/purchase/purchase_ui.h"
#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::purchase {

using namespace app::purchase;
using features::stock::moneyText;

namespace {

// Format used for bill dates and expiry days kept in the state.
constexpr const char* kIsoDate = "yyyy-MM-dd";
// Must follow the order of the header labels set in the constructor; ColCount is the number of
// columns.
enum Column { ColItem, ColQty, ColRate, ColGst, ColBatch, ColExpiry, ColAmount, ColCount };

// A missing or non-integer value gives nullopt, so a string id never opens a bill.
std::optional<std::int64_t> intParam(const nlohmann::json& params, const char* name) {
    const auto it = params.find(name);
    if (it == params.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

// A missing or non-string value gives an empty string, which load treats as no draft key.
std::string textParam(const nlohmann::json& params, const char* name) {
    const auto it = params.find(name);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Chooses the start in this order: voucherId, returnOf, draftKey, a draft to resume, and finally a
// blank state. For example, params carrying both voucherId and returnOf open the bill for change
// and ignore returnOf.
EntryStart load(app::db::Session& s, const nlohmann::json& params, const app::Clock& clock) {
    EntryStart out;
    out.items = purchaseItems(s);
    out.suppliers = app::parties::listPartyRows(s, app::parties::PartyKind::Supplier);
    out.shopState = shopStateCode(s);
    const std::string today = app::today(clock);
    const std::string draftKey = textParam(params, "draftKey");
    if (const auto id = intParam(params, "voucherId")) {
        // A change uses the key from editDraftKey rather than a new one. When openForChange finds
        // nothing, state stays default and editingId stays unset.
        out.draftKey = editDraftKey(*id);
        if (auto opened = openForChange(s, *id)) {
            out.state = std::move(opened->state);
            out.number = opened->number;
            out.showBatches = opened->showBatches;
            out.editingId = id;
        }
    } else if (const auto billId = intParam(params, "returnOf")) {
        out.draftKey = newDraftKey(clock);
        if (auto opened = openReturnOf(s, *billId, clock)) {
            out.state = std::move(opened->state);
            out.showBatches = opened->showBatches;
        } else {
            // A bill that cannot be opened still gives a blank return.
            out.state = newState(Kind::Return, today);
        }
    } else if (!draftKey.empty()) {
        out.draftKey = draftKey;
        const auto draft = readDraft(s, draftKey);
        out.state = draft ? draft->state : newState(Kind::Purchase, today);
        // The held-bill entry is deleted, while autosave keeps writing this state under the same
        // key.
        app::sale::deleteHeldBill(s, draftKey);
    } else if (auto resume = findDraftToResume(s)) {
        out.draftKey = resume->key;
        out.state = std::move(resume->draft.state);
        // Makes loaded show the resumed note and the Start fresh button.
        out.resumed = true;
    } else {
        out.draftKey = newDraftKey(clock);
        // The type debit_note starts a return; any other or missing type starts a purchase.
        out.state = newState(textParam(params, "type") == "debit_note" ? Kind::Return : Kind::Purchase, today);
    }
    // Any line with a batch number turns the batch columns on; this can only switch them on, never
    // off.
    for (const auto& l : out.state.lines)
        if (!l.batchNo.empty()) out.showBatches = true;
    // The supplier's state code is looked up only when a party is set, and stays empty otherwise.
    if (out.state.partyId) out.supplierState = partyStateCode(s, *out.state.partyId);
    return out;
}

QString inr(app::Paise p) { return moneyText(p, app::units::kInr); }

// Carries the save result from the worker lambda, together with the supplier balance read after
// the save.
struct Saved {
    SaveResult result;
    std::optional<app::Paise> balance;  // none when it could not be read after the save
};

}  // namespace

PurchaseEntryScreen::PurchaseEntryScreen(const shell::ScreenContext& context, const shell::NavEntry& entry,
                                         QWidget* parent)
    : QWidget(parent), m_ctx(context), m_gate(context.ui) {
    setObjectName("purchaseEntry");
    const auto& ui = m_ctx.ui;
    auto* outer = new QHBoxLayout(this);
    shell::spaceLayout(outer, 0, 4);

    auto* left = new QVBoxLayout;
    shell::spaceLayout(left, 0, 2);
    auto* titleRow = new QHBoxLayout;
    // Placeholder text; fillHeader sets the real title and visibility once loaded.
    m_title = shell::heading(purchaseText(ui, "titleNew"), this, shell::TextRole::Title);
    titleRow->addWidget(m_title, 1);
    m_resumed = shell::plainLabel(purchaseText(ui, "resumedNote"), this, "purchaseResumed");
    shell::setTone(m_resumed, shell::Tone::Muted);
    m_resumed->hide();
    titleRow->addWidget(m_resumed);
    m_startFresh = new shell::KeyButton(purchaseText(ui, "startFresh"), this);
    m_startFresh->setObjectName("purchaseStartFresh");
    shell::setButtonKind(m_startFresh, shell::ButtonKind::Quiet);
    m_startFresh->hide();
    titleRow->addWidget(m_startFresh);
    left->addLayout(titleRow);

    auto* head = new QHBoxLayout;
    shell::spaceLayout(head, 0, 2);
    auto* supplierCol = new QVBoxLayout;
    supplierCol->addWidget(shell::plainLabel(purchaseText(ui, "supplier"), this, "purchaseSupplierLabel"));
    m_supplier = new shell::PickerBox(ui, this);
    m_supplier->setObjectName("purchaseSupplier");
    m_supplier->input()->setPlaceholderText(purchaseText(ui, "supplierPlaceholder"));
    supplierCol->addWidget(m_supplier);
    m_supplierName = shell::plainLabel("", this, "purchaseSupplierName");
    shell::setTextRole(m_supplierName, shell::TextRole::Strong);
    supplierCol->addWidget(m_supplierName);
    head->addLayout(supplierCol, 2);
    auto* billCol = new QVBoxLayout;
    billCol->addWidget(shell::plainLabel(purchaseText(ui, "billNo"), this, "purchaseBillNoLabel"));
    m_billNo = new QLineEdit(this);
    m_billNo->setObjectName("purchaseBillNo");
    billCol->addWidget(m_billNo);
    billCol->addStretch(1);
    head->addLayout(billCol, 1);
    auto* dateCol = new QVBoxLayout;
    dateCol->addWidget(shell::plainLabel(purchaseText(ui, "billDate"), this, "purchaseBillDateLabel"));
    m_billDate = new QDateEdit(this);
    m_billDate->setObjectName("purchaseBillDate");
    m_billDate->setCalendarPopup(true);
    dateCol->addWidget(m_billDate);
    dateCol->addStretch(1);
    head->addLayout(dateCol, 1);
    left->addLayout(head);

    // A return names the supplier's bill it sends goods back against.
    m_returnBox = new QWidget(this);
    auto* returnRow = new QHBoxLayout(m_returnBox);
    shell::spaceLayout(returnRow, 0, 2);
    returnRow->addWidget(shell::plainLabel(purchaseText(ui, "returnAgainst"), m_returnBox, "purchaseReturnLabel"));
    m_returnOf = new QComboBox(m_returnBox);
    m_returnOf->setObjectName("purchaseReturnOf");
    returnRow->addWidget(m_returnOf, 1);
    auto* fill = new shell::KeyButton(purchaseText(ui, "fillFromBill"), m_returnBox);
    fill->setObjectName("purchaseFillFromBill");
    returnRow->addWidget(fill);
    m_returnBox->hide();
    left->addWidget(m_returnBox);
    connect(fill, &QPushButton::clicked, this, [this] { fillFromBill(); });

    auto* itemRow = new QHBoxLayout;
    shell::spaceLayout(itemRow, 0, 2);
    m_itemPicker = new shell::PickerBox(ui, this);
    m_itemPicker->setObjectName("purchaseItemPicker");
    m_itemPicker->input()->setPlaceholderText(purchaseText(ui, "itemPlaceholder"));
    itemRow->addWidget(m_itemPicker, 1);
    m_batchToggle = new QCheckBox(purchaseText(ui, "batchToggle"), this);
    m_batchToggle->setObjectName("purchaseBatchToggle");
    itemRow->addWidget(m_batchToggle);
    left->addLayout(itemRow);

    m_lines = new QTableWidget(0, ColCount, this);
    m_lines->setObjectName("purchaseLines");
    m_lines->setHorizontalHeaderLabels({purchaseText(ui, "colItem"), purchaseText(ui, "colQty"),
                                        purchaseText(ui, "colRate"), purchaseText(ui, "colGst"),
                                        purchaseText(ui, "colBatch"), purchaseText(ui, "colExpiry"),
                                        purchaseText(ui, "colAmount")});
    m_lines->horizontalHeader()->setSectionResizeMode(ColItem, QHeaderView::Stretch);
    for (int c = ColQty; c < ColCount; ++c)
        m_lines->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_lines->verticalHeader()->hide();
    m_lines->setSelectionMode(QAbstractItemView::NoSelection);
    // The cells themselves cannot be selected, edited or focused; editing goes through the cell
    // widgets that rebuildLines places in them.
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->setFocusPolicy(Qt::NoFocus);
    left->addWidget(m_lines, 1);
    outer->addLayout(left, 3);

    auto* side = shell::card(this, "purchaseSide");
    side->setMinimumWidth(shell::space(70));
    auto* sideLayout = side->layout();
    m_taxable = shell::plainLabel("", side, "purchaseTaxable");
    m_gst = shell::plainLabel("", side, "purchaseGst");
    m_gst->setToolTip(purchaseText(ui, "gstHint"));
    m_roundOff = shell::plainLabel("", side, "purchaseRoundOff");
    m_totalLabel = shell::plainLabel("", side, "purchaseTotal");
    shell::setTextRole(m_totalLabel, shell::TextRole::Figure);
    m_matches = shell::plainLabel("", side, "purchaseMatches");
    m_matches->setWordWrap(true);
    for (auto* l : {m_taxable, m_gst, m_roundOff, m_totalLabel, m_matches}) sideLayout->addWidget(l);
    m_payBox = new QWidget(side);
    auto* payLayout = new QVBoxLayout(m_payBox);
    shell::spaceLayout(payLayout, 0, 1);
    payLayout->addWidget(shell::plainLabel(purchaseText(ui, "paidHow"), m_payBox, "purchasePayLabel"));
    m_pay = new shell::ChipRow("purchasePay", m_payBox);
    // fillHeader sets these chips again, with the state's pay code as the current one.
    m_pay->setChips({{"credit", purchaseText(ui, "payCredit")},
                     {"cash", purchaseText(ui, "payCash")},
                     {"upi", purchaseText(ui, "payUpi")},
                     {"bank", purchaseText(ui, "payBank")}},
                    "credit");
    payLayout->addWidget(m_pay);
    m_paidLabel = shell::plainLabel(purchaseText(ui, "paidNow"), m_payBox, "purchasePaidLabel");
    payLayout->addWidget(m_paidLabel);
    m_paid = new shell::NumberField(ui, shell::NumberField::money(), m_payBox);
    m_paid->setObjectName("purchasePaid");
    payLayout->addWidget(m_paid);
    sideLayout->addWidget(m_payBox);
    m_owed = shell::plainLabel("", side, "purchaseOwed");
    m_owed->setWordWrap(true);
    sideLayout->addWidget(m_owed);
    m_message = shell::plainLabel("", side, "purchaseMessage");
    m_message->setWordWrap(true);
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    sideLayout->addWidget(m_message);
    m_save = new shell::KeyButton("", side);
    m_save->setObjectName("purchaseSave");
    shell::setButtonKind(m_save, shell::ButtonKind::Primary);
    sideLayout->addWidget(m_save);
    m_holdHint = shell::plainLabel(purchaseText(ui, "holdHint"), side, "purchaseHoldHint");
    shell::setTone(m_holdHint, shell::Tone::Muted);
    sideLayout->addWidget(m_holdHint);
    static_cast<QVBoxLayout*>(sideLayout)->addStretch(1);
    outer->addWidget(side, 2);

    m_autosave.setSingleShot(true);
    // Single-shot, and changed restarts it on every edit, so edits closer than 450 ms apart end in
    // one draft write after the last one.
    m_autosave.setInterval(450);
    connect(&m_autosave, &QTimer::timeout, this, [this] { autosave(); });
    connect(m_supplier, &shell::PickerBox::picked, this,
            [this](const app::search::SearchDocument& d) { pickSupplier(d.id); });
    connect(m_itemPicker, &shell::PickerBox::picked, this,
            [this](const app::search::SearchDocument& d) { pickItem(d.id); });
    connect(m_billNo, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_state.billNo = t.toStdString();
        changed();
    });
    connect(m_billNo, &QLineEdit::returnPressed, this, [this] { m_itemPicker->input()->setFocus(); });
    connect(m_billDate, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        // Date changes before load are ignored; fillHeader also sets the date with signals
        // blocked.
        if (!m_loaded) return;
        m_state.billDate = d.toString(kIsoDate).toStdString();
        changed();
    });
    connect(m_batchToggle, &QCheckBox::toggled, this, [this](bool on) {
        // m_showBatches also decides whether Enter on a rate goes to the batch cell or to the item
        // picker.
        m_showBatches = on;
        m_lines->setColumnHidden(ColBatch, !on);
        m_lines->setColumnHidden(ColExpiry, !on);
    });
    connect(m_pay, &shell::ChipRow::chosen, this, [this] {
        const std::string code = m_pay->current();
        // Any unknown code falls back to Credit. Resetting paid lets paidNow derive the amount
        // again for the new method.
        m_state.pay = code == "cash" ? Pay::Cash : code == "upi" ? Pay::Upi : code == "bank" ? Pay::Bank : Pay::Credit;
        m_state.paid.reset();
        changed();
    });
    connect(m_paid, &shell::NumberField::valueChanged, this, [this] {
        // Only typing into the field counts as the user's amount; refreshTotals also writes this
        // field, and those writes must not be read back.
        if (!m_paid->input()->hasFocus()) return;
        m_state.paid = m_paid->paise();
        changed();
    });
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_startFresh, &QPushButton::clicked, this, [this] { startFresh(); });
    shell::addScreenKey(m_ctx.keys, this, {"Ctrl+A"}, [this] { save(); });
    shell::addScreenKey(m_ctx.keys, this, {"F11"}, [this] { hold(); });
    setFocusProxy(m_supplier->input());

    // params and the clock pointer are copied into the worker lambda. The result goes to loaded,
    // and a failure goes to the message label.
    const nlohmann::json params = entry.params;
    const app::Clock* clock = &ui.clock;
    shell::onCurrentBook<EntryStart>(
        ui.current, this, [params, clock](app::db::Session& s) { return load(s, params, *clock); },
        [this](std::future<EntryStart>& result) {
            try {
                loaded(result.get());
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
            }
        });
}

bool PurchaseEntryScreen::isReturn() const { return m_state.kind == Kind::Return; }

void PurchaseEntryScreen::say(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void PurchaseEntryScreen::loaded(EntryStart start) {
    m_start = std::move(start);
    // m_start keeps the state as opened; save compares its date against the edited one.
    m_state = m_start.state;
    std::vector<app::search::SearchDocument> suppliers;
    // Suppliers are searchable by name and local name, and by phone and GSTIN as codes. Items are
    // searchable by SKU and barcode. useCount is passed through to both pickers.
    for (const auto& p : m_start.suppliers) {
        app::search::SearchDocument d;
        d.names = {p.name};
        if (!p.nameLocal.empty()) d.names.push_back(p.nameLocal);
        if (!p.phone.empty()) d.codes.push_back(p.phone);
        if (!p.gstin.empty()) d.codes.push_back(p.gstin);
        d.useCount = p.useCount;
        d.kind = "party";
        d.id = p.id;
        suppliers.push_back(std::move(d));
    }
    m_supplier->setDocuments(std::move(suppliers));
    std::vector<app::search::SearchDocument> items;
    for (const auto& i : m_start.items) {
        app::search::SearchDocument d;
        d.names = {i.item.name};
        if (!i.nameLocal.empty()) d.names.push_back(i.nameLocal);
        if (!i.sku.empty()) d.codes.push_back(i.sku);
        if (!i.barcode.empty()) d.codes.push_back(i.barcode);
        d.useCount = i.useCount;
        d.kind = "item";
        d.id = i.item.itemId;
        items.push_back(std::move(d));
    }
    m_itemPicker->setDocuments(std::move(items));
    m_batchToggle->setChecked(m_start.showBatches);
    m_lines->setColumnHidden(ColBatch, !m_start.showBatches);
    m_lines->setColumnHidden(ColExpiry, !m_start.showBatches);
    m_showBatches = m_start.showBatches;
    m_resumed->setVisible(m_start.resumed);
    m_startFresh->setVisible(m_start.resumed);
    // fillHeader and rebuildLines run while m_loaded is still false, so signals raised while
    // filling widgets reach changed and return early. refreshTotals needs m_loaded, so it runs
    // after the flag is set.
    fillHeader();
    rebuildLines();
    m_loaded = true;
    refreshTotals();
    loadReturnables();
    // With a supplier already known, the cursor starts at the item picker.
    if (m_state.partyId) m_itemPicker->input()->setFocus();
    else m_supplier->input()->setFocus();
}

void PurchaseEntryScreen::fillHeader() {
    const auto& ui = m_ctx.ui;
    // The frame already names a new purchase; a return or a change says so here.
    if (m_start.editingId) m_title->setText(purchaseText(ui, "titleChanging", {{"number", m_start.number}}));
    else m_title->setText(purchaseText(ui, isReturn() ? "titleReturn" : "titleNew"));
    // A new purchase shows no title of its own.
    m_title->setVisible(m_start.editingId || isReturn());
    m_supplierName->setText(QString::fromStdString(m_state.partyName));
    m_billNo->setText(QString::fromStdString(m_state.billNo));
    // Blocks signals so setting the date does not write back into m_state and call changed.
    const QSignalBlocker block(m_billDate);
    m_billDate->setDate(QDate::fromString(QString::fromStdString(m_state.billDate), kIsoDate));
    // Returns take no payment, so the payment box is hidden for them.
    m_payBox->setVisible(!isReturn());
    m_pay->setChips({{"credit", purchaseText(ui, "payCredit")},
                     {"cash", purchaseText(ui, "payCash")},
                     {"upi", purchaseText(ui, "payUpi")},
                     {"bank", purchaseText(ui, "payBank")}},
                    std::string(payCode(m_state.pay)));
    // hold refuses bills being changed, so its hint is hidden for them.
    m_holdHint->setVisible(!m_start.editingId);
    m_save->setText(purchaseText(ui, m_start.editingId ? "saveChanges" : isReturn() ? "saveReturn" : "saveBill") +
                    "  Ctrl+A");
}

void PurchaseEntryScreen::rebuildLines() {
    const auto& ui = m_ctx.ui;
    // Every row and cell widget is recreated from m_state.lines, so this runs whenever lines are
    // added or the whole state is replaced.
    m_lines->setRowCount(static_cast<int>(m_state.lines.size()));
    for (int row = 0; row < static_cast<int>(m_state.lines.size()); ++row) {
        const auto& l = m_state.lines[static_cast<std::size_t>(row)];
        auto* name = new QTableWidgetItem(QString::fromStdString(l.name));
        // A line without an item id shows its text through whichItem.
        if (!l.itemId) name->setText(purchaseText(ui, "whichItem", {{"text", l.name}}));
        m_lines->setItem(row, ColItem, name);

        auto* qty = new shell::NumberField(ui, shell::NumberField::quantity(), m_lines);
        qty->setObjectName("purchaseQty");
        qty->setCount(l.qty.count());
        auto* rate = new shell::NumberField(ui, shell::NumberField::money(), m_lines);
        rate->setObjectName("purchaseRate");
        rate->setCount(l.rate.count());
        rate->setToolTip(purchaseText(ui, "ratePer", {{"unit", l.unit}}));
        auto* gst = new QComboBox(m_lines);
        gst->setObjectName("purchaseGstRate");
        // Rates in basis points, where 100 is one percent; for example, 1800 shows as 18%. A line
        // rate missing from the list is appended, so the find on the next line always succeeds.
        std::vector<app::BasisPoints> choices{app::BasisPoints{0},    app::BasisPoints{500},  app::BasisPoints{1200},
                                              app::BasisPoints{1800}, app::BasisPoints{2800}, app::BasisPoints{300},
                                              app::BasisPoints{25}};
        if (std::find(choices.begin(), choices.end(), l.gstRate) == choices.end()) choices.push_back(l.gstRate);
        for (const auto r : choices) gst->addItem(features::stock::percentText(r), QVariant::fromValue<qlonglong>(r.count()));
        gst->setCurrentIndex(static_cast<int>(std::find(choices.begin(), choices.end(), l.gstRate) - choices.begin()));
        auto* batch = new QLineEdit(QString::fromStdString(l.batchNo), m_lines);
        batch->setObjectName("purchaseBatch");
        batch->setPlaceholderText(purchaseText(ui, "batchPlaceholder"));
        // Only the first seven characters are shown, the month part of the stored expiry day.
        auto* expiry = new QLineEdit(QString::fromStdString(l.expiry.substr(0, 7)), m_lines);
        expiry->setObjectName("purchaseExpiry");
        expiry->setPlaceholderText(purchaseText(ui, "expiryPlaceholder"));
        auto* amount = new QTableWidgetItem();
        amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_lines->setItem(row, ColAmount, amount);
        m_lines->setCellWidget(row, ColQty, qty);
        m_lines->setCellWidget(row, ColRate, rate);
        m_lines->setCellWidget(row, ColGst, gst);
        m_lines->setCellWidget(row, ColBatch, batch);
        m_lines->setCellWidget(row, ColExpiry, expiry);

        // Connections are made after the initial values are set, so filling the widgets does not
        // call changed. The row index is captured by value, and each handler checks it against the
        // current line count.
        const std::size_t i = static_cast<std::size_t>(row);
        connect(qty, &shell::NumberField::valueChanged, this, [this, i, qty] {
            // An empty or unreadable entry is stored as zero; the rate field does the same.
            if (i < m_state.lines.size()) m_state.lines[i].qty = qty->milliQty().value_or(app::MilliQty{0});
            changed();
        });
        connect(rate, &shell::NumberField::valueChanged, this, [this, i, rate] {
            if (i < m_state.lines.size()) m_state.lines[i].rate = rate->paise().value_or(app::Paise{0});
            changed();
        });
        connect(gst, &QComboBox::currentIndexChanged, this, [this, i, gst] {
            if (i < m_state.lines.size()) m_state.lines[i].gstRate = app::BasisPoints{gst->currentData().toLongLong()};
            changed();
        });
        connect(batch, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            if (i < m_state.lines.size()) m_state.lines[i].batchNo = t.toStdString();
            changed();
        });
        connect(expiry, &QLineEdit::textEdited, this, [this, i](const QString& t) {
            if (i >= m_state.lines.size()) return;
            // A month; kept as its first day.
            const QDate d = QDate::fromString(t.trimmed() + "-01", kIsoDate);
            m_state.lines[i].expiry = d.isValid() ? d.toString(kIsoDate).toStdString() : std::string();
            changed();
        });
        // Enter: quantity, rate, then batch and expiry when shown, then the next item.
        connect(qty->input(), &QLineEdit::returnPressed, this, [rate] { rate->input()->setFocus(); });
        connect(rate->input(), &QLineEdit::returnPressed, this, [this, batch] {
            if (m_showBatches) batch->setFocus();
            else m_itemPicker->input()->setFocus();
        });
        connect(batch, &QLineEdit::returnPressed, this, [expiry] { expiry->setFocus(); });
        connect(expiry, &QLineEdit::returnPressed, this, [this] { m_itemPicker->input()->setFocus(); });
    }
}

void PurchaseEntryScreen::refreshTotals() {
    // Returns early before load, because m_start and the line rows are not yet filled.
    if (!m_loaded) return;
    const auto& ui = m_ctx.ui;
    // Both state codes feed computeTotals, so totals are computed again when a supplier's state
    // code arrives.
    const auto bill = computeTotals(m_state, m_start.shopState, m_start.supplierState);
    // Kept for the drafts that autosave and hold write.
    m_total = bill.total;
    // Stops at the shorter of the table and the computed lines. Each Amount cell shows that line's
    // taxable value, before GST.
    for (int row = 0; row < m_lines->rowCount() && row < static_cast<int>(bill.lines.size()); ++row)
        if (auto* item = m_lines->item(row, ColAmount)) item->setText(inr(bill.lines[static_cast<std::size_t>(row)].taxable));
    m_taxable->setText(purchaseText(ui, "beforeGst", {{"amount", bill.taxable.count()}}));
    m_gst->setText(purchaseText(ui, isReturn() ? "gstBackReturn" : "gstBack", {{"amount", bill.tax.count()}}));
    m_roundOff->setText(purchaseText(ui, "roundOff", {{"amount", bill.roundOff.count()}}));
    m_roundOff->setVisible(bill.roundOff.count() != 0);
    m_totalLabel->setText(purchaseText(ui, "billTotal", {{"amount", bill.total.count()}}));
    // When the state has a printed total, matchesBill compares it with the computed total and the
    // label shows a match or the printed amount.
    if (m_state.printedTotal) {
        const bool ok = matchesBill(*m_state.printedTotal, bill.total);
        m_matches->setText(ok ? purchaseText(ui, "matches")
                              : purchaseText(ui, "mismatch", {{"amount", m_state.printedTotal->count()}}));
        shell::setTone(m_matches, ok ? shell::Tone::Good : shell::Tone::Warning);
    }
    m_matches->setVisible(m_state.printedTotal.has_value());

    const bool credit = m_state.pay == Pay::Credit;
    m_paidLabel->setVisible(!credit);
    m_paid->setVisible(!credit);
    // The amount paid now comes from paidNow, using the state and the bill total.
    const app::Paise paid = paidNow(m_state, bill.total);
    // The field is refreshed only while the user is not typing in it, with signals blocked so the
    // write is not taken as the user's amount.
    if (!credit && !m_paid->input()->hasFocus()) {
        const QSignalBlocker block(m_paid);
        m_paid->setCount(paid.count());
    }
    const std::string name = m_state.partyName;
    // Shown only with a supplier and a positive total. For example, total 50000 paise and paid
    // 30000 gives 20000 to udhaar, while paid 50000 gives 0 left and shows paidFull. A return
    // always shows its total as less to pay.
    if (m_state.partyId && bill.total.count() > 0) {
        if (isReturn()) {
            m_owed->setText(purchaseText(ui, "lessToPay", {{"amount", bill.total.count()}, {"name", name}}));
            shell::setTone(m_owed, shell::Tone::Good);
        } else if (const app::Paise left = bill.total - paid; left.count() > 0) {
            m_owed->setText(purchaseText(ui, "toUdhaar", {{"amount", left.count()}, {"name", name}}));
            shell::setTone(m_owed, shell::Tone::Bad);
        } else {
            m_owed->setText(purchaseText(ui, "paidFull"));
            shell::setTone(m_owed, shell::Tone::Good);
        }
        m_owed->show();
    } else {
        m_owed->hide();
    }
}

void PurchaseEntryScreen::changed() {
    if (!m_loaded) return;
    // Any edit marks the work unsaved again, so autosave resumes writing drafts.
    m_saved = false;
    refreshTotals();
    m_autosave.start();
}

void PurchaseEntryScreen::autosave() {
    // Skipped after a save or hold, or when the state is empty; the draft and key are copied for
    // the worker.
    if (m_saved || isEmpty(m_state)) return;
    const std::string key = m_start.draftKey;
    const Draft draft{m_state, m_total};
    const app::Clock* clock = &m_ctx.ui.clock;
    shell::onCurrentBook<bool>(
        m_ctx.ui.current, this,
        [key, draft, clock](app::db::Session& s) {
            s.transaction([&](app::db::Tx& tx) { writeDraft(tx, key, draft, *clock); });
            return true;
        },
        [](std::future<bool>& result) {
            // A draft that could not be written is written again with the next change.
            try {
                result.get();
            } catch (...) {
            }
        });
}

void PurchaseEntryScreen::pickSupplier(std::int64_t partyId) {
    // Takes the name from the loaded supplier list; an id not in the list leaves the current party
    // as it is.
    for (const auto& p : m_start.suppliers)
        if (p.id == partyId) {
            m_state.partyId = p.id;
            m_state.partyName = p.name;
            m_supplierName->setText(QString::fromStdString(p.name));
        }
    // The state code arrives later. The changed call below first computes totals with the previous
    // code, and this reply computes them again.
    shell::onCurrentBook<std::string>(
        m_ctx.ui.current, this, [partyId](app::db::Session& s) { return partyStateCode(s, partyId); },
        [this](std::future<std::string>& result) {
            try {
                m_start.supplierState = result.get();
                refreshTotals();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
            }
        });
    changed();
    // The return-against box depends on the supplier, so it is reloaded.
    loadReturnables();
    m_billNo->setFocus();
}

void PurchaseEntryScreen::loadReturnables() {
    // Nothing is loaded unless this is a new return with a supplier.
    m_returnBox->setVisible(isReturn() && m_state.partyId && !m_start.editingId);
    if (!m_returnBox->isVisible()) return;
    const std::int64_t partyId = *m_state.partyId;
    shell::onCurrentBook<std::vector<ReturnableBill>>(
        m_ctx.ui.current, this, [partyId](app::db::Session& s) { return returnableBills(s, partyId); },
        [this](std::future<std::vector<ReturnableBill>>& result) {
            std::vector<ReturnableBill> bills;
            try {
                bills = result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            const QSignalBlocker block(m_returnOf);
            m_returnOf->clear();
            // Entry 0 means not against a bill; fillFromBill treats 0 as clearing the reference.
            m_returnOf->addItem(purchaseText(m_ctx.ui, "notAgainstBill"), QVariant::fromValue<qlonglong>(0));
            for (const auto& b : bills) {
                const QString text = QStringList{QString::fromStdString(b.billNo), features::stock::dayText(m_ctx.ui, b.date),
                                                 moneyText(b.total, app::units::kInr0)}
                                         .join(" · ");
                m_returnOf->addItem(text, QVariant::fromValue<qlonglong>(b.id));
                // Preselects the bill the state already references.
                if (m_state.referenceVoucherId == b.id) m_returnOf->setCurrentIndex(m_returnOf->count() - 1);
            }
        });
}

void PurchaseEntryScreen::fillFromBill() {
    const std::int64_t billId = m_returnOf->currentData().toLongLong();
    if (billId == 0) {
        m_state.referenceVoucherId.reset();
        changed();
        return;
    }
    const app::Clock* clock = &m_ctx.ui.clock;
    shell::onCurrentBook<std::optional<OpenedPurchase>>(
        m_ctx.ui.current, this, [billId, clock](app::db::Session& s) { return openReturnOf(s, billId, *clock); },
        [this](std::future<std::optional<OpenedPurchase>>& result) {
            try {
                auto opened = result.get();
                if (!opened) return;
                // The return keeps the date and note already typed.
                opened->state.date = m_state.date;
                opened->state.note = m_state.note;
                // Lines, supplier and reference are all replaced from openReturnOf. The toggle
                // below can only turn batches on.
                m_state = std::move(opened->state);
                if (opened->showBatches) m_batchToggle->setChecked(true);
                fillHeader();
                rebuildLines();
                changed();
                m_itemPicker->input()->setFocus();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
            }
        });
}

void PurchaseEntryScreen::pickItem(std::int64_t itemId) {
    // An item id not in the loaded list does nothing.
    for (const auto& i : m_start.items) {
        if (i.item.itemId != itemId) continue;
        // Milliseconds from the screen's clock seed the new line's key.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            m_ctx.ui.clock.now().time_since_epoch())
                            .count();
        const std::size_t before = m_state.lines.size();
        // addItem returns the index of the line it used. If the line count did not grow, the item
        // went into an existing line, and only that row's quantity widget is refreshed, with
        // signals blocked.
        const std::size_t at = addItem(m_state, i.item, newLineKey(ms));
        // Items that track batches turn the batch columns on.
        if (i.tracksBatches && !m_showBatches) m_batchToggle->setChecked(true);
        if (m_state.lines.size() != before) rebuildLines();
        else if (auto* qty = qobject_cast<shell::NumberField*>(m_lines->cellWidget(static_cast<int>(at), ColQty))) {
            const QSignalBlocker block(qty);
            qty->setCount(m_state.lines[at].qty.count());
        }
        changed();
        // Focuses the quantity and selects it, so typing replaces the value addItem put there.
        if (auto* qty = qobject_cast<shell::NumberField*>(m_lines->cellWidget(static_cast<int>(at), ColQty))) {
            qty->input()->setFocus();
            qty->input()->selectAll();
        }
        return;
    }
}

void PurchaseEntryScreen::save() {
    // m_saving blocks a second save while one is running; a save needs a loaded state and a
    // signed-in user.
    if (m_saving || !m_loaded || !m_ctx.user) return;
    const auto& ui = m_ctx.ui;
    if (const auto problem = saveProblem(m_state)) {
        // The key from saveProblem is looked up in the errors texts.
        say(ui.text("errors", *problem));
        return;
    }
    SaveRequest request;
    request.state = m_state;
    request.draftKey = m_start.draftKey;
    request.editingId = m_start.editingId;
    request.shopStateCode = m_start.shopState;
    request.supplierStateCode = m_start.supplierState;
    // A change needs the right that changeRight picks from the original and edited dates; a new
    // bill or return needs bill.create.
    const std::string right =
        m_start.editingId ? std::string(app::posting::changeRight(m_start.state.date, m_state.date, ui.clock))
                          : std::string("bill.create");
    const std::int64_t userId = m_ctx.user->id;
    // request is captured by value, and the lambda is mutable so the PIN can be moved into it.
    m_gate.ask(m_ctx.user, right, this, [this, request, userId](bool allowed, std::optional<std::string> pin) mutable {
        if (!allowed) return;
        request.ownerPin = std::move(pin);
        m_saving = true;
        // Stops a pending draft write from firing while the save runs.
        m_autosave.stop();
        const app::Clock* clock = &m_ctx.ui.clock;
        shell::onCurrentBook<Saved>(
            m_ctx.ui.current, this,
            [request, userId, clock](app::db::Session& s) {
                Saved out;
                out.result = s.transaction([&](app::db::Tx& tx) { return savePurchase(tx, request, userId, *clock); });
                // The bill is in the books now; a balance that will not read
                // only leaves the saved card shorter.
                try {
                    out.balance = supplierBalance(s, *request.state.partyId);
                } catch (...) {
                }
                return out;
            },
            [this, userId, clock, kind = request.state.kind, name = request.state.partyName,
             editing = request.editingId](std::future<Saved>& result) {
                // Cleared before reading the result, so a failed save can be tried again.
                m_saving = false;
                Saved saved;
                try {
                    saved = result.get();
                } catch (...) {
                    say(m_ctx.ui.errorText(std::current_exception()));
                    return;
                }
                m_saved = true;
                say({});
                const auto& u = m_ctx.ui;
                const auto& r = saved.result;
                const QString title = purchaseText(
                    u, editing ? "billChanged" : kind == Kind::Return ? "returnSaved" : "billSaved", {{"number", r.number}});
                QString detail;
                // A return reports stock going down. A negative balance is shown as owed, so a
                // balance of -20000 shows 20000; zero or above shows settled.
                if (kind == Kind::Return)
                    detail = purchaseText(u, "stockDown", {{"count", r.lineCount}});
                else if (!saved.balance)
                    detail = purchaseText(u, "balanceUnread");
                else if (saved.balance->count() < 0)
                    detail = purchaseText(u, "stockUpOwe",
                                          {{"count", r.lineCount}, {"name", name}, {"amount", -saved.balance->count()}});
                else
                    detail = purchaseText(u, "stockUpSettled", {{"count", r.lineCount}, {"name", name}});
                if (m_ctx.undo)
                    m_ctx.undo->showNotice(title, {detail}, [undo = r.undo, userId, clock](app::db::Session& s) {
                        s.transaction([&](app::db::Tx& tx) { undoPurchaseSave(tx, undo, userId, std::nullopt, *clock); });
                    });
                if (editing) {
                    // After a change, this screen is replaced by a plain entry, which runs load
                    // again with empty params.
                    m_ctx.nav.replace({"purchase.entry", nlohmann::json::object()});
                    return;
                }
                startFresh();
            });
    });
}

void PurchaseEntryScreen::startFresh() {
    const std::string oldKey = m_start.draftKey;
    // Only unsaved work has its old draft discarded; after a save or hold, the old key's data is
    // left alone.
    const bool discard = !m_saved;
    // Keeps the kind, so a fresh start after a return is again a return.
    const Kind kind = m_state.kind;
    m_start.draftKey = newDraftKey(m_ctx.ui.clock);
    m_start.editingId.reset();
    m_start.resumed = false;
    m_state = newState(kind, app::today(m_ctx.ui.clock));
    // There is no supplier yet, so its state code is cleared.
    m_start.supplierState.clear();
    m_saved = false;
    m_resumed->hide();
    m_startFresh->hide();
    fillHeader();
    rebuildLines();
    refreshTotals();
    loadReturnables();
    if (discard) {
        shell::onCurrentBook<bool>(
            m_ctx.ui.current, this,
            [oldKey](app::db::Session& s) {
                s.transaction([&](app::db::Tx& tx) { app::sale::discardDraft(tx, oldKey); });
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
    m_itemPicker->input()->setFocus();
}

void PurchaseEntryScreen::hold() {
    // Refused before load, for a bill being changed, and for an empty state.
    if (!m_loaded || m_start.editingId || isEmpty(m_state)) return;
    const std::string key = m_start.draftKey;
    const Draft draft{m_state, m_total};
    const std::string label = purchaseText(m_ctx.ui, "goodsCame").toStdString();
    const app::Clock* clock = &m_ctx.ui.clock;
    // Stops the timer so no autosave writes under the key being held.
    m_autosave.stop();
    shell::onCurrentBook<int>(
        m_ctx.ui.current, this,
        [key, draft, label, clock](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) { return holdPurchase(tx, key, draft, label, *clock); });
        },
        [this, key](std::future<int>& result) {
            try {
                result.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            if (m_ctx.undo)
                m_ctx.undo->showNotice(purchaseText(m_ctx.ui, "billHeld"), {}, [key](app::db::Session& s) {
                    app::sale::deleteHeldBill(s, key);
                });
            // startFresh discards the old draft only when m_saved is false, so this flag must be
            // set before it is called.
            m_saved = true;  // the held draft stays as it is
            startFresh();
        });
}

}  // namespace features::purchase
