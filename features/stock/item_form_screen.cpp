/*
 * Edits one stock item, either a new one or an existing one. The screen builds every card up front
 * and keeps the form hidden. It then loads the masters and the item through the current book, and
 * fill copies them into the widgets. On save, collect reads the widgets back into an ItemForm, and
 * a background transaction stores it. After that, an undo notice is offered and the navigator
 * moves to the saved item's page. The fields m_ready, m_dirty and m_saving are shared by every
 * handler: they gate dirty marking, the leave-confirmation guard and repeat saves. Enter moves
 * focus along fieldOrder instead of acting on the focused widget.
 */
#include "features/stock/item_form_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/chips.h"
#include "shell/dialogs.h"
#include "shell/flow_layout.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/navigation.h"
#include "shell/number_field.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"

namespace features::stock {

namespace {

using app::stock::ItemForm;
using app::stock::ItemKind;

// These are the data values of the first and last category combo entries. collect only stores a
// category id greater than zero, so neither value is ever saved as a category.
constexpr std::int64_t kNoCategory = 0;
constexpr std::int64_t kNewCategory = -1;
// Each value becomes a GST chip whose key is its decimal string. For example, 1800 gives the key
// "1800", which collect turns back into BasisPoints with std::stoll.
constexpr std::int64_t kGstRates[] = {0, 25, 300, 500, 1200, 1800, 2800};
constexpr std::int64_t kDefaultFactor = 12'000;  // 1 box = 12 of the item's unit
// This is also the HSN edit's maximum length, and the textEdited handler truncates the filtered
// digits to this count.
constexpr int kHsnDigits = 8;

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// An input with a muted line under it that says what it is for.
QWidget* withHint(QWidget* input, const QString& hint, QWidget* parent) {
    // addWidget moves the input into this box, so the caller puts the box, not the input, into the
    // form row.
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    shell::spaceLayout(l, 0, 1);
    l->addWidget(input);
    auto* line = shell::plainLabel(hint, box);
    shell::setTextRole(line, shell::TextRole::Caption);
    l->addWidget(line);
    return box;
}

// Labels beside the inputs while they fit, above them on a narrow window or
// in a language with long words.
QFormLayout* formIn(QVBoxLayout* card) {
    // The layout is created without a parent; addLayout hands its ownership to the card's column.
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    shell::spaceLayout(form, 0, 2);
    card->addLayout(form);
    return form;
}

// A fresh list is built on each call. fill calls this again with the loaded rate so that setChips
// can mark that chip as chosen.
std::vector<std::pair<std::string, QString>> gstChips() {
    std::vector<std::pair<std::string, QString>> chips;
    for (const auto bp : kGstRates) chips.emplace_back(std::to_string(bp), percentText(app::BasisPoints{bp}));
    return chips;
}

// A quantity field is made again when the unit's decimals change; its box
// keeps its place in the form.
QWidget* holderOf(QWidget* field, QWidget* parent) {
    // With zero margins the holder is no larger than its field. The focus proxy lets label buddies
    // and setFocus on the holder reach whichever field replaceQuantity has put inside.
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(field);
    box->setFocusProxy(field);
    return box;
}

// The buddy is what a label's mnemonic focuses.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = shell::plainLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// The status label is added before build so that showGone can insert its back button right after
// it. The form stays hidden until loaded succeeds.
ItemFormScreen::ItemFormScreen(const shell::ScreenContext& context, std::optional<std::int64_t> itemId, QWidget* parent)
    : QWidget(parent), m_ctx(context), m_itemId(itemId) {
    setObjectName("itemForm");
    // Only an existing item sets this title property here.
    if (m_itemId) setProperty(shell::kScreenTitleProperty, m_ctx.ui.text("shell", "titleStockChange"));
    m_layout = new QVBoxLayout(this);
    shell::spaceLayout(m_layout, 0, 3);
    m_status = shell::plainLabel("", this, "itemFormStatus");
    m_status->setVisible(false);
    m_layout->addWidget(m_status);
    build();
    m_formBox->setVisible(false);
    setFocusProxy(m_name);

    // This shortcut matches the one printed on the save button's label.
    shell::addScreenKey(m_ctx.keys, this, {"Ctrl+A"}, [this] { save(); });
    // The guard answers yes at once when nothing changed; otherwise it asks before leaving. The
    // focused widget is held in a QPointer because it can be deleted while the modal dialog runs,
    // for example a quantity field swapped by replaceQuantity. In that case the pointer turns null
    // and no focus is restored.
    m_removeGuard = m_ctx.nav.addGuard([this](const shell::NavEntry&, shell::Navigator::Answer answer) {
        if (!m_dirty) return answer(true);
        const auto& ui = m_ctx.ui;
        const QPointer<QWidget> was = QApplication::focusWidget();
        const bool leave = shell::confirm(this, stockText(ui, "leaveTitle"), stockText(ui, "leaveBody"),
                                          stockText(ui, "leave"), stockText(ui, "stay"), "leaveItemForm");
        if (!leave && was) was->setFocus();  // back to the field the user was typing in
        answer(leave);
    });

    // The task holds only the id, never the screen. It leaves Loaded.form empty when the id names
    // a missing or deleted item, and loaded then shows the item-gone message.
    struct Task {
        std::optional<std::int64_t> id;
        Loaded operator()(app::db::Session& s) const {
            Loaded out;
            out.masters = app::stock::loadItemMasters(s);
            if (!id) {
                out.form = app::stock::newItemForm(s);
            } else if (const auto item = app::stock::loadItem(s, *id); item && !item->deleted) {
                out.form = app::stock::itemForm(s, *item);
            }
            return out;
        }
    };
    // A loading failure ends the same way as a missing item: the form stays hidden and showGone
    // shows the error text.
    shell::onCurrentBook<Loaded>(m_ctx.ui.current, this, Task{m_itemId}, [this](std::future<Loaded>& result) {
        try {
            loaded(result.get());
        } catch (...) {
            showGone(m_ctx.ui.errorText(std::current_exception()));
        }
    });
}

// The guard is removed only while the navigator still exists; m_navGone is set by the ancestor
// watch in showEvent.
ItemFormScreen::~ItemFormScreen() {
    // When the whole window goes, the navigator has gone before its screens.
    if (m_removeGuard && !m_navGone) m_removeGuard();
}

void ItemFormScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The ancestors are connected only once, on the first show, so later shows add no duplicate
    // connections.
    if (m_watchingAncestors) return;
    m_watchingAncestors = true;
    // A screen is only ever deleted on its own while its frame lives; an
    // ancestor going means the window is closing, and the navigator (a member
    // of the shell) is already destroyed by the time this screen is.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        connect(w, &QObject::destroyed, this, [this] { m_navGone = true; });
}

// Each number field marks the form dirty when its value changes and moves focus along fieldOrder
// on Enter. It starts under m_formBox; callers that put it in a row box reparent it.
shell::NumberField* ItemFormScreen::numberField(const shell::NumberFieldOptions& options, const char* name) {
    auto* field = new shell::NumberField(m_ctx.ui, options, m_formBox);
    field->setObjectName(name);
    connect(field, &shell::NumberField::valueChanged, this, [this] { markDirty(); });
    connect(field, &shell::NumberField::entered, this, [this, field] { moveNext(field); });
    return field;
}

// textEdited fires only for typing, not for setText, so fill never marks the form dirty through
// this connection. Enter on these edits is handled by eventFilter.
QLineEdit* ItemFormScreen::lineEdit(const char* name) {
    auto* edit = new QLineEdit(m_formBox);
    edit->setObjectName(name);
    connect(edit, &QLineEdit::textEdited, this, [this] { markDirty(); });
    watchKeys(edit);
    return edit;
}

// Every widget passed here sends its key presses to eventFilter, which turns a plain Enter into a
// move to the next field.
void ItemFormScreen::watchKeys(QWidget* w) { w->installEventFilter(this); }

// The cards are added in their visual order, while fieldOrder fixes the Enter order separately.
// The closing stretch keeps the form and status at the top of the screen.
void ItemFormScreen::build() {
    m_formBox = new QWidget(this);
    auto* column = new QVBoxLayout(m_formBox);
    shell::spaceLayout(column, 0, 3);
    m_layout->addWidget(m_formBox);
    column->addWidget(buildNameCard());
    column->addWidget(buildRatesCard());
    column->addWidget(buildPriceListCard());
    column->addWidget(buildStockCard());
    column->addWidget(buildUnitsCard());
    column->addWidget(buildCodesCard());

    auto* actions = new QWidget(m_formBox);
    auto* row = new shell::FlowLayout(actions);
    shell::spaceLayout(row, 0, 2);
    m_save = new shell::KeyButton(stockText(m_ctx.ui, "save") + "  Ctrl+A", actions);
    m_save->setObjectName("saveItem");
    shell::setButtonKind(m_save, shell::ButtonKind::Primary);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(m_save);
    m_message = shell::plainLabel("", actions, "itemFormMessage");
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->setVisible(false);
    row->addWidget(m_message);
    column->addWidget(actions);
    m_layout->addStretch();
}

QWidget* ItemFormScreen::buildNameCard() {
    const auto& ui = m_ctx.ui;
    auto* card = shell::card(m_formBox, "nameCard");
    // This relies on shell::card giving each card a QVBoxLayout; every build*Card method makes the
    // same cast.
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(shell::heading(stockText(ui, "sectionName"), card));
    m_kind = new shell::ChipRow("itemKind", card);
    // Goods is chosen until fill sets the loaded item's kind.
    m_kind->setChips({{"goods", stockText(ui, "kindGoods")}, {"service", stockText(ui, "kindService")}}, "goods");
    connect(m_kind, &shell::ChipRow::chosen, this, [this] {
        markDirty();
        // For a service, kindChanged hides the stock and units cards and renames the HSN label.
        kindChanged();
    });
    l->addWidget(m_kind);
    auto* form = formIn(l);

    m_name = lineEdit("itemName");
    form->addRow(fieldLabel(stockText(ui, "nameEnglish"), m_name, card), m_name);
    m_nameLocal = lineEdit("itemNameLocal");
    form->addRow(fieldLabel(stockText(ui, "nameHindi"), m_nameLocal, card), m_nameLocal);
    m_aliases = lineEdit("itemAliases");
    form->addRow(fieldLabel(stockText(ui, "otherNames"), m_aliases, card),
                 withHint(m_aliases, stockText(ui, "otherNamesHint"), card));

    // The combo and the new-category editor share one form row. categoryChosen and
    // cancelNewCategory show exactly one of them at a time.
    auto* categoryBox = new QWidget(card);
    auto* cl = new QHBoxLayout(categoryBox);
    shell::spaceLayout(cl, 0, 2);
    m_category = new QComboBox(categoryBox);
    m_category->setObjectName("itemCategory");
    watchKeys(m_category);
    // activated fires only on a user's choice. Selecting an index in code, as fill does, does not
    // reach categoryChosen through this connection.
    connect(m_category, &QComboBox::activated, this, [this] {
        markDirty();
        categoryChosen();
    });
    cl->addWidget(m_category, 1);
    m_newCategoryBox = new QWidget(categoryBox);
    auto* nl = new QHBoxLayout(m_newCategoryBox);
    shell::spaceLayout(nl, 0, 2);
    m_newCategory = lineEdit("newCategory");
    m_newCategory->setParent(m_newCategoryBox);
    m_newCategory->setPlaceholderText(stockText(ui, "newCategoryName"));
    nl->addWidget(m_newCategory, 1);
    auto* cancel = new shell::KeyButton(ui.text("common", "cancel"), m_newCategoryBox);
    cancel->setObjectName("cancelNewCategory");
    connect(cancel, &QPushButton::clicked, this, [this] { cancelNewCategory(); });
    nl->addWidget(cancel);
    m_newCategoryBox->setVisible(false);
    cl->addWidget(m_newCategoryBox, 1);
    form->addRow(fieldLabel(stockText(ui, "category"), m_category, card), categoryBox);

    m_unit = new QComboBox(card);
    m_unit->setObjectName("itemUnit");
    watchKeys(m_unit);
    connect(m_unit, &QComboBox::activated, this, [this] {
        markDirty();
        // unitChanged redoes everything that depends on the unit: the per-unit caption, the
        // decimals of the quantity fields, and the unit lists of the conversion rows.
        unitChanged();
    });
    form->addRow(fieldLabel(stockText(ui, "unit"), m_unit, card), m_unit);
    return card;
}

QWidget* ItemFormScreen::buildRatesCard() {
    const auto& ui = m_ctx.ui;
    auto* card = shell::card(m_formBox, "ratesCard");
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(shell::heading(stockText(ui, "sectionRates"), card));
    auto* form = formIn(l);

    auto* saleBox = new QWidget(card);
    auto* sl = new QHBoxLayout(saleBox);
    shell::spaceLayout(sl, 0, 2);
    m_sale = numberField(shell::NumberField::money(), "saleRate");
    m_sale->setParent(saleBox);
    sl->addWidget(m_sale, 1);
    m_saleUnit = shell::plainLabel("", saleBox, "saleRateUnit");
    sl->addWidget(m_saleUnit);
    form->addRow(fieldLabel(stockText(ui, "sellingRate"), m_sale, card), saleBox);

    m_purchase = numberField(shell::NumberField::money(), "purchaseRate");
    // This runs only for a new item and only until the user types in the bought-at field. Until
    // then the opening rate follows the buying rate, and an empty buying rate sets it to 0.
    connect(m_purchase, &shell::NumberField::valueChanged, this, [this] {
        // A new item's opening stock was mostly bought at today's buying rate.
        if (!m_itemId && !m_openingRateTouched)
            m_openingRate->setCount(m_purchase->count().value_or(0));
    });
    form->addRow(fieldLabel(stockText(ui, "buyingRate"), m_purchase, card), m_purchase);
    m_mrp = numberField(shell::NumberField::money(), "mrp");
    form->addRow(fieldLabel(stockText(ui, "mrp"), m_mrp, card), m_mrp);

    m_inclusive = new QCheckBox(stockText(ui, "rateIncludesGst"), card);
    m_inclusive->setObjectName("rateIncludesGst");
    watchKeys(m_inclusive);
    m_inclusiveBody = shell::plainLabel("", card, "rateIncludesGstBody");
    shell::setTextRole(m_inclusiveBody, shell::TextRole::Caption);
    // toggled fires on every change, including fill's setChecked, so the caption is always
    // current. clicked fires only for the user, so only a click marks the form dirty.
    connect(m_inclusive, &QCheckBox::toggled, this, [this](bool on) {
        m_inclusiveBody->setText(stockText(m_ctx.ui, on ? "includesGstBody" : "addsGstBody"));
    });
    connect(m_inclusive, &QCheckBox::clicked, this, [this] { markDirty(); });
    auto* inclusiveBox = new QWidget(card);
    auto* il = new QVBoxLayout(inclusiveBox);
    shell::spaceLayout(il, 0, 1);
    il->addWidget(m_inclusive);
    il->addWidget(m_inclusiveBody);
    form->addRow(inclusiveBox);

    m_gst = new shell::ChipRow("gstRate", card);
    m_gst->setChips(gstChips(), "0");
    // Watching each chip button lets eventFilter click the chip under focus on Enter before it
    // moves on.
    for (auto* b : m_gst->findChildren<QPushButton*>()) watchKeys(b);
    connect(m_gst, &shell::ChipRow::chosen, this, [this] { markDirty(); });
    form->addRow(fieldLabel(stockText(ui, "gstRate"), m_gst, card), m_gst);

    m_hsn = lineEdit("hsnCode");
    m_hsn->setMaxLength(kHsnDigits);
    // Pasting "12 34-56" leaves "123456", which replaces the text. setText does not emit
    // textEdited, so the replacement does not run this handler again.
    connect(m_hsn, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString digits;
        for (const QChar c : text)
            if (c >= '0' && c <= '9') digits += c;
        digits.truncate(kHsnDigits);
        if (digits != text) m_hsn->setText(digits);
    });
    // The label is kept so that kindChanged can switch its text between the HSN and SAC captions.
    m_hsnLabel = fieldLabel(stockText(ui, "hsnCode"), m_hsn, card);
    form->addRow(m_hsnLabel, withHint(m_hsn, stockText(ui, "hsnHint"), card));

