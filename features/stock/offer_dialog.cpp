/*
 * Builds a dialog that creates a new stock offer or changes an existing one. The constructor fills
 * every input either from the offer's stored fields or from defaults for today, and the kind and
 * scope chip rows show and hide the matching inputs through setKind and setScope. Items and
 * categories load in the background from the current book and are handled by mastersArrived, which
 * fills both pickers and the category list. save checks the visible number fields, gathers the
 * form with collect, writes it in a transaction off the UI thread and, on success, offers an undo
 * before closing. An event filter makes Enter move from input to input.
 */
#include "features/stock/offer_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/stock/stock_list.h"
#include "features/stock/stock_ui.h"
#include "shell/app_shell.h"
#include "shell/async.h"
#include "shell/chips.h"
#include "shell/keys.h"
#include "shell/labels.h"
#include "shell/navigation.h"
#include "shell/number_field.h"
#include "shell/picker_box.h"
#include "shell/undo_toast.h"

namespace features::stock {

using app::stock::OfferKind;
using app::stock::OfferScope;

namespace {

// Used for display in the date edits only. Dates are read and written as ISO text by dateOf and
// collect.
constexpr char kDateFormat[] = "dd-MM-yyyy";

std::string kindCode(OfferKind kind) { return std::string(app::stock::offerKindCode(kind)); }

// The scope chips' chosen handler maps these same three strings back to scopes, so the two places
// must change together. Any scope other than Item or Category becomes "bill".
std::string scopeCode(OfferScope scope) {
    return scope == OfferScope::Item ? "item" : scope == OfferScope::Category ? "category" : "bill";
}

// Expects ISO text such as "2024-03-01". Empty or malformed text gives the fallback, so an unset
// date still opens its editor on today.
QDate dateOf(const std::string& text, const QDate& fallback) {
    const QDate d = QDate::fromString(QString::fromStdString(text), Qt::ISODate);
    return d.isValid() ? d : fallback;
}

// An input with a muted line under it that says what it is for.
QWidget* withHint(QWidget* input, const QString& hint, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    shell::spaceLayout(l, 0, 1);
    l->addWidget(input);
    auto* line = shell::plainLabel(hint, box);
    shell::setTextRole(line, shell::TextRole::Caption);
    l->addWidget(line);
    // Focus given to the wrapper, by a label buddy or by focusNextChild, lands on the input
    // itself.
    box->setFocusProxy(input);
    return box;
}

// The buddy lets the label's mnemonic move focus to the field. For wrapper widgets, their focus
// proxy passes that focus on to the real input.
QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = shell::plainLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

OfferDialog::OfferDialog(const shell::ScreenContext& context, std::optional<app::stock::Offer> offer, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_offer(std::move(offer)) {
    setObjectName("offerDialog");
    const auto& ui = m_ctx.ui;
    const std::string today = app::today(ui.clock);
    // An edit starts from the offer's stored fields. A new offer starts from defaults built around
    // the app clock's today.
    const app::stock::OfferFields start =
        m_offer ? app::stock::offerFields(*m_offer) : app::stock::newOfferFields(today);
    const QString title = stockText(ui, m_offer ? "offerDialogChange" : "newOffer");
    setWindowTitle(title);

    auto* outer = new QVBoxLayout(this);
    shell::spaceLayout(outer, 4, 3);
    outer->addWidget(shell::heading(title, this, shell::TextRole::Title));
    auto* hint = shell::plainLabel(stockText(ui, "offerDialogHint"), this);
    shell::setTextRole(hint, shell::TextRole::Caption);
    outer->addWidget(hint);

    // The picker lists open inside the form; a short window scrolls rather than cuts.
    auto* scroll = new QScrollArea(this);
    // A resizable widget makes the body follow the viewport width. Turning the horizontal bar off
    // lets WrapLongRows wrap rows instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    auto* form = new QFormLayout(body);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    shell::spaceLayout(form, 0, 2);

    m_name = new QLineEdit(QString::fromStdString(start.name), body);
    m_name->setObjectName("offerName");
    m_name->setPlaceholderText(stockText(ui, "offerNamePlaceholder"));
    form->addRow(fieldLabel(stockText(ui, "offerName"), m_name, body), m_name);

    m_kindChips = new shell::ChipRow("offerKind", body);
    m_kindChips->setChips({{kindCode(OfferKind::Percent), stockText(ui, "offerKindPercent")},
                           {kindCode(OfferKind::Flat), stockText(ui, "offerKindFlat")},
                           {kindCode(OfferKind::FreeItem), stockText(ui, "offerKindFree")}},
                          kindCode(start.kind));
    form->addRow(fieldLabel(stockText(ui, "offerKind"), m_kindChips, body), m_kindChips);

    // All three value fields share one form row. setKind shows only the field for the current
    // kind, and collect reads only that field.
    auto* valueBox = new QWidget(body);
    auto* valueLayout = new QVBoxLayout(valueBox);
    valueLayout->setContentsMargins(0, 0, 0, 0);
    m_percent = new shell::NumberField(ui, shell::NumberField::rate(), valueBox);
    m_percent->setObjectName("offerPercent");
    m_amount = new shell::NumberField(ui, shell::NumberField::money(), valueBox);
    m_amount->setObjectName("offerAmount");
    m_freeQty = new shell::NumberField(ui, shell::NumberField::quantity(), valueBox);
    m_freeQty->setObjectName("offerFreeQty");
    for (auto* f : {m_percent, m_amount, m_freeQty}) valueLayout->addWidget(f);
    // The label starts empty; setKind sets its text for each kind.
    m_valueLabel = fieldLabel("", valueBox, body);
    form->addRow(m_valueLabel, valueBox);

    m_scopeChips = new shell::ChipRow("offerScope", body);
    m_scopeChips->setChips({{scopeCode(OfferScope::Bill), stockText(ui, "offerScopeBill")},
                            {scopeCode(OfferScope::Item), stockText(ui, "offerScopeItem")},
                            {scopeCode(OfferScope::Category), stockText(ui, "offerScopeCategory")}},
                           scopeCode(start.scope));
    form->addRow(fieldLabel(stockText(ui, "offerAppliesTo"), m_scopeChips, body), m_scopeChips);

    // pickRow fills m_item's shown, clear and box members. It must run before setPicked or
    // mastersArrived touch them.
    m_itemRow = pickRow(m_item, "offerItem", body);
    m_itemLabel = fieldLabel(stockText(ui, "offerItem"), m_itemRow, body);
    form->addRow(m_itemLabel, m_itemRow);

    m_category = new QComboBox(body);
    m_category->setObjectName("offerCategory");
    // This first entry carries no data, so while it is selected currentData() is invalid and
    // collect leaves categoryId unset.
    m_category->addItem(stockText(ui, "offerPickCategory"));
    // setScope shows and hides m_categoryRow; here that row is the combo itself.
    m_categoryRow = m_category;
    m_categoryLabel = fieldLabel(stockText(ui, "offerCategory"), m_category, body);
    form->addRow(m_categoryLabel, m_category);

    auto* freePick = pickRow(m_freeItem, "offerFreeItem", body);
    m_freeRow = withHint(freePick, stockText(ui, "offerFreeItemHint"), body);
    m_freeLabel = fieldLabel(stockText(ui, "offerFreeItem"), m_freeRow, body);
    form->addRow(m_freeLabel, m_freeRow);

    m_minQty = new shell::NumberField(ui, shell::NumberField::quantity(), body);
    m_minQty->setObjectName("offerMinQty");
    form->addRow(fieldLabel(stockText(ui, "offerMinQty"), m_minQty, body), m_minQty);
    m_minBill = new shell::NumberField(ui, shell::NumberField::money(), body);
    m_minBill->setObjectName("offerMinBill");
    form->addRow(fieldLabel(stockText(ui, "offerMinBill"), m_minBill, body), m_minBill);
    // 0 means none, and shows as nothing typed.
    if (start.minQty.count() > 0) m_minQty->setCount(start.minQty.count());
    if (start.minBill.count() > 0) m_minBill->setCount(start.minBill.count());

    m_coupon = new QLineEdit(QString::fromStdString(start.couponCode), body);
    m_coupon->setObjectName("offerCoupon");
    // Uppercases and strips spaces as the user types, keeping the cursor after the same
    // characters. For example, typed "ab c" with the cursor at 4 gives clean "ABC"; one space lies
    // before the cursor, so it moves to 3, the end. textEdited is not emitted for setText, so the
    // handler does not run again on its own change.
    connect(m_coupon, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const int at = m_coupon->cursorPosition();
        const QString before = typed.left(at);
        QString clean;
        for (const QChar c : typed)
            if (!c.isSpace()) clean += c.toUpper();
        // Text that is already clean is left alone, so the cursor is not reset.
        if (clean == typed) return;
        int removed = 0;
        for (const QChar c : before) removed += c.isSpace() ? 1 : 0;
        m_coupon->setText(clean);
        m_coupon->setCursorPosition(at - removed);
    });
    // withHint reparents the coupon edit into its hint box; the label's buddy still points at the
    // edit.
    form->addRow(fieldLabel(stockText(ui, "offerCouponCode"), m_coupon, body),
                 withHint(m_coupon, stockText(ui, "offerCouponHint"), body));

    // The system date is used only if the app clock's today is not valid ISO text.
    const QDate todayDate = dateOf(today, QDate::currentDate());
    auto* dates = new QWidget(body);
    auto* datesLayout = new QHBoxLayout(dates);
    shell::spaceLayout(datesLayout, 0, 2);
    // Builds a checkbox and date edit pair. An empty stored value means the date is unset: the box
    // is unchecked, and the editor is disabled but shows today. Toggling the box enables or
    // disables the editor, and collect reads the date only while the box is checked. The lambda
    // captures by reference and is called only inside this constructor.
    const auto dateField = [&](QCheckBox*& check, QDateEdit*& edit, const char* key, const char* name,
                               const std::string& value) {
        check = new QCheckBox(stockText(ui, key), dates);
        check->setObjectName(QString(name) + "On");
        edit = new QDateEdit(dateOf(value, todayDate), dates);
        edit->setObjectName(name);
        edit->setDisplayFormat(kDateFormat);
        edit->setCalendarPopup(true);
        check->setChecked(!value.empty());
        edit->setEnabled(!value.empty());
        QDateEdit* e = edit;
        connect(check, &QCheckBox::toggled, e, &QWidget::setEnabled);
        datesLayout->addWidget(check);
        datesLayout->addWidget(edit);
    };
    dateField(m_hasStart, m_starts, "offerStarts", "offerStarts", start.startsOn);
    datesLayout->addSpacing(shell::space(4));
    dateField(m_hasEnd, m_ends, "offerEnds", "offerEnds", start.endsOn);
    datesLayout->addStretch(1);
    form->addRow(dates);

    m_on = new QCheckBox(stockText(ui, "offerIsOn"), body);
    m_on->setObjectName("offerOn");
    m_on->setChecked(start.isActive);
    form->addRow(m_on);

    // One line is shared by field errors, save failures and the percent limit. say() shows it only
    // when the text is non-empty.
    m_message = shell::plainLabel("", this, "offerMessage");
    m_message->setWordWrap(true);
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->hide();
    outer->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    shell::spaceLayout(buttons, 0, 2);
    buttons->addStretch(1);
    auto* cancel = new shell::KeyButton(stockText(ui, "cancel") + "  Esc", this);
    cancel->setObjectName("offerCancel");
    m_save = new shell::KeyButton(stockText(ui, "save") + "  Ctrl+A", this);
    m_save->setObjectName("offerSave");
    shell::setButtonKind(m_save, shell::ButtonKind::Primary);
    for (auto* b : {static_cast<QPushButton*>(cancel), m_save}) {
        // Neither button acts as a default, so Enter never clicks Save through QDialog. The event
        // filter alone decides what Enter does.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    outer->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });

    // Choosing a kind by hand passes true, so the value is replaced with that kind's fresh
    // default.
    connect(m_kindChips, &shell::ChipRow::chosen, this,
            [this] { setKind(app::stock::offerKindFromCode(m_kindChips->current()), true); });
    connect(m_scopeChips, &shell::ChipRow::chosen, this, [this] {
        const auto& c = m_scopeChips->current();
        setScope(c == "item" ? OfferScope::Item : c == "category" ? OfferScope::Category : OfferScope::Bill);
    });
    connect(m_percent, &shell::NumberField::valueChanged, this, [this] { checkPercent(); });

    // Passes false so that no defaults are set. Then start.value goes only into the field for
    // start's kind, and the other two fields are cleared.
    setKind(start.kind, false);
    m_percent->setCount(start.kind == OfferKind::Percent ? std::optional(start.value) : std::nullopt);
    m_amount->setCount(start.kind == OfferKind::Flat ? std::optional(start.value) : std::nullopt);
    m_freeQty->setCount(start.kind == OfferKind::FreeItem ? std::optional(start.value) : std::nullopt);
    setScope(start.scope);
    // The ids are set directly, and their names are seeded from the offer. This way the picked
    // names show before the item list arrives; mastersArrived later overwrites them with names
    // from the list.
    m_item.id = start.itemId;
    m_freeItem.id = start.freeItemId;
    if (m_offer && m_offer->itemId)
        m_itemNames[*m_offer->itemId] = shownNames(ui, m_offer->itemName, m_offer->itemNameLocal).main;
    if (m_offer && m_offer->freeItemId)
        m_itemNames[*m_offer->freeItemId] = shownNames(ui, m_offer->freeItemName, m_offer->freeItemNameLocal).main;
    setPicked(m_item, m_item.id);
    setPicked(m_freeItem, m_freeItem.id);

    // Enter moves on through the inputs, as on every form; the Save button
    // takes it itself, and a number field first turns a typed sum into its result.
    for (QWidget* w : body->findChildren<QWidget*>()) {
        bool inNumber = false;
        // Walks up the parents; qobject_cast yields null for anything that is not a NumberField.
        for (QWidget* up = w; up && !inNumber; up = up->parentWidget()) inNumber = qobject_cast<shell::NumberField*>(up);
        if (!inNumber && (qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w) ||
                          qobject_cast<QPushButton*>(w)))
            w->installEventFilter(this);
    }
    for (auto* f : {m_percent, m_amount, m_freeQty, m_minQty, m_minBill})
        connect(f, &shell::NumberField::entered, this, [this] { focusNextChild(); });

    // Ctrl+A is bound only when the context has a key map, and the returned remover is kept for
    // the destructor. The handler holds a QPointer, so a press after the dialog is gone, or while
    // it is hidden, returns false and leaves the key unhandled.
    if (m_ctx.keys) {
        m_keys = m_ctx.keys;
        QPointer<OfferDialog> self(this);
        m_removeKey = m_ctx.keys->add(
            {"Ctrl+A"},
            [self] {
                if (!self || !self->isVisible()) return false;
                self->save();
                return true;
            },
            shell::InDialog::Yes);
    }

    // The language is read here on the UI thread and copied into the background job, which lists
    // stock rows in that language.
    const auto language = ui.language.get();
    shell::onCurrentBook<app::stock::StockList>(
        ui.current, this, [language](app::db::Session& s) { return app::stock::listStockRows(s, language); },
        [this, categoryId = start.categoryId](std::future<app::stock::StockList>& result) {
            try {
                mastersArrived(result.get());
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            if (categoryId)
                if (const int at = m_category->findData(QVariant::fromValue<qlonglong>(*categoryId)); at >= 0)
                    m_category->setCurrentIndex(at);
        });

    resize(shell::space(150), shell::space(150));
    m_name->setFocus();
}

OfferDialog::~OfferDialog() {
    // m_removeKey is set only when a key map existed, so the key binding is removed only if it was
    // added.
    if (m_removeKey && m_keys) m_removeKey();
}

// Builds a row with the picked name and a clear button above a search box; focus on the row goes
// to the box. The lambdas hold a pointer to a Pick member of this dialog, and their connections
// are owned by this dialog too.
QWidget* OfferDialog::pickRow(Pick& pick, const char* name, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* l = new QVBoxLayout(row);
    shell::spaceLayout(l, 0, 1);
    auto* chosen = new QHBoxLayout;
    shell::spaceLayout(chosen, 0, 2);
    pick.shown = shell::plainLabel("", row, (std::string(name) + "Picked").c_str());
    shell::setTextRole(pick.shown, shell::TextRole::Strong);
    pick.clear = new shell::KeyButton(stockText(m_ctx.ui, "offerClearPick"), row);
    pick.clear->setObjectName(QString(name) + "Clear");
    shell::setButtonKind(pick.clear, shell::ButtonKind::Quiet);
    chosen->addWidget(pick.shown, 1);
    chosen->addWidget(pick.clear);
    l->addLayout(chosen);
    pick.box = new shell::PickerBox(m_ctx.ui, row);
    pick.box->setObjectName(QString(name) + "Picker");
    pick.box->input()->setPlaceholderText(stockText(m_ctx.ui, "offerFindItem"));
    l->addWidget(pick.box);
    row->setFocusProxy(pick.box);
    Pick* p = &pick;
    connect(pick.box, &shell::PickerBox::picked, this,
            [this, p](const app::search::SearchDocument& doc) { setPicked(*p, doc.id); });
    connect(pick.clear, &QPushButton::clicked, this, [this, p] {
        // Clearing hides the name and the clear button, then returns focus to the search box for a
        // new pick.
        setPicked(*p, std::nullopt);
        p->box->setFocus();
    });
    return row;
}

// Looks the name up in m_itemNames. An id not known yet still shows the row, with empty text,
// until mastersArrived fills the names and calls this again. A pick clears the message line;
// clearing a pick leaves it.
void OfferDialog::setPicked(Pick& pick, std::optional<std::int64_t> id) {
    pick.id = id;
    const auto it = id ? m_itemNames.find(*id) : m_itemNames.end();
    pick.shown->setText(it != m_itemNames.end() ? it->second : QString());
    pick.shown->setVisible(id.has_value());
    pick.clear->setVisible(id.has_value());
    if (id) say({});
}

void OfferDialog::mastersArrived(const app::stock::StockList& list) {
    const auto& ui = m_ctx.ui;
    // The names are filled before the setPicked calls below, so ids set in the constructor now
    // show their list names.
    for (const auto& row : list.rows) m_itemNames[row.id] = shownNames(ui, row.name, row.nameLocal).main;
    const auto documents = app::stock::itemSearchDocuments(list.rows);
    m_item.box->setDocuments(documents);
    m_freeItem.box->setDocuments(documents);
    setPicked(m_item, m_item.id);
    setPicked(m_freeItem, m_freeItem.id);
    // Categories are appended after the placeholder. Each carries its id as data, which collect
    // reads and the constructor's callback matches.
    for (const auto& c : list.masters.categories)
        m_category->addItem(shownNames(ui, c.name, c.nameLocal).main, QVariant::fromValue<qlonglong>(c.id));
}

// Shows only the value field, label text and free-item row that fit the kind. The closing
// checkPercent also clears a stale percent error when the kind moves away from Percent.
void OfferDialog::setKind(OfferKind kind, bool resetValue) {
    const auto& ui = m_ctx.ui;
    m_kind = kind;
    m_percent->setVisible(kind == OfferKind::Percent);
    m_amount->setVisible(kind == OfferKind::Flat);
    m_freeQty->setVisible(kind == OfferKind::FreeItem);
    m_valueLabel->setText(stockText(ui, kind == OfferKind::Percent ? "offerHowMuchPercent"
                                        : kind == OfferKind::Flat  ? "offerHowMuchAmount"
                                                                   : "offerHowManyFree"));
    m_freeRow->setVisible(kind == OfferKind::FreeItem);
    m_freeLabel->setVisible(kind == OfferKind::FreeItem);
    if (resetValue) {
        // A fresh start for the new kind: 5 per cent, ₹50 or one unit.
        m_percent->setCount(kind == OfferKind::Percent ? std::optional<std::int64_t>(500) : std::nullopt);
        m_amount->setCount(kind == OfferKind::Flat ? std::optional<std::int64_t>(5000) : std::nullopt);
        m_freeQty->setCount(kind == OfferKind::FreeItem ? std::optional<std::int64_t>(1000) : std::nullopt);
    }
    checkPercent();
}

// Changes visibility only. The hidden item and category choices stay in the form, and collect
// copies them whatever the scope is.
void OfferDialog::setScope(OfferScope scope) {
    m_scope = scope;
    m_itemRow->setVisible(scope == OfferScope::Item);
    m_itemLabel->setVisible(scope == OfferScope::Item);
    m_categoryRow->setVisible(scope == OfferScope::Category);
    m_categoryLabel->setVisible(scope == OfferScope::Category);
}

void OfferDialog::checkPercent() {
    const auto bp = m_percent->basisPoints();
    // Flags the value only in Percent kind, when it parses, and when it exceeds kMaxOfferPercent
    // in basis points. For example, 5% is 500.
    const bool tooHigh = m_kind == OfferKind::Percent && bp && *bp > app::stock::kMaxOfferPercent;
    shell::setTone(m_percent->input(), tooHigh ? shell::Tone::Bad : shell::Tone::Normal);
    // The message is cleared only when it is exactly this error, so other errors shown on the line
    // stay.
    if (tooHigh)
        say(m_ctx.ui.text("errors", "offerPercentTooHigh"));
    else if (m_message->text() == m_ctx.ui.text("errors", "offerPercentTooHigh"))
        say({});
}

void OfferDialog::say(const QString& text) {
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

app::stock::OfferFields OfferDialog::collect() const {
    app::stock::OfferFields f;
    f.name = m_name->text().toStdString();
    f.kind = m_kind;
    const shell::NumberField* value = m_kind == OfferKind::Percent ? m_percent
                                      : m_kind == OfferKind::Flat  ? m_amount
                                                                   : m_freeQty;
    // An empty field gives 0.
    f.value = value->count().value_or(0);
    f.scope = m_scope;
    f.itemId = m_item.id;
    const QVariant category = m_category->currentData();
    if (category.isValid()) f.categoryId = category.toLongLong();
    f.freeItemId = m_freeItem.id;
    // Empty minimums become 0, which the constructor reads back as none.
    f.minQty = m_minQty->milliQty().value_or(app::MilliQty{0});
    f.minBill = m_minBill->paise().value_or(app::Paise{0});
    f.couponCode = m_coupon->text().toStdString();
    // An unchecked date leaves the field at its OfferFields default.
    if (m_hasStart->isChecked()) f.startsOn = m_starts->date().toString(Qt::ISODate).toStdString();
    if (m_hasEnd->isChecked()) f.endsOn = m_ends->date().toString(Qt::ISODate).toStdString();
    f.isActive = m_on->isChecked();
    return f;
}

void OfferDialog::save() {
    // m_saving stops a second save, from a click or Ctrl+A, while one is in flight. Without a
    // signed-in user nothing happens.
    if (m_saving || !m_ctx.user) return;
    for (auto* field : {m_percent, m_amount, m_freeQty, m_minQty, m_minBill}) {
        // Only visible fields are checked, so value fields of other kinds are ignored. isVisibleTo
        // works even before the dialog is shown.
        if (field->isVisibleTo(this) && !field->isValid()) {
            say(field->error());
            field->setFocus();
            return;
        }
    }
    const app::stock::OfferFields fields = collect();
    m_saving = true;
    m_save->setEnabled(false);
    say({});

    struct Outcome {
        std::int64_t id = 0;
        std::optional<app::stock::OfferSnapshot> snapshot;
    };
    const std::optional<std::int64_t> offerId = m_offer ? std::optional(m_offer->id) : std::nullopt;
    const std::int64_t userId = m_ctx.user->id;
    // The clock is captured by reference in both callbacks and in the undo actions, so the
    // context's clock must outlive them.
    const app::Clock& clock = m_ctx.ui.clock;
    shell::onCurrentBook<Outcome>(
        m_ctx.ui.current, this,
        [fields, offerId, userId, &clock](app::db::Session& s) {
            Outcome out;
            // For an edit, the stored offer is snapshotted before the save transaction, so the
            // undo can put it back.
            if (offerId) out.snapshot = app::stock::snapshotOffer(s, *offerId);
            out.id = s.transaction(
                [&](app::db::Tx& tx) { return app::stock::saveOffer(tx, fields, offerId, userId, clock); });
            return out;
        },
        [this, userId, &clock](std::future<Outcome>& result) {
            Outcome out;
            try {
                out = result.get();
            } catch (...) {
                // Resetting the flag and the button lets the user correct the form and try again;
                // after a success the dialog closes instead.
                m_saving = false;
                m_save->setEnabled(true);
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            // The name is trimmed only for the notice text; the saved name is the one collect
            // read.
            const std::string name = m_name->text().trimmed().toStdString();
            if (auto* toast = m_ctx.undo) {
                const QString message = stockText(m_ctx.ui, "offerSaved", {{"name", name}});
                const std::int64_t id = out.id;
                // Undo for an edit restores the snapshot over the same id; undo for a new offer
                // deletes it. With no undo toast the dialog just closes.
                if (out.snapshot) {
                    toast->showNotice(message, {}, [id, snapshot = *out.snapshot, userId, &clock](app::db::Session& s) {
                        s.transaction(
                            [&](app::db::Tx& tx) { app::stock::restoreOffer(tx, id, snapshot, userId, clock); });
                    });
                } else {
                    toast->showNotice(message, {}, [id, userId, &clock](app::db::Session& s) {
                        s.transaction([&](app::db::Tx& tx) { app::stock::deleteOffer(tx, id, userId, clock); });
                    });
                }
            }
            accept();
        });
}

bool OfferDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Only a plain Enter or Return is handled, whether or not it comes from the keypad.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            auto* w = static_cast<QWidget*>(watched);
            // An open picker list takes Enter to pick.
            for (const Pick* p : {&m_item, &m_freeItem})
                if (p->box->isAncestorOf(w) && p->box->isListOpen()) return false;
            if (auto* button = qobject_cast<QPushButton*>(w)) {
                // Buttons are not defaults, so Enter clicks the focused button here.
                button->click();
                if (button->isCheckable()) focusNextChild();  // a chip: chosen, then on
                return true;
            }
            focusNextChild();
            return true;
        }
    }
    // All other events follow QDialog's normal handling.
    return QDialog::eventFilter(watched, event);
}

}  // namespace features::stock