    m_cess = numberField(shell::NumberField::rate(), "cessRate");
    form->addRow(fieldLabel(stockText(ui, "cess"), m_cess, card), m_cess);
    return card;
}

QWidget* ItemFormScreen::buildPriceListCard() {
    const auto& ui = m_ctx.ui;
    auto* card = shell::card(m_formBox, "priceListCard");
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(shell::heading(stockText(ui, "sectionSpecialRates"), card));
    // This form stays empty until fill adds one row for each price list in the masters.
    m_priceForm = formIn(l);

    m_newListBox = new QWidget(card);
    auto* nl = new QFormLayout(m_newListBox);
    nl->setRowWrapPolicy(QFormLayout::WrapLongRows);
    shell::spaceLayout(nl, 0, 2);
    m_newListName = lineEdit("newPriceListName");
    m_newListName->setParent(m_newListBox);
    nl->addRow(fieldLabel(stockText(ui, "rateListName"), m_newListName, m_newListBox), m_newListName);
    m_newListRate = numberField(shell::NumberField::money(), "newPriceListRate");
    m_newListRate->setParent(m_newListBox);
    nl->addRow(fieldLabel(stockText(ui, "rateListRate"), m_newListRate, m_newListBox), m_newListRate);
    // The box is hidden until openNewPriceList. collect reads it only while it is visible and its
    // name is not blank.
    m_newListBox->setVisible(false);
    l->addWidget(m_newListBox);

    m_addPriceList = new shell::KeyButton(stockText(ui, "addRateList"), card);
    m_addPriceList->setObjectName("addPriceList");
    connect(m_addPriceList, &QPushButton::clicked, this, [this] { openNewPriceList(); });
    l->addWidget(m_addPriceList, 0, Qt::AlignLeft);
    return card;
}

QWidget* ItemFormScreen::buildStockCard() {
    const auto& ui = m_ctx.ui;
    // The stock and units cards are kept as members because kindChanged hides them for a service.
    m_stockCard = shell::card(m_formBox, "stockCard");
    auto* l = static_cast<QVBoxLayout*>(m_stockCard->layout());
    l->addWidget(shell::heading(stockText(ui, "sectionStock"), m_stockCard));
    m_stockForm = formIn(l);

    // Zero decimals is only a starting value. unitChanged, called at the end of fill, swaps in a
    // field with the loaded unit's decimals.
    m_opening = numberField(shell::NumberField::quantity(0), "openingStock");
    auto* openingBox = holderOf(m_opening, m_stockCard);
    // The label text differs between a new item and an existing one. Its buddy is the holder,
    // whose focus proxy follows the current field.
    m_openingLabel = fieldLabel(stockText(ui, m_itemId ? "stockAtStart" : "stockToday"), openingBox, m_stockCard);
    m_stockForm->addRow(m_openingLabel, openingBox);
    m_openingRate = numberField(shell::NumberField::money(), "openingRate");
    // Only typing sets this flag. The setCount from the buying-rate handler leaves it clear, so
    // the copying goes on until the user edits the field.
    connect(m_openingRate->input(), &QLineEdit::textEdited, this, [this] { m_openingRateTouched = true; });
    m_stockForm->addRow(fieldLabel(stockText(ui, "boughtAt"), m_openingRate, m_stockCard), m_openingRate);
    m_minStock = numberField(shell::NumberField::quantity(0), "minStock");
    auto* minHolder = holderOf(m_minStock, m_stockCard);
    auto* minBox = withHint(minHolder, stockText(ui, "keepAtLeastHint"), m_stockCard);
    // The label's buddy is the inner holder, not the hint box, so the mnemonic reaches the field
    // through the holder's focus proxy.
    m_stockForm->addRow(fieldLabel(stockText(ui, "keepAtLeast"), minHolder, m_stockCard), minBox);

    // Each switch is placed below the form, under the card's column, and marks the form dirty only
    // on a user's click.
    const auto addSwitch = [&](const char* key, const char* name) {
        auto* box = new QCheckBox(stockText(ui, key), m_stockCard);
        box->setObjectName(name);
        watchKeys(box);
        connect(box, &QCheckBox::clicked, this, [this] { markDirty(); });
        l->addWidget(box);
        return box;
    };
    m_daily = addSwitch("dailyRate", "dailyRate");
    m_batches = addSwitch("trackBatches", "trackBatches");
    m_serials = addSwitch("trackSerials", "trackSerials");
    return m_stockCard;
}

QWidget* ItemFormScreen::buildUnitsCard() {
    const auto& ui = m_ctx.ui;
    m_unitsCard = shell::card(m_formBox, "unitsCard");
    auto* l = static_cast<QVBoxLayout*>(m_unitsCard->layout());
    l->addWidget(shell::heading(stockText(ui, "sectionUnits"), m_unitsCard));
    // Rows made by addConversion are stacked here, in the same order as m_conversions.
    m_conversionBox = new QVBoxLayout;
    shell::spaceLayout(m_conversionBox, 0, 2);
    l->addLayout(m_conversionBox);
    m_addConversion = new shell::KeyButton(stockText(ui, "addSecondUnit"), m_unitsCard);
    m_addConversion->setObjectName("addSecondUnit");
    // The handler picks the first unit other than the item's own, but a unit with code "box" wins
    // and stops the search. For example, with pcs as id 1 and the own unit, kg as id 2 and box as
    // id 3, pick becomes 2 and then 3. When the item's own unit is the only one, pick stays 0 and
    // no row is added.
    connect(m_addConversion, &QPushButton::clicked, this, [this] {
        const auto own = unitId();
        std::int64_t pick = 0;
        for (const auto& u : m_masters.units)
            if (u.id != own && (u.code == "box" || pick == 0)) {
                pick = u.id;
                if (u.code == "box") break;
            }
        if (pick == 0) return;
        markDirty();
        addConversion(pick, app::MilliQty{kDefaultFactor});
        // The new row is the last entry of m_conversions, so focus goes straight to its unit
        // combo.
        m_conversions.back().unit->setFocus(Qt::TabFocusReason);
    });
    l->addWidget(m_addConversion, 0, Qt::AlignLeft);
    return m_unitsCard;
}

QWidget* ItemFormScreen::buildCodesCard() {
    const auto& ui = m_ctx.ui;
    auto* card = shell::card(m_formBox, "codesCard");
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(shell::heading(stockText(ui, "sectionCodes"), card));
    auto* form = formIn(l);

    auto* barcodeBox = new QWidget(card);
    auto* bl = new QHBoxLayout(barcodeBox);
    shell::spaceLayout(bl, 0, 2);
    m_barcode = lineEdit("barcode");
    m_barcode->setParent(barcodeBox);
    bl->addWidget(m_barcode, 1);
    m_makeBarcode = new shell::KeyButton(stockText(ui, "makeBarcode"), barcodeBox);
    m_makeBarcode->setObjectName("makeBarcode");
    // An internal barcode is made from the item id, so the button is shown only for an existing
    // item.
    m_makeBarcode->setVisible(m_itemId.has_value());
    bl->addWidget(m_makeBarcode);
    // textChanged also fires for setText, so the trimmed text runs this handler once more and then
    // sets the button state. Making a barcode is possible only while the field is empty.
    connect(m_barcode, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A scanner or a paste brings spaces a barcode never has.
        const QString trimmed = text.trimmed();
        if (trimmed != text) {
            m_barcode->setText(trimmed);
            return;
        }
        m_makeBarcode->setEnabled(text.isEmpty());
    });
    connect(m_makeBarcode, &QPushButton::clicked, this, [this] {
        // This repeats the button's conditions, because the button could be clicked before
        // textChanged updated it.
        if (!m_itemId || !m_barcode->text().isEmpty()) return;
        m_barcode->setText(qs(app::stock::internalBarcode(*m_itemId)));
        markDirty();
        m_barcode->setFocus();
    });
    form->addRow(fieldLabel(stockText(ui, "barcode"), m_barcode, card), barcodeBox);
    m_sku = lineEdit("itemCode");
    form->addRow(fieldLabel(stockText(ui, "itemCode"), m_sku, card), m_sku);
    return card;
}

// m_masters is set before fill because fill reads it for every combo and price list. m_ready is
// set only after fill, so markDirty calls made while filling leave m_dirty false.
void ItemFormScreen::loaded(const Loaded& got) {
    if (!got.form) return showGone(m_ctx.ui.text("errors", "itemGone"));
    m_masters = got.masters;
    m_form = *got.form;
    fill(m_form);
    m_ready = true;
    m_dirty = false;
    m_formBox->setVisible(true);
    m_name->setFocus();
}

// The form stays hidden and m_ready stays false, so save and Ctrl+A do nothing. Focus goes to the
// added back button.
void ItemFormScreen::showGone(const QString& message) {
    m_formBox->setVisible(false);
    m_status->setText(message);
    m_status->setVisible(true);
    auto* back = new shell::KeyButton(m_ctx.ui.text("shell", "back"), this);
    back->setObjectName("itemGoneBack");
    connect(back, &QPushButton::clicked, this, [this] { m_ctx.nav.back(); });
    m_layout->insertWidget(m_layout->indexOf(m_status) + 1, back, 0, Qt::AlignLeft);
    setFocusProxy(back);
    back->setFocus();
}

// The order matters here. Conversions are added before unitChanged so that their rows pick up the
// loaded unit's label and unit list, and the quantity fields get their decimals last.
void ItemFormScreen::fill(const ItemForm& f) {
    const auto& ui = m_ctx.ui;
    m_kind->setChips({{"goods", stockText(ui, "kindGoods")}, {"service", stockText(ui, "kindService")}},
                     f.kind == ItemKind::Service ? "service" : "goods");
    m_name->setText(qs(f.name));
    m_nameLocal->setText(qs(f.nameLocal));
    m_aliases->setText(qs(f.aliases));

    // The entries are: no category (0), every category from the masters, then "new category" (-1).
    m_category->clear();
    m_category->addItem(stockText(ui, "noCategory"), QVariant::fromValue<qlonglong>(kNoCategory));
    for (const auto& c : m_masters.categories)
        m_category->addItem(shownNames(ui, c.name, c.nameLocal).main, QVariant::fromValue<qlonglong>(c.id));
    m_category->addItem(stockText(ui, "newCategory"), QVariant::fromValue<qlonglong>(kNewCategory));
    // findData returns -1 for an id not in the list, so std::max falls back to index 0, which
    // means no category. For example, a categoryId of 7 that is absent from the masters ends up as
    // none.
    const int at = f.categoryId ? m_category->findData(QVariant::fromValue<qlonglong>(*f.categoryId)) : 0;
    m_category->setCurrentIndex(std::max(at, 0));
    // m_lastCategory holds the last real choice. cancelNewCategory returns to it, and collect
    // reads the category id from it.
    m_lastCategory = m_category->currentIndex();
    m_newCategory->setText(qs(f.newCategory));
    if (!f.newCategory.empty()) categoryChosen();

    m_unit->clear();
    for (const auto& u : m_masters.units) m_unit->addItem(unitLabel(ui, u.code), QVariant::fromValue<qlonglong>(u.id));
    // An unknown unit id falls back to the first unit in the list.
    m_unit->setCurrentIndex(std::max(m_unit->findData(QVariant::fromValue<qlonglong>(f.unitId)), 0));

    m_sale->setCount(f.saleRate.count());
    m_purchase->setCount(f.purchaseRate.count());
    // An item without an MRP leaves the field empty instead of showing 0.
    m_mrp->setCount(f.mrp ? std::optional(f.mrp->count()) : std::nullopt);
    m_inclusive->setChecked(f.priceInclusive);
    m_inclusiveBody->setText(stockText(ui, f.priceInclusive ? "includesGstBody" : "addsGstBody"));
    // The same chips again: only the checked one moves.
    m_gst->setChips(gstChips(), std::to_string(f.gstRate.count()));
    m_hsn->setText(qs(f.hsn));
    m_cess->setCount(f.cessRate.count());

    // Only loaded calls fill, so these rows are added once. m_priceBoxes follows the masters'
    // order, and a list with no saved rate keeps an empty field showing the same-as-selling
    // placeholder.
    for (const auto& list : m_masters.priceLists) {
        auto* field = numberField(shell::NumberField::money(), "priceListRate");
        field->input()->setPlaceholderText(stockText(ui, "sameAsSelling"));
        for (const auto& r : f.priceRates)
            if (r.priceListId == list.id && r.rate) field->setCount(r.rate->count());
        auto* label = shell::plainLabel(qs(list.name), m_formBox);
        label->setBuddy(field);
        m_priceForm->addRow(label, field);
        m_priceBoxes.push_back({list.id, field});
    }

    m_opening->setCount(f.openingStock.count());
    m_openingRate->setCount(f.openingRate.count());
    m_minStock->setCount(f.minStock.count());
    m_daily->setChecked(f.dailyRate);
    m_batches->setChecked(f.trackBatches);
    m_serials->setChecked(f.trackSerials);
    for (const auto& c : f.conversions) addConversion(c.unitId, c.factor);

    m_barcode->setText(qs(f.barcode));
    m_sku->setText(qs(f.sku));
    unitChanged();
    kindChanged();
}

// collect starts from the loaded form, so values this screen never edits are saved as they were
// loaded.
ItemForm ItemFormScreen::collect() const {
    ItemForm f = m_form;  // the variant link and attributes ride along as loaded
    f.kind = m_kind->current() == "service" ? ItemKind::Service : ItemKind::Goods;
    f.name = m_name->text().trimmed().toStdString();
    f.nameLocal = m_nameLocal->text().trimmed().toStdString();
    f.aliases = m_aliases->text().trimmed().toStdString();
    f.newCategory.clear();
    f.categoryId.reset();
    // isVisibleTo(m_formBox) checks visibility within the form box, so the result does not depend
    // on whether the screen itself is shown.
    if (m_newCategoryBox->isVisibleTo(m_formBox) && !m_newCategory->text().trimmed().isEmpty()) {
        f.newCategory = m_newCategory->text().trimmed().toStdString();
    } else if (const auto id = m_category->itemData(m_lastCategory).toLongLong(); id > 0) {
        f.categoryId = id;
    }
    f.unitId = unitId();
    f.saleRate = app::Paise{m_sale->count().value_or(0)};
    f.purchaseRate = app::Paise{m_purchase->count().value_or(0)};
    f.mrp = m_mrp->paise();
    f.priceInclusive = m_inclusive->isChecked();
    // An empty chip key is read as "0".
    f.gstRate = app::BasisPoints{std::stoll(m_gst->current().empty() ? "0" : m_gst->current())};
    f.hsn = m_hsn->text().toStdString();
    f.cessRate = app::BasisPoints{m_cess->count().value_or(0)};
    f.priceRates.clear();
    // Each price list gets the field's paise() value, the same optional form used for the MRP, so
    // an empty field can be stored apart from a zero rate.
    for (const auto& box : m_priceBoxes) f.priceRates.push_back({box.listId, box.field->paise(), {}});
    f.newPriceList.reset();
    if (m_newListBox->isVisibleTo(m_formBox) && !m_newListName->text().trimmed().isEmpty())
        f.newPriceList = app::stock::NewPriceList{m_newListName->text().trimmed().toStdString(),
                                                  app::Paise{m_newListRate->count().value_or(f.saleRate.count())}};
    f.openingStock = app::MilliQty{m_opening->count().value_or(0)};
    f.openingRate = app::Paise{m_openingRate->count().value_or(0)};
    f.minStock = app::MilliQty{m_minStock->count().value_or(0)};
    f.dailyRate = m_daily->isChecked();
    f.trackBatches = m_batches->isChecked();
    f.trackSerials = m_serials->isChecked();
    f.conversions.clear();
    for (const auto& row : m_conversions)
        f.conversions.push_back({row.unit->currentData().toLongLong(), app::MilliQty{row.factor->count().value_or(0)}, {}});
    f.barcode = m_barcode->text().trimmed().toStdString();
    f.sku = m_sku->text().trimmed().toStdString();
    return f;
}

std::int64_t ItemFormScreen::unitId() const {
    // When the combo has no selection, for example when the masters had no units, the loaded unit
    // id is used.
    return m_unit->currentIndex() < 0 ? m_form.unitId : m_unit->currentData().toLongLong();
}

// An id that is not in the masters gives an empty code.
std::string ItemFormScreen::unitCode(std::int64_t id) const {
    for (const auto& u : m_masters.units)
        if (u.id == id) return u.code;
    return {};
}

// The field is rebuilt only when the decimals differ, and the caller must store the returned
// pointer. The new field keeps the old one's name, count and focus, and takes the old field's
// place at index 0 of the holder. The old field is hidden at once and deleted later, since this
// can run while its own signals are still being handled.
shell::NumberField* ItemFormScreen::replaceQuantity(shell::NumberField* old, int decimals) {
    if (old->decimals() == decimals) return old;
    QWidget* holder = old->parentWidget();
    auto* field = numberField(shell::NumberField::quantity(decimals), old->objectName().toUtf8().constData());
    field->setParent(holder);
    field->setCount(old->count());
    const bool focused = old->input()->hasFocus();
    static_cast<QVBoxLayout*>(holder->layout())->insertWidget(0, field);
    holder->setFocusProxy(field);
    old->hide();
    old->deleteLater();
    if (focused) field->setFocus();
    return field;
}

void ItemFormScreen::unitChanged() {
    const auto id = unitId();
    const auto code = unitCode(id);
    const QString label = unitLabel(m_ctx.ui, code);
    m_saleUnit->setText(stockText(m_ctx.ui, "perUnit", {{"unit", label.toStdString()}}));
    // The opening stock and minimum stock follow the unit's decimals, while conversion factors
    // keep the 3 decimals set in addConversion.
    const int decimals = unitDecimals(m_masters, id);
    m_opening = replaceQuantity(m_opening, decimals);
    m_minStock = replaceQuantity(m_minStock, decimals);
    for (auto& row : m_conversions) {
        row.ownUnit->setText(label);
        // Each row keeps its chosen unit where it is still offered. A row whose unit has just
        // become the item's own unit falls back to the first entry.
        refillConversionUnits(row, row.unit->currentData().toLongLong());
    }
}

// This only changes what is shown. collect still reads the hidden stock fields for a service, and
// save skips validating number fields that are not visible.
void ItemFormScreen::kindChanged() {
    const bool service = m_kind->current() == "service";
    m_stockCard->setVisible(!service);
    m_unitsCard->setVisible(!service);
    m_hsnLabel->setText(stockText(m_ctx.ui, service ? "sacCode" : "hsnCode"));
}

// Choosing "new category" swaps the combo for the name editor without updating m_lastCategory, so
// a cancel returns to the previous real choice.
void ItemFormScreen::categoryChosen() {
    if (m_category->currentData().toLongLong() != kNewCategory) {
        m_lastCategory = m_category->currentIndex();
        return;
    }
    m_category->setVisible(false);
    m_newCategoryBox->setVisible(true);
    m_newCategory->setFocus();
}

void ItemFormScreen::cancelNewCategory() {
    m_newCategory->clear();
    m_newCategoryBox->setVisible(false);
    m_category->setCurrentIndex(m_lastCategory);
    m_category->setVisible(true);
    m_category->setFocus();
}

// The add button is hidden for good, so at most one new price list goes with a save. The rate
// starts at the current selling rate, or 0.
void ItemFormScreen::openNewPriceList() {
    m_addPriceList->setVisible(false);
    m_newListBox->setVisible(true);
    m_newListRate->setCount(m_sale->count().value_or(0));
    m_newListName->setFocus();
}

// The combo's signals are blocked while it is cleared and refilled. The item's own unit is left
// out, since converting a unit into itself has no meaning.
void ItemFormScreen::refillConversionUnits(ConversionRow& row, std::int64_t keep) {
    const QSignalBlocker quiet(row.unit);
    row.unit->clear();
    const auto own = unitId();
    for (const auto& u : m_masters.units)
        if (u.id != own) row.unit->addItem(unitLabel(m_ctx.ui, u.code), QVariant::fromValue<qlonglong>(u.id));
    row.unit->setCurrentIndex(std::max(row.unit->findData(QVariant::fromValue<qlonglong>(keep)), 0));
}

// The row reads "1 [unit] = [factor] [own unit]" followed by a remove button. The factor is a
// quantity field with 3 decimals that holds the MilliQty count.
void ItemFormScreen::addConversion(std::int64_t unit, app::MilliQty factor) {
    const auto& ui = m_ctx.ui;
    ConversionRow row;
    row.row = new QWidget(m_unitsCard);
    row.row->setObjectName("secondUnitRow");
    auto* l = new shell::FlowLayout(row.row);
    shell::spaceLayout(l, 0, 2);
    l->addWidget(shell::plainLabel("1", row.row));
    row.unit = new QComboBox(row.row);
    row.unit->setObjectName("secondUnit");
    watchKeys(row.unit);
    connect(row.unit, &QComboBox::activated, this, [this] { markDirty(); });
    l->addWidget(row.unit);
    l->addWidget(shell::plainLabel("=", row.row));
    row.factor = numberField(shell::NumberField::quantity(3), "secondUnitFactor");
    row.factor->setParent(row.row);
    row.factor->setCount(factor.count());
    l->addWidget(row.factor);
    row.ownUnit = shell::plainLabel(unitLabel(ui, unitCode(unitId())), row.row);
    l->addWidget(row.ownUnit);
    auto* remove = new shell::KeyButton(stockText(ui, "removeSecondUnit"), row.row);
    remove->setObjectName("removeSecondUnit");
    shell::setButtonKind(remove, shell::ButtonKind::Quiet);
    // The lambda captures the row's widget, not the ConversionRow, because the struct is copied
    // into m_conversions and removeConversion finds the row by its widget.
    QWidget* const rowWidget = row.row;
    connect(remove, &QPushButton::clicked, this, [this, rowWidget] { removeConversion(rowWidget); });
    l->addWidget(remove);
    refillConversionUnits(row, unit);
    m_conversionBox->addWidget(row.row);
    m_conversions.push_back(row);
}

// The row is erased from m_conversions first, so fieldOrder and collect stop seeing it at once.
// The widget is deleted later because the click that called this comes from a button inside it.
void ItemFormScreen::removeConversion(QWidget* row) {
    const auto it = std::find_if(m_conversions.begin(), m_conversions.end(),
                                 [row](const ConversionRow& r) { return r.row == row; });
    if (it == m_conversions.end()) return;
    m_conversions.erase(it);
    row->hide();
    row->deleteLater();
    markDirty();
    m_addConversion->setFocus();
}

// This one list sets both the Enter order and the order in which save checks number fields. It
// includes hidden widgets, such as whichever of the category combo and new-category editor is not
// shown, and moveNext skips those.
std::vector<QWidget*> ItemFormScreen::fieldOrder() const {
    std::vector<QWidget*> order{m_name, m_nameLocal, m_aliases, m_category, m_newCategory, m_unit,
                                m_sale,  m_purchase,  m_mrp,     m_inclusive, m_gst,       m_hsn, m_cess};
    for (const auto& box : m_priceBoxes) order.push_back(box.field);
    order.insert(order.end(), {m_newListName, m_newListRate, m_opening, m_openingRate, m_minStock, m_daily,
                               m_batches, m_serials});
    for (const auto& row : m_conversions) order.insert(order.end(), {row.unit, row.factor});
    order.insert(order.end(), {m_barcode, m_sku, m_save});
    return order;
}

void ItemFormScreen::moveNext(QWidget* from) {
    const auto order = fieldOrder();
    // The match accepts an ancestor, so Enter from a widget inside a listed one, such as a chip
    // inside m_gst, still finds its place. A widget not in the list moves nothing.
    auto it = std::find_if(order.begin(), order.end(),
                           [from](QWidget* w) { return w == from || w->isAncestorOf(from); });
    if (it == order.end()) return;
    for (++it; it != order.end(); ++it) {
        if ((*it)->isVisibleTo(this) && (*it)->isEnabled()) {
            // As Tab does: a field reached by Enter has its text selected, ready to type over.
            (*it)->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// A plain Enter is consumed; the keypad Enter also counts. On a GST chip, the chip is clicked
// first so it gets chosen. A combo or checkbox never sees the key, and any other modifier lets the
// event pass through.
bool ItemFormScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            auto* w = static_cast<QWidget*>(watched);
            if (auto* chip = qobject_cast<QPushButton*>(w); chip && m_gst->isAncestorOf(chip)) chip->click();
            moveNext(w);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Changes made before loaded finishes, such as those from fill, are ignored.
void ItemFormScreen::markDirty() {
    if (m_ready) m_dirty = true;
}

// Empty text hides the message label.
void ItemFormScreen::say(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

// m_saving blocks a second save while one is running. The checks go in order: a blank name first,
// then the first visible number field that is invalid, in field order, which also gets the focus.
void ItemFormScreen::save() {
    if (!m_ready || m_saving) return;
    const auto& ui = m_ctx.ui;
    if (m_name->text().trimmed().isEmpty()) {
        say(ui.text("errors", "itemNameNeeded"));
        m_name->setFocus();
        return;
    }
    for (QWidget* w : fieldOrder()) {
        auto* field = qobject_cast<shell::NumberField*>(w);
        if (field && field->isVisibleTo(this) && !field->isValid()) {
            say(field->error());
            field->setFocus();
            return;
        }
    }
    const ItemForm form = collect();
    m_saving = true;
    m_save->setEnabled(false);
    say({});

    struct Outcome {
        app::stock::SavedItem saved;
        std::optional<app::stock::ItemSnapshot> snapshot;
    };
    // The database task takes copies of the form, id and user, and does not capture the screen. A
    // missing user saves with user id 0.
    const auto itemId = m_itemId;
    const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
    const app::Clock& clock = ui.clock;
    shell::onCurrentBook<Outcome>(
        ui.current, this,
        [form, itemId, userId, &clock](app::db::Session& s) {
            Outcome out;
            // For an edit, the snapshot is read before the save transaction, so undo can restore
            // the item as it was. A new item has no snapshot.
            if (itemId) out.snapshot = app::stock::snapshotItem(s, *itemId);
            out.saved = s.transaction(
                [&](app::db::Tx& tx) { return app::stock::saveItem(tx, form, itemId, userId, clock); });
            return out;
        },
        [this, name = form.name, userId](std::future<Outcome>& result) {
            Outcome out;
            try {
                out = result.get();
            } catch (...) {
                m_saving = false;
                m_save->setEnabled(true);
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            const auto& texts = m_ctx.ui;
            const std::int64_t id = out.saved.itemId;
            // m_dirty is cleared before nav.replace, so the leave guard lets the navigation
            // through without asking.
            m_dirty = false;
            if (m_ctx.undo) {
                const QString message =
                    stockText(texts, out.saved.created ? "itemAdded" : "itemSaved", {{"name", name}});
                auto* const toast = m_ctx.undo;
                // Undo for a new item deletes it asynchronously. The callback captures pointers
                // into the shared context, not this screen.
                if (out.saved.created) {
                    auto* const current = &texts.current;
                    auto* const nav = &m_ctx.nav;
                    const app::Clock* const now = &texts.clock;
                    toast->showNoticeAsync(message, {}, [toast, current, nav, now, id, name, userId](shell::UndoToast::Done done) {
                        shell::onCurrentBook<void>(
                            *current, toast,
                            [id, name, userId, now](app::db::Session& s) {
                                s.transaction([&](app::db::Tx& tx) {
                                    app::stock::deleteItem(tx, id, name, userId, std::nullopt, *now);
                                });
                            },
                            [nav, id, done](std::future<void>& f) {
                                try {
                                    f.get();
                                } catch (...) {
                                    return done(std::current_exception());
                                }
                                // Off the page of an item that is no longer there.
                                if (nav->current() == shell::NavEntry{"stock.item", nlohmann::json{{"itemId", id}}})
                                    nav->back();
                                done(nullptr);
                            });
                    });
                } else {
                    // Undo for an edited item restores the snapshot taken before the save.
                    toast->showNotice(message, {}, [id, snapshot = *out.snapshot, userId](app::db::Session& s) {
                        s.transaction([&](app::db::Tx& tx) { app::stock::restoreItem(tx, id, snapshot, userId); });
                    });
                }
            }
            // This form's entry is replaced with the saved item's page, whether the item is new or
            // was edited.
            m_ctx.nav.replace({"stock.item", nlohmann::json{{"itemId", id}}});
        });
}

}  // namespace features::stock
