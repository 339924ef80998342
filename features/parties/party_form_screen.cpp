/*
 * Edits one party, new or stored, as a column of cards: who, GST, addresses, udhaar and more. The
 * constructor builds every widget hidden, then reads the form, groups and price lists off the UI
 * thread. loaded fills the widgets and only then lets edits mark the form dirty, which the
 * navigation guard checks before leaving. Each AddressBlock holds one address and looks its PIN up
 * in the background. Enter walks fieldOrder through the event filter, and save checks the fields,
 * gathers them with collect, writes them in one transaction and then offers undo and moves on.
 */
#include "features/parties/party_form_screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "app/company/settings.h"
#include "app/tax/gstin.h"
#include "app/tax/states.h"
#include "features/parties/parties_ui.h"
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

namespace features::parties {

namespace {

using app::parties::Address;
using app::parties::OpeningSide;
using app::parties::PartyForm;
using app::parties::PartyKind;

// Item data of the group box: 0 is the leading "no group" entry and -1 the trailing "new group"
// entry; collect keeps only ids above 0, so neither is ever saved as a group.
constexpr std::int64_t kNoGroup = 0;
constexpr std::int64_t kNewGroup = -1;
// Lengths the boxes keep after cleaning; the GSTIN and PIN boxes accept a few more raw characters,
// so a pasted code with spaces is cut only after the spaces are gone.
constexpr int kGstinLength = 15;
constexpr int kPanLength = 10;
constexpr int kPinLength = 6;
constexpr int kNotesLines = 3;
// How dates are stored and read back; the date boxes show them as dd-MM-yyyy instead.
constexpr char kDateFormat[] = "yyyy-MM-dd";
// The earliest date a date box holds stands for "no date".
const QDate kNoDate(1900, 1, 1);

QString qs(const std::string& s) { return QString::fromStdString(s); }

// An input with a line under it: a muted hint, or a status in its tone.
QWidget* withLine(QWidget* input, QLabel* line, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* l = new QVBoxLayout(box);
    shell::spaceLayout(l, 0, 1);
    l->addWidget(input);
    l->addWidget(line);
    // Focus given to the box passes straight to the input.
    box->setFocusProxy(input);
    return box;
}

QWidget* withHint(QWidget* input, const QString& hint, QWidget* parent) {
    auto* line = shell::plainLabel(hint, parent);
    shell::setTextRole(line, shell::TextRole::Caption);
    return withLine(input, line, parent);
}

// Labels beside the inputs while they fit, above them on a narrow window or
// in a language with long words.
QFormLayout* formIn(QVBoxLayout* card) {
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    shell::spaceLayout(form, 0, 2);
    card->addLayout(form);
    return form;
}

QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = shell::plainLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

std::string kindCode(PartyKind kind) { return std::string(app::parties::partyKindCode(kind)); }

// Trimmed, so a field holding only spaces is stored as an empty string.
std::string textOf(const QLineEdit* edit) { return edit->text().trimmed().toStdString(); }

// The sentinel date reads back as an empty string, so a box left at "no date" stores nothing
// rather than 1900-01-01.
std::string dateOf(const QDateEdit* edit) {
    return edit->date() == kNoDate ? std::string() : edit->date().toString(kDateFormat).toStdString();
}

// An empty or unparsable stored date, such as "2026-13-40", puts the box at the sentinel, which
// shows the "no date" text.
void setDate(QDateEdit* edit, const std::string& date) {
    const QDate d = QDate::fromString(qs(date), kDateFormat);
    edit->setDate(d.isValid() ? d : kNoDate);
}

// Only what the box may hold: digits for a PIN, the GSTIN and PAN upper
// case without white space. The cursor stays where the user was typing.
void keepOnly(QLineEdit* edit, const std::function<QString(const QString&)>& clean) {
    const QString text = edit->text();
    const QString kept = clean(text);
    // Nothing to drop: returning here also ends the loop when the setText below fires textChanged
    // again on a box whose cleaning runs from that signal.
    if (kept == text) return;
    // Old cursor minus the characters dropped before it, which comes to the length of the cleaned
    // prefix. Example: a PIN box holding "5600 01" with the cursor at the end (7); the cleaned
    // prefix is "560001", six long, so one character was dropped and the cursor lands at 6 in the
    // kept text.
    const int cursor = edit->cursorPosition() - static_cast<int>(text.left(edit->cursorPosition()).size() -
                                                                 clean(text.left(edit->cursorPosition())).size());
    edit->setText(kept);
    edit->setCursorPosition(std::clamp(cursor, 0, static_cast<int>(kept.size())));
}

// Keeps ASCII digits only, in order, then cuts to `most`: "56-00 01x" with 6 gives "560001".
QString digitsOnly(const QString& text, int most) {
    QString out;
    for (const QChar c : text)
        if (c >= '0' && c <= '9') out += c;
    return out.left(most);
}

// Drops white space and upper-cases the rest, then cuts to `most`; punctuation is kept, so "ab
// cd-1" with 10 gives "ABCD-1".
QString codeOnly(const QString& text, int most) {
    QString out;
    for (const QChar c : text)
        if (!c.isSpace()) out += c.toUpper();
    return out.left(most);
}

}  // namespace

// One address of the party, with its PIN looked up as it is typed.
class AddressBlock : public QWidget {
public:
    // Builds the rows, then fills them from the stored address; m_id carries the stored id
    // unchanged into address(), and a new block gets whatever id a default Address holds.
    AddressBlock(PartyFormScreen* form, const Address& stored, QWidget* parent)
        : QWidget(parent), m_form(form), m_id(stored.id) {
        const auto& ui = form->m_ctx.ui;
        setObjectName("addressBlock");
        // Each address in a box of its own, so two never run together.
        shell::markCard(this);
        auto* l = new QVBoxLayout(this);
        shell::spaceLayout(l, 3, 2);
        auto* fields = formIn(l);

        pin = form->lineEdit("pinCode", this);
        pin->setMaxLength(kPinLength * 2);  // room for pasted spaces, dropped at once
        pin->setPlaceholderText(partyText(ui, "pinPlaceholder"));
        // Hidden until showStatus is given text; an empty status hides it again.
        pinStatus = shell::plainLabel("", this, "pinStatus");
        pinStatus->hide();
        auto* pinBox = new QWidget(this);
        auto* pl = new QVBoxLayout(pinBox);
        shell::spaceLayout(pl, 0, 1);
        pl->addWidget(pin);
        pl->addWidget(pinStatus);
        // Chips for the post offices a found PIN lists, under a caption; shown only when the
        // lookup returns at least one office.
        areaBox = new QWidget(pinBox);
        areaBox->setObjectName("pinAreas");
        auto* al = new QVBoxLayout(areaBox);
        shell::spaceLayout(al, 0, 1);
        auto* areaTitle = shell::plainLabel(partyText(ui, "pickArea"), areaBox);
        shell::setTextRole(areaTitle, shell::TextRole::Caption);
        al->addWidget(areaTitle);
        auto* buttons = new QWidget(areaBox);
        areaButtons = new shell::FlowLayout(buttons);
        shell::spaceLayout(areaButtons, 0, 1);
        al->addWidget(buttons);
        areaBox->hide();
        pl->addWidget(areaBox);
        pinBox->setFocusProxy(pin);
        fields->addRow(fieldLabel(partyText(ui, "pinCode"), pin, this), pinBox);
        // textChanged, not textEdited, so the cleaning setText in keepOnly fires this again. The
        // nested call finds nothing to drop, and pinChanged skips the repeat because m_lastPin
        // already matches. Typing still marks the form dirty through the textEdited link made in
        // lineEdit.
        connect(pin, &QLineEdit::textChanged, this, [this] {
            keepOnly(pin, [](const QString& t) { return digitsOnly(t, kPinLength); });
            pinChanged();
        });

        label = form->lineEdit("addressLabel", this);
        label->setPlaceholderText(partyText(ui, "addressLabelPlaceholder"));
        fields->addRow(fieldLabel(partyText(ui, "addressLabel"), label, this), label);
        line1 = form->lineEdit("addressLine1", this);
        fields->addRow(fieldLabel(partyText(ui, "line1"), line1, this), line1);
        line2 = form->lineEdit("addressLine2", this);
        fields->addRow(fieldLabel(partyText(ui, "line2"), line2, this), line2);
        city = form->lineEdit("addressCity", this);
        fields->addRow(fieldLabel(partyText(ui, "city"), city, this), city);
        district = form->lineEdit("addressDistrict", this);
        fields->addRow(fieldLabel(partyText(ui, "district"), district, this), district);
        state = new QComboBox(this);
        state->setObjectName("addressState");
        form->watchKeys(state);
        // activated and clicked fire only on user action, so filling the box or setting the check
        // box from code never marks the form dirty.
        connect(state, &QComboBox::activated, form, [form] { form->markDirty(); });
        fields->addRow(fieldLabel(partyText(ui, "state"), state, this), state);
        shipping = new QCheckBox(partyText(ui, "deliverHere"), this);
        shipping->setObjectName("deliverHere");
        form->watchKeys(shipping);
        connect(shipping, &QCheckBox::clicked, form, [form] { form->markDirty(); });
        l->addWidget(shipping);
        remove = new shell::KeyButton(partyText(ui, "removeAddress"), this);
        remove->setObjectName("removeAddress");
        shell::setButtonKind(remove, shell::ButtonKind::Quiet);
        // The form removes and deletes this block; it refuses while this is the only address.
        connect(remove, &QPushButton::clicked, form, [form, this] { form->removeAddress(this); });
        l->addWidget(remove, 0, Qt::AlignLeft);

        {
            // Signals are blocked while the stored PIN goes in, so opening a party starts no
            // lookup and clears no areas. m_lastPin is then set to it, so only a change away from
            // the stored PIN is looked up.
            const QSignalBlocker quiet(pin);
            pin->setText(qs(stored.pincode));
        }
        label->setText(qs(stored.label));
        line1->setText(qs(stored.line1));
        line2->setText(qs(stored.line2));
        city->setText(qs(stored.city));
        district->setText(qs(stored.district));
        // fillStates blocks the box's signals itself and falls back to the "no state" entry for an
        // unknown code.
        form->fillStates(state, stored.stateCode);
        shipping->setChecked(stored.isShipping);
        m_lastPin = pin->text();
    }

    // Text fields come back trimmed; the state is the selected item's data, which is empty for the
    // "no state" entry.
    Address address() const {
        Address a;
        a.id = m_id;
        a.label = textOf(label);
        a.line1 = textOf(line1);
        a.line2 = textOf(line2);
        a.city = textOf(city);
        a.district = textOf(district);
        a.stateCode = state->currentData().toString().toStdString();
        a.pincode = textOf(pin);
        a.isShipping = shipping->isChecked();
        return a;
    }

    // Enter order inside the block, spliced by fieldOrder between the PAN box and the opening
    // balance.
    std::vector<QWidget*> fields() const { return {pin, label, line1, line2, city, district, state, shipping}; }

    QLineEdit* pin = nullptr;
    QLabel* pinStatus = nullptr;
    QWidget* areaBox = nullptr;
    shell::FlowLayout* areaButtons = nullptr;
    QLineEdit* label = nullptr;
    QLineEdit* line1 = nullptr;
    QLineEdit* line2 = nullptr;
    QLineEdit* city = nullptr;
    QLineEdit* district = nullptr;
    QComboBox* state = nullptr;
    QCheckBox* shipping = nullptr;
    QPushButton* remove = nullptr;

private:
    // Empty text hides the line, so callers clear it by passing an empty string.
    void showStatus(const QString& text, shell::Tone tone) {
        pinStatus->setText(text);
        shell::setTone(pinStatus, tone);
        pinStatus->setVisible(!text.isEmpty());
    }

    // Empties the chip layout until takeAt returns null, deleting each layout item now and its
    // button later, then hides the area box.
    void clearAreas() {
        while (auto* item = areaButtons->takeAt(0)) {
            if (auto* w = item->widget()) w->deleteLater();
            delete item;
        }
        areaBox->hide();
    }

    // Runs on every text change. A PIN that does not parse, such as the first five digits while
    // typing, clears the status and areas and starts no lookup.
    void pinChanged() {
        const QString text = pin->text();
        if (text == m_lastPin) return;
        m_lastPin = text;
        clearAreas();
        if (!app::parties::parsePincode(text.toStdString())) {
            showStatus({}, shell::Tone::Muted);
            return;
        }
        const auto& ui = m_form->m_ctx.ui;
        showStatus(partyText(ui, "pinLooking"), shell::Tone::Muted);
        // The directory is read on first use and searched off the UI thread;
        // the answer is only taken while the box still holds the PIN it was
        // asked for, so a PIN typed over never gets the old one's place.
        const std::string asked = text.toStdString();
        // The lookup function and the PIN are copied into the job, so the job reads nothing from
        // this block; the result handler is given this block as its context.
        shell::inBackground<std::optional<app::parties::PincodeInfo>>(
            ui.background, this, [lookup = m_form->m_lookup, asked](std::stop_token) { return lookup(asked); },
            [this, asked](std::future<std::optional<app::parties::PincodeInfo>>& result) {
                if (pin->text().toStdString() != asked) return;
                std::optional<app::parties::PincodeInfo> info;
                try {
                    info = result.get();
                } catch (...) {
                    info.reset();  // no directory: the address is typed by hand
                }
                found(info);
            });
    }

    // Null means no match or a failed lookup: a warning is shown and no field changes.
    void found(const std::optional<app::parties::PincodeInfo>& info) {
        const auto& ui = m_form->m_ctx.ui;
        if (!info) {
            showStatus(partyText(ui, "pinUnknown"), shell::Tone::Warning);
            return;
        }
        // A found district overwrites the typed one, and a state code the box holds selects that
        // state; the city is filled with the district only while it is empty, so a typed city
        // stays.
        if (!info->district.empty()) district->setText(qs(info->district));
        if (const int at = state->findData(qs(info->stateCode)); at >= 0) state->setCurrentIndex(at);
        if (city->text().trimmed().isEmpty()) city->setText(qs(info->district));
        // Needed because these setText and setCurrentIndex calls are not user edits and fire no
        // dirty link.
        m_form->markDirty();
        QStringList place;
        if (!info->district.empty()) place << qs(info->district);
        if (const QString name = stateName(ui, info->stateCode); !name.isEmpty()) place << name;
        // With both parts the pinFound message is shown; the next line swaps it for the bare part
        // when one is missing.
        showStatus(partyText(ui, "pinFound", {{"district", place.value(0).toStdString()},
                                              {"state", place.value(1).toStdString()}}),
                   shell::Tone::Muted);
        // Fewer than two parts would leave an empty slot in the message, so whatever is known is
        // shown alone: only a district "Pune" shows "Pune", and nothing at all hides the line.
        if (place.size() < 2) showStatus(place.join(""), shell::Tone::Muted);
        // One chip per post office; picking one writes its name into the second address line,
        // marks the form dirty and moves focus there.
        for (const auto& office : info->offices) {
            auto* b = new shell::KeyButton(qs(office), areaBox);
            b->setObjectName("pinArea");
            shell::setButtonKind(b, shell::ButtonKind::Chip);
            connect(b, &QPushButton::clicked, this, [this, name = qs(office)] {
                line2->setText(name);
                m_form->markDirty();
                line2->setFocus();
            });
            areaButtons->addWidget(b);
        }
        areaBox->setVisible(!info->offices.empty());
    }

    // The owning screen, not owned here; its context, lookup function and dirty flag are used
    // directly.
    PartyFormScreen* m_form;
    std::int64_t m_id;
    // The PIN text last acted on, so repeated textChanged signals for the same text start no new
    // lookup.
    QString m_lastPin;
};

// The form is built hidden and only shown by loaded; until then a failure can replace it with the
// status line and a Back button.
PartyFormScreen::PartyFormScreen(const shell::ScreenContext& context, Params params, PinLookup lookup,
                                 QWidget* parent)
    : QWidget(parent), m_ctx(context), m_params(params), m_lookup(std::move(lookup)) {
    // With no lookup supplied, the pincode directory lookup is used.
    if (!m_lookup) m_lookup = [](std::string_view pin) { return app::parties::lookupPincode(pin); };
    setObjectName("partyForm");
    m_layout = new QVBoxLayout(this);
    shell::spaceLayout(m_layout, 0, 3);
    m_status = shell::plainLabel("", this, "partyFormStatus");
    m_status->setVisible(false);
    m_layout->addWidget(m_status);
    build();
    m_formBox->setVisible(false);
    setFocusProxy(m_name);

    // Ctrl+A saves from anywhere in the screen, matching the shortcut shown on the save button.
    shell::addScreenKey(m_ctx.keys, this, {"Ctrl+A"}, [this] { save(); });
    // Leaving with unsaved edits asks first; a clean form leaves at once. The returned remover is
    // kept so the destructor can drop this guard.
    m_removeGuard = m_ctx.nav.addGuard([this](const shell::NavEntry&, shell::Navigator::Answer answer) {
        if (!m_dirty) return answer(true);
        const auto& ui = m_ctx.ui;
        // QPointer because the field may be deleted while the dialog is open; focus is only
        // restored when it still exists.
        const QPointer<QWidget> was = QApplication::focusWidget();
        const bool leave = shell::confirm(this, partyText(ui, "leaveTitle"), partyText(ui, "leaveBody"),
                                          partyText(ui, "leave"), partyText(ui, "stay"), "leavePartyForm");
        if (!leave && was) was->setFocus();  // back to the field the user was typing in
        answer(leave);
    });

    // Runs off the UI thread. A stored party's form may come back empty when the party is gone,
    // which loaded turns into the gone message; a new form is made for the requested kind. Price
    // lists are read only when the customer_rate_lists switch exists and is on.
    struct Task {
        Params params;
        Loaded operator()(app::db::Session& s) const {
            Loaded out;
            out.form = params.partyId ? app::parties::partyForm(s, *params.partyId)
                                      : std::optional(app::parties::newPartyForm(params.kind));
            out.groups = app::parties::listPartyGroups(s);
            const auto switches = app::company::readSwitches(s);
            const auto on = switches.find("customer_rate_lists");
            out.rateLists = on != switches.end() && on->second;
            if (out.rateLists) out.priceLists = app::stock::loadItemMasters(s).priceLists;
            return out;
        }
    };
    // Any failure while loading, including one thrown by loaded itself, shows the gone message
    // with its error text.
    shell::onCurrentBook<Loaded>(m_ctx.ui.current, this, Task{m_params}, [this](std::future<Loaded>& result) {
        try {
            loaded(result.get());
        } catch (...) {
            showGone(m_ctx.ui.errorText(std::current_exception()));
        }
    });
}

PartyFormScreen::~PartyFormScreen() {
    // When the whole window goes, the navigator has gone before its screens.
    if (m_removeGuard && !m_navGone) m_removeGuard();
}

void PartyFormScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show wires the ancestors; later shows return here, so no ancestor is
    // connected twice.
    if (m_watchingAncestors) return;
    m_watchingAncestors = true;
    // A screen is only ever deleted on its own while its frame lives; an
    // ancestor going means the window is closing, and the navigator (a member
    // of the shell) is already destroyed by the time this screen is.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        connect(w, &QObject::destroyed, this, [this] { m_navGone = true; });
}

// textEdited fires only on user typing, so filling fields from the stored party never marks them
// dirty; each box also gets the Enter filter.
QLineEdit* PartyFormScreen::lineEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    connect(edit, &QLineEdit::textEdited, this, [this] { markDirty(); });
    watchKeys(edit);
    return edit;
}

// Starts from money options; a plain number field is a whole count with no prefix and no
// calculator key. Enter in either kind moves to the next field.
shell::NumberField* PartyFormScreen::numberField(const char* name, bool money, QWidget* parent) {
    shell::NumberFieldOptions options = shell::NumberField::money();
    if (!money) {
        options.kind = shell::NumberKind::Number;
        options.decimals = 0;
        options.prefix.clear();
        options.calculator = shell::CalculatorKey::Hidden;
    }
    auto* field = new shell::NumberField(m_ctx.ui, options, parent);
    field->setObjectName(name);
    connect(field, &shell::NumberField::valueChanged, this, [this] { markDirty(); });
    connect(field, &shell::NumberField::entered, this, [this, field] { moveNext(field); });
    return field;
}

// Routes the widget's key presses through eventFilter, which handles Enter and the new-group keys.
void PartyFormScreen::watchKeys(QWidget* w) { w->installEventFilter(this); }

// Cards are added top to bottom in reading order; the stretch below keeps them at the top of a
// tall window.
void PartyFormScreen::build() {
    m_formBox = new QWidget(this);
    auto* column = new QVBoxLayout(m_formBox);
    shell::spaceLayout(column, 0, 3);
    m_layout->addWidget(m_formBox);
    // Above the form: a failure to save is read before anything else.
    m_message = shell::plainLabel("", m_formBox, "partyFormMessage");
    shell::setTone(m_message, shell::Tone::Bad);
    m_message->setVisible(false);
    column->addWidget(m_message);
    column->addWidget(buildWhoCard());
    column->addWidget(buildGstCard());
    column->addWidget(buildAddressCard());
    column->addWidget(buildUdhaarCard());
    column->addWidget(buildMoreCard());

    auto* actions = new QWidget(m_formBox);
    auto* row = new shell::FlowLayout(actions);
    shell::spaceLayout(row, 0, 2);
    // The shortcut is part of the button text and is the same key bound in the constructor.
    m_save = new shell::KeyButton(partyText(m_ctx.ui, "save") + "  Ctrl+A", actions);
    m_save->setObjectName("saveParty");
    shell::setButtonKind(m_save, shell::ButtonKind::Primary);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    row->addWidget(m_save);
    column->addWidget(actions);
    m_layout->addStretch();
}

QWidget* PartyFormScreen::buildWhoCard() {
    const auto& ui = m_ctx.ui;
    auto* card = shell::card(m_formBox, "whoCard");
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(shell::heading(partyText(ui, "sectionWho"), card));
    m_kind = new shell::ChipRow("partyKind", card);
    // fill sets the kind chips and watches their new buttons again after setChips.
    for (auto* b : m_kind->findChildren<QPushButton*>()) watchKeys(b);
    connect(m_kind, &shell::ChipRow::chosen, this, [this] { markDirty(); });
    l->addWidget(m_kind);
    auto* form = formIn(l);

    m_name = lineEdit("partyName", card);
    m_name->setPlaceholderText(partyText(ui, "namePlaceholder"));
    form->addRow(fieldLabel(partyText(ui, "name"), m_name, card), m_name);
    m_nameLocal = lineEdit("partyNameLocal", card);
    form->addRow(fieldLabel(partyText(ui, "nameLocal"), m_nameLocal, card),
                 withHint(m_nameLocal, partyText(ui, "nameLocalHint"), card));
    m_phone = lineEdit("partyPhone", card);
    form->addRow(fieldLabel(partyText(ui, "phone"), m_phone, card), m_phone);
    m_altPhone = lineEdit("partyAltPhone", card);
    form->addRow(fieldLabel(partyText(ui, "altPhone"), m_altPhone, card), m_altPhone);
    m_email = lineEdit("partyEmail", card);
    form->addRow(fieldLabel(partyText(ui, "email"), m_email, card), m_email);
    return card;
}

QWidget* PartyFormScreen::buildGstCard() {
    const auto& ui = m_ctx.ui;
    auto* card = shell::card(m_formBox, "gstCard");
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(shell::heading(partyText(ui, "sectionGst"), card));
    auto* form = formIn(l);

    m_gstin = lineEdit("partyGstin", card);
    m_gstin->setMaxLength(kGstinLength + 8);  // room for pasted spaces, dropped at once
    m_gstinStatus = shell::plainLabel("", card, "gstinStatus");
    // Cleans, validates and may fill the state and PAN; the dirty link made in lineEdit also
    // fires.
    connect(m_gstin, &QLineEdit::textEdited, this, [this] { gstinEdited(); });
    form->addRow(fieldLabel(partyText(ui, "gstin"), m_gstin, card), withLine(m_gstin, m_gstinStatus, card));

    m_state = new QComboBox(card);
    m_state->setObjectName("partyState");
    watchKeys(m_state);
    connect(m_state, &QComboBox::activated, this, [this] { markDirty(); });
    // Shown only while the GSTIN is valid, to say the state was taken from it.
    m_stateHint = shell::plainLabel(partyText(ui, "stateFromGstin"), card, "stateHint");
    shell::setTextRole(m_stateHint, shell::TextRole::Caption);
    form->addRow(fieldLabel(partyText(ui, "state"), m_state, card), withLine(m_state, m_stateHint, card));

    m_pan = lineEdit("partyPan", card);
    m_pan->setMaxLength(kPanLength);
    // PAN is upper-cased and stripped of white space as it is typed; a valid GSTIN also overwrites
    // it.
    connect(m_pan, &QLineEdit::textEdited, this,
            [this] { keepOnly(m_pan, [](const QString& t) { return codeOnly(t, kPanLength); }); });
    form->addRow(fieldLabel(partyText(ui, "pan"), m_pan, card), m_pan);
    return card;
}

QWidget* PartyFormScreen::buildAddressCard() {
    const auto& ui = m_ctx.ui;
    auto* card = shell::card(m_formBox, "addressCard");
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(shell::heading(partyText(ui, "sectionAddress"), card));
    m_addressBox = new QVBoxLayout;
    shell::spaceLayout(m_addressBox, 0, 4);
    l->addLayout(m_addressBox);
    m_addAddress = new shell::KeyButton(partyText(ui, "addAddress"), card);
    m_addAddress->setObjectName("addAddress");
    // A new empty block marks the form dirty and takes focus at its PIN.
    connect(m_addAddress, &QPushButton::clicked, this, [this] {
        markDirty();
        addAddress({})->pin->setFocus(Qt::TabFocusReason);
    });
    l->addWidget(m_addAddress, 0, Qt::AlignLeft);
    return card;
}

QWidget* PartyFormScreen::buildUdhaarCard() {
    const auto& ui = m_ctx.ui;
    auto* card = shell::card(m_formBox, "udhaarCard");
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(shell::heading(partyText(ui, "sectionUdhaar"), card));
    auto* form = formIn(l);

    auto* openingBox = new QWidget(card);
    auto* ol = new QVBoxLayout(openingBox);
    shell::spaceLayout(ol, 0, 1);
    m_opening = numberField("openingBalance", true, openingBox);
    ol->addWidget(m_opening);
    auto* hint = shell::plainLabel(partyText(ui, "openingHint"), openingBox);
    shell::setTextRole(hint, shell::TextRole::Caption);
    ol->addWidget(hint);
    // Which way the opening balance runs; "theyPay" until fill sets the stored side.
    m_side = new shell::ChipRow("openingSide", openingBox);
    m_side->setChips({{"theyPay", partyText(ui, "theyPay")}, {"iPay", partyText(ui, "iPay")}}, "theyPay");
    for (auto* b : m_side->findChildren<QPushButton*>()) watchKeys(b);
    connect(m_side, &shell::ChipRow::chosen, this, [this] { markDirty(); });
    ol->addWidget(m_side);
    openingBox->setFocusProxy(m_opening);
    form->addRow(fieldLabel(partyText(ui, "opening"), m_opening, card), openingBox);

    m_creditLimit = numberField("creditLimit", true, card);
    form->addRow(fieldLabel(partyText(ui, "creditLimit"), m_creditLimit, card),
                 withHint(m_creditLimit, partyText(ui, "creditLimitHint"), card));
    m_creditDays = numberField("creditDays", false, card);
    form->addRow(fieldLabel(partyText(ui, "creditDays"), m_creditDays, card),
                 withHint(m_creditDays, partyText(ui, "creditDaysHint"), card));
    return card;
}

QWidget* PartyFormScreen::buildMoreCard() {
    const auto& ui = m_ctx.ui;
    auto* card = shell::card(m_formBox, "moreCard");
    auto* l = static_cast<QVBoxLayout*>(card->layout());
    l->addWidget(shell::heading(partyText(ui, "sectionMore"), card));
    auto* form = formIn(l);

    auto* groupBox = new QWidget(card);
    auto* gl = new QHBoxLayout(groupBox);
    shell::spaceLayout(gl, 0, 2);
    m_group = new QComboBox(groupBox);
    m_group->setObjectName("partyGroup");
    watchKeys(m_group);
    // Picking "new group" swaps the box for a name entry; any other pick is remembered as the last
    // real choice.
    connect(m_group, &QComboBox::activated, this, [this] {
        markDirty();
        groupChosen();
    });
    gl->addWidget(m_group, 1);
    m_newGroupBox = new QWidget(groupBox);
    auto* nl = new QHBoxLayout(m_newGroupBox);
    shell::spaceLayout(nl, 0, 2);
    m_newGroup = lineEdit("newGroup", m_newGroupBox);
    m_newGroup->setPlaceholderText(partyText(ui, "newGroupName"));
    // Esc here closes the box rather than leaving the form.
    m_newGroup->setProperty(shell::kClaimedKeys, QStringList{"Esc"});
    nl->addWidget(m_newGroup, 1);
    m_addGroup = new shell::KeyButton(partyText(ui, "addGroup"), m_newGroupBox);
    m_addGroup->setObjectName("addGroup");
    connect(m_addGroup, &QPushButton::clicked, this, [this] { addGroup(); });
    nl->addWidget(m_addGroup);
    m_newGroupBox->setVisible(false);
    gl->addWidget(m_newGroupBox, 1);
    groupBox->setFocusProxy(m_group);
    form->addRow(fieldLabel(partyText(ui, "group"), m_group, card), groupBox);

    m_rateList = new QComboBox(card);
    m_rateList->setObjectName("partyRateList");
    watchKeys(m_rateList);
    connect(m_rateList, &QComboBox::activated, this, [this] { markDirty(); });
    form->addRow(fieldLabel(partyText(ui, "rateList"), m_rateList, card), m_rateList);
    // Shown only while the shop keeps rate lists for customers.
    form->setRowVisible(m_rateList, false);
    // Kept so loaded can show the rate-list row once the shop's switch is known.
    m_moreForm = form;

    // The sentinel is the earliest date the box holds and shows the "no date" text, so stepping
    // down to the bottom clears a date; userDateChanged fires only on user changes.
    const auto dateBox = [&](const char* name) {
        auto* edit = new QDateEdit(card);
        edit->setObjectName(name);
        edit->setDisplayFormat("dd-MM-yyyy");
        edit->setCalendarPopup(true);
        edit->setMinimumDate(kNoDate);
        edit->setSpecialValueText(partyText(ui, "noDate"));
        edit->setDate(kNoDate);
        watchKeys(edit);
        connect(edit, &QDateEdit::userDateChanged, this, [this] { markDirty(); });
        return edit;
    };
    m_birthday = dateBox("birthday");
    form->addRow(fieldLabel(partyText(ui, "birthday"), m_birthday, card), m_birthday);
    m_anniversary = dateBox("anniversary");
    form->addRow(fieldLabel(partyText(ui, "anniversary"), m_anniversary, card), m_anniversary);

    m_notes = new QPlainTextEdit(card);
    m_notes->setObjectName("partyNotes");
    // Tab leaves the notes instead of typing a tab; the notes get no Enter filter, so Enter adds a
    // new line.
    m_notes->setTabChangesFocus(true);
    // Room for three text lines plus padding.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * kNotesLines + shell::space(4));
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] { markDirty(); });
    form->addRow(fieldLabel(partyText(ui, "notes"), m_notes, card), m_notes);
    return card;
}

void PartyFormScreen::loaded(const Loaded& got) {
    // A missing form means the party is gone.
    if (!got.form) return showGone(m_ctx.ui.text("errors", "partyGone"));
    m_form = *got.form;
    m_groups = got.groups;
    const auto& ui = m_ctx.ui;
    m_rateList->clear();
    // Item 0 carries id 0 for normal rates, which collect saves as no price list.
    m_rateList->addItem(partyText(ui, "normalRates"), QVariant::fromValue<qlonglong>(0));
    for (const auto& list : got.priceLists) m_rateList->addItem(qs(list.name), QVariant::fromValue<qlonglong>(list.id));
    m_moreForm->setRowVisible(m_rateList, got.rateLists);
    // fill runs while m_ready is still false on the first load, so its changes mark nothing; dirty
    // is cleared again after, and only then is the form shown and the name focused.
    fill(m_form);
    m_ready = true;
    m_dirty = false;
    m_formBox->setVisible(true);
    m_name->setFocus();
}

// Replaces the form with the message and a Back button placed right under it; the screen's focus
// now goes to Back.
void PartyFormScreen::showGone(const QString& message) {
    m_formBox->setVisible(false);
    m_status->setText(message);
    m_status->setVisible(true);
    auto* back = new shell::KeyButton(m_ctx.ui.text("shell", "back"), this);
    back->setObjectName("partyGoneBack");
    connect(back, &QPushButton::clicked, this, [this] { m_ctx.nav.back(); });
    m_layout->insertWidget(m_layout->indexOf(m_status) + 1, back, 0, Qt::AlignLeft);
    setFocusProxy(back);
    back->setFocus();
}

// The first item is "no state" with empty data; the stored code is normalised before the lookup,
// and an unknown code falls back to that first item.
void PartyFormScreen::fillStates(QComboBox* box, const std::string& code) const {
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItem(partyText(m_ctx.ui, "noState"), QString());
    for (const auto& s : app::tax::states())
        box->addItem(stateName(m_ctx.ui, s.code), QString::fromUtf8(s.code.data(), static_cast<qsizetype>(s.code.size())));
    const int at = box->findData(qs(app::tax::normaliseStateCode(code)));
    box->setCurrentIndex(std::max(at, 0));
}

void PartyFormScreen::fillGroups(std::optional<std::int64_t> chosen) {
    const auto& ui = m_ctx.ui;
    // Signals blocked so rebuilding fires no activated. Entries: "no group" (0), each group by id,
    // then "new group" (-1); in Hindi a group's local name is used when it has one.
    const QSignalBlocker quiet(m_group);
    m_group->clear();
    m_group->addItem(partyText(ui, "noGroup"), QVariant::fromValue<qlonglong>(kNoGroup));
    const bool hindi = ui.language.get() == app::text::Language::Hi;
    for (const auto& g : m_groups)
        m_group->addItem(qs(hindi && !g.nameLocal.empty() ? g.nameLocal : g.name), QVariant::fromValue<qlonglong>(g.id));
    m_group->addItem(partyText(ui, "newGroup"), QVariant::fromValue<qlonglong>(kNewGroup));
    // A chosen id not in the list, or none at all, selects "no group"; m_lastGroup records the
    // pick as the last real choice.
    const int at = chosen ? m_group->findData(QVariant::fromValue<qlonglong>(*chosen)) : 0;
    m_group->setCurrentIndex(std::max(at, 0));
    m_lastGroup = m_group->currentIndex();
}

void PartyFormScreen::fill(const PartyForm& f) {
    const auto& ui = m_ctx.ui;
    // The chips are rebuilt with the stored kind selected, and their new buttons need the Enter
    // filter again.
    m_kind->setChips({{kindCode(PartyKind::Customer), partyText(ui, "kindCustomer")},
                      {kindCode(PartyKind::Supplier), partyText(ui, "kindSupplier")},
                      {kindCode(PartyKind::Both), partyText(ui, "kindBoth")}},
                     kindCode(f.kind));
    for (auto* b : m_kind->findChildren<QPushButton*>()) watchKeys(b);
    m_name->setText(qs(f.name));
    m_nameLocal->setText(qs(f.nameLocal));
    m_phone->setText(qs(f.phone));
    m_altPhone->setText(qs(f.altPhone));
    m_email->setText(qs(f.email));
    m_gstin->setText(qs(f.gstin));
    fillStates(m_state, f.stateCode);
    m_pan->setText(qs(f.pan));
    showGstinStatus();

    // Every stored address gets a block; a party with none still gets one empty block to type
    // into.
    for (const auto& a : f.addresses) addAddress(a);
    if (m_addresses.empty()) addAddress({});

    // An opening amount of zero leaves the box empty rather than showing 0; collect reads an empty
    // box back as zero.
    m_opening->setCount(f.openingAmount.count() == 0 ? std::nullopt : std::optional(f.openingAmount.count()));
    m_side->setChips({{"theyPay", partyText(ui, "theyPay")}, {"iPay", partyText(ui, "iPay")}},
                     f.openingSide == OpeningSide::IPayThem ? "iPay" : "theyPay");
    m_creditLimit->setCount(f.creditLimit ? std::optional(f.creditLimit->count()) : std::nullopt);
    m_creditDays->setCount(f.creditDays);

    fillGroups(f.groupId);
    // A price list id the box does not hold selects item 0, normal rates.
    const int list = f.priceListId ? m_rateList->findData(QVariant::fromValue<qlonglong>(*f.priceListId)) : 0;
    m_rateList->setCurrentIndex(std::max(list, 0));
    setDate(m_birthday, f.birthday);
    setDate(m_anniversary, f.anniversary);
    m_notes->setPlainText(qs(f.notes));
}

PartyForm PartyFormScreen::collect() const {
    // Starts from the loaded form so fields the screen does not show keep their values.
    PartyForm f = m_form;
    f.kind = app::parties::partyKindFromCode(m_kind->current());
    f.name = textOf(m_name);
    f.nameLocal = textOf(m_nameLocal);
    f.phone = textOf(m_phone);
    f.altPhone = textOf(m_altPhone);
    f.email = textOf(m_email);
    // The GSTIN is taken untrimmed; typed text has already lost its white space through keepOnly.
    f.gstin = m_gstin->text().toStdString();
    f.pan = textOf(m_pan);
    // The form's state, else the first address's that names one.
    f.stateCode = m_state->currentData().toString().toStdString();
    f.addresses.clear();
    for (const auto* block : m_addresses) f.addresses.push_back(block->address());
    // Example: no state chosen, the first address blank and the second naming "27": the party's
    // state becomes "27".
    if (f.stateCode.empty())
        for (const auto& a : f.addresses)
            if (!a.stateCode.empty()) {
                f.stateCode = a.stateCode;
                break;
            }
    // An empty opening box saves as zero paise.
    f.openingAmount = app::Paise{m_opening->count().value_or(0)};
    f.openingSide = m_side->current() == "iPay" ? OpeningSide::IPayThem : OpeningSide::TheyPayMe;
    f.creditLimit = m_creditLimit->paise();
    f.creditDays = m_creditDays->count();
    // Read from m_lastGroup, not the current index, so a form saved with the new-group entry open
    // keeps the last real group.
    const auto group = m_group->itemData(m_lastGroup).toLongLong();
    f.groupId = group > 0 ? std::optional(group) : std::nullopt;
    const auto list = m_rateList->currentData().toLongLong();
    f.priceListId = list > 0 ? std::optional(list) : std::nullopt;
    f.birthday = dateOf(m_birthday);
    f.anniversary = dateOf(m_anniversary);
    f.notes = m_notes->toPlainText().trimmed().toStdString();
    return f;
}

// A valid GSTIN selects the state from its code when the box holds it and replaces the PAN with
// the one inside the GSTIN.
void PartyFormScreen::gstinEdited() {
    markDirty();
    keepOnly(m_gstin, [](const QString& t) { return codeOnly(t, kGstinLength); });
    const auto check = app::tax::validateGstin(m_gstin->text().toStdString());
    if (check.valid()) {
        if (const int at = m_state->findData(qs(check.stateCode)); at >= 0) m_state->setCurrentIndex(at);
        m_pan->setText(qs(check.pan));
    }
    showGstinStatus();
}

void PartyFormScreen::showGstinStatus() {
    const auto& ui = m_ctx.ui;
    const auto check = app::tax::validateGstin(m_gstin->text().toStdString());
    // The state hint and the good tone with the state's name appear only for a valid GSTIN.
    m_stateHint->setVisible(check.valid());
    if (check.valid()) {
        m_gstinStatus->setText(partyText(ui, "gstinOk", {{"state", stateName(ui, check.stateCode).toStdString()}}));
        shell::setTone(m_gstinStatus, shell::Tone::Good);
        return;
    }
    using app::tax::GstinProblem;
    // Each problem picks its message key; count is the checked length, for messages that quote it.
    // Empty is muted so an untouched box does not read as an error.
    const char* key = "gstinEmpty";
    switch (*check.problem) {
        case GstinProblem::Empty: key = "gstinEmpty"; break;
        case GstinProblem::Length: key = "gstinLength"; break;
        case GstinProblem::Format: key = "gstinFormat"; break;
        case GstinProblem::State: key = "gstinState"; break;
        case GstinProblem::Checksum: key = "gstinChecksum"; break;
    }
    m_gstinStatus->setText(partyText(ui, key, {{"count", check.length}}));
    shell::setTone(m_gstinStatus, *check.problem == GstinProblem::Empty ? shell::Tone::Muted : shell::Tone::Bad);
}

void PartyFormScreen::groupChosen() {
    // Any entry other than "new group" becomes the last real choice; "new group" hides the box and
    // opens the name entry with focus.
    if (m_group->currentData().toLongLong() != kNewGroup) {
        m_lastGroup = m_group->currentIndex();
        return;
    }
    m_group->setVisible(false);
    m_newGroupBox->setVisible(true);
    m_newGroup->setFocus();
}

// Drops the typed name and returns to the last real group, so "new group" never stays selected.
void PartyFormScreen::closeNewGroup() {
    m_newGroup->clear();
    m_newGroupBox->setVisible(false);
    m_group->setCurrentIndex(m_lastGroup);
    m_group->setVisible(true);
    m_group->setFocus();
}

void PartyFormScreen::addGroup() {
    const std::string name = textOf(m_newGroup);
    // Ignored when the name is empty or a group is still being added, so a repeated Enter adds it
    // once.
    if (name.empty() || m_addingGroup) return;
    m_addingGroup = true;
    struct Added {
        std::int64_t id = 0;
        std::vector<app::parties::PartyGroup> groups;
    };
    // No signed-in user is recorded as id 0.
    const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
    shell::onCurrentBook<Added>(
        m_ctx.ui.current, this,
        [name, userId](app::db::Session& s) {
            Added out;
            // The group is added in its own transaction, then the whole list is read again so the
            // box is rebuilt from what is stored.
            out.id = s.transaction([&](app::db::Tx& tx) { return app::parties::addPartyGroup(tx, name, userId); });
            out.groups = app::parties::listPartyGroups(s);
            return out;
        },
        [this](std::future<Added>& result) {
            // Cleared first so a failure does not block another try.
            m_addingGroup = false;
            try {
                const Added added = result.get();
                m_groups = added.groups;
                // Selects the new group and clears any earlier message.
                fillGroups(added.id);
                say({});
            } catch (...) {
                // On failure the name entry stays open with its text, so the user can try again.
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            // Choosing a group changes the party, so the form becomes dirty; the name entry then
            // closes back to the group box.
            markDirty();
            m_newGroup->clear();
            m_newGroupBox->setVisible(false);
            m_group->setVisible(true);
            m_group->setFocus();
        });
}

// New blocks go at the end of the address list and the card's layout; the remove buttons are then
// updated for the new count.
AddressBlock* PartyFormScreen::addAddress(const Address& address) {
    auto* block = new AddressBlock(this, address, m_formBox);
    m_addressBox->addWidget(block);
    m_addresses.push_back(block);
    updateRemoveButtons();
    return block;
}

void PartyFormScreen::removeAddress(AddressBlock* block) {
    const auto it = std::find(m_addresses.begin(), m_addresses.end(), block);
    // An unknown block, or the last remaining one, is left in place.
    if (it == m_addresses.end() || m_addresses.size() < 2) return;
    m_addresses.erase(it);
    // Hidden at once so it leaves the view now; deleteLater frees it once control returns to the
    // event loop.
    block->hide();
    block->deleteLater();
    markDirty();
    updateRemoveButtons();
    // Focus goes to the add button, since the block that had it is gone.
    m_addAddress->setFocus();
}

void PartyFormScreen::updateRemoveButtons() {
    // Each block's remove button shows only while more than one address exists.
    for (auto* b : m_addresses) b->remove->setVisible(m_addresses.size() > 1);
}

// Order Enter follows: the checked kind chip, the who and GST fields, each address's fields in
// block order, then the udhaar and more fields and Save. Both the group box and the new-group
// entry are listed; moveNext skips whichever is hidden.
std::vector<QWidget*> PartyFormScreen::fieldOrder() const {
    std::vector<QWidget*> order;
    for (auto* b : m_kind->findChildren<QPushButton*>())
        if (b->isChecked()) order.push_back(b);
    order.insert(order.end(), {m_name, m_nameLocal, m_phone, m_altPhone, m_email, m_gstin, m_state, m_pan});
    for (const auto* block : m_addresses)
        for (auto* w : block->fields()) order.push_back(w);
    order.insert(order.end(), {m_opening, m_side, m_creditLimit, m_creditDays, m_group, m_newGroup, m_rateList,
                               m_birthday, m_anniversary, m_notes, m_save});
    return order;
}

// Finds the entry that is the source or contains it, so a chip button inside the side row matches
// the row, then focuses the next entry that is visible within this screen and enabled. From the
// last entry nothing moves.
void PartyFormScreen::moveNext(QWidget* from) {
    const auto order = fieldOrder();
    auto it = std::find_if(order.begin(), order.end(),
                           [from](QWidget* w) { return w == from || w->isAncestorOf(from); });
    if (it == order.end()) return;
    for (++it; it != order.end(); ++it) {
        if ((*it)->isVisibleTo(this) && (*it)->isEnabled()) {
            // A chip row takes focus on its checked chip; with none checked it falls through and
            // the row itself is focused.
            if (auto* chips = qobject_cast<shell::ChipRow*>(*it)) {
                for (auto* b : chips->findChildren<QPushButton*>())
                    if (b->isChecked()) {
                        b->setFocus(Qt::TabFocusReason);
                        return;
                    }
            }
            // As Tab does: a field reached by Enter has its text selected, ready to type over.
            (*it)->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool PartyFormScreen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Keypad Enter counts as plain, so both Enter keys move on; any other modifier leaves the
        // key to the widget.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // In the new-group entry, Esc closes it and Enter adds the group; both keys are eaten
        // here.
        if (watched == m_newGroup && plain && key->key() == Qt::Key_Escape) {
            closeNewGroup();
            return true;
        }
        if (watched == m_newGroup && plain && enter) {
            addGroup();
            return true;
        }
        // Enter on a kind or side chip first picks that chip, then every watched widget moves to
        // the next field. The key is eaten, so combos, check boxes and date boxes never act on
        // Enter themselves.
        if (enter && plain) {
            auto* w = static_cast<QWidget*>(watched);
            if (auto* chip = qobject_cast<QPushButton*>(w); chip && (m_kind->isAncestorOf(chip) || m_side->isAncestorOf(chip)))
                chip->click();
            moveNext(w);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Ignored until loaded has filled the form, so setup never counts as an edit.
void PartyFormScreen::markDirty() {
    if (m_ready) m_dirty = true;
}

void PartyFormScreen::say(const QString& text) {
    // Empty text hides the message and skips the scroll.
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
    if (text.isEmpty()) return;
    // Save sits at the foot of a long form; its answer is at the top.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            area->ensureWidgetVisible(m_message);
            break;
        }
}

void PartyFormScreen::save() {
    // Refused before loading and while a save is running.
    if (!m_ready || m_saving) return;
    const auto& ui = m_ctx.ui;
    // Only a blank name and an invalid number field stop a save here; anything else is left to
    // saveParty, and its error comes back through say.
    if (m_name->text().trimmed().isEmpty()) {
        say(ui.text("errors", "partyNameNeeded"));
        m_name->setFocus();
        return;
    }
    for (auto* field : {m_opening, m_creditLimit, m_creditDays}) {
        if (!field->isValid()) {
            say(field->error());
            field->setFocus();
            return;
        }
    }
    // Collected on the UI thread before the job starts; the job gets a copy of the form.
    const PartyForm form = collect();
    m_saving = true;
    // Save stays disabled until the job fails or the screen moves on.
    m_save->setEnabled(false);
    say({});

    const auto partyId = m_params.partyId;
    const std::int64_t userId = m_ctx.user ? m_ctx.user->id : 0;
    const app::Clock& clock = ui.clock;
    shell::onCurrentBook<app::parties::SavedParty>(
        ui.current, this,
        [form, partyId, userId, &clock](app::db::Session& s) {
            return s.transaction(
                [&](app::db::Tx& tx) { return app::parties::saveParty(tx, form, partyId, userId, clock); });
        },
        [this, name = form.name, userId](std::future<app::parties::SavedParty>& result) {
            app::parties::SavedParty saved;
            try {
                saved = result.get();
            } catch (...) {
                // A failed save turns the button back on and shows the error above the form.
                m_saving = false;
                m_save->setEnabled(true);
                say(m_ctx.ui.errorText(std::current_exception()));
                return;
            }
            const auto& texts = m_ctx.ui;
            const std::int64_t id = saved.partyId;
            const bool page = m_ctx.registry.has("parties.page");
            const shell::NavEntry pageEntry{"parties.page", nlohmann::json{{"partyId", id}}};
            // Cleared before navigating so the leave guard lets the screen go without asking.
            m_dirty = false;
            // With no undo toast the screen just moves on.
            if (m_ctx.undo) {
                const QString message = partyText(texts, saved.created ? "partyAdded" : "partySaved", {{"name", name}});
                auto* const toast = m_ctx.undo;
                // Undo of a new party deletes it. The undo job holds pointers to the book,
                // navigator and clock and copies of the ids, not this screen, which is left
                // straight after saving.
                if (saved.created) {
                    auto* const current = &texts.current;
                    auto* const nav = &m_ctx.nav;
                    const app::Clock* const now = &texts.clock;
                    toast->showNoticeAsync(message, {}, [toast, current, nav, now, id, name, userId, pageEntry](shell::UndoToast::Done done) {
                        shell::onCurrentBook<void>(
                            *current, toast,
                            [id, name, userId, now](app::db::Session& s) {
                                s.transaction([&](app::db::Tx& tx) {
                                    app::parties::deleteParty(tx, id, name, userId, std::nullopt, *now);
                                });
                            },
                            [nav, pageEntry, done](std::future<void>& f) {
                                // A failed delete goes to done with its exception; a successful
                                // one first leaves the deleted party's page, then reports done.
                                try {
                                    f.get();
                                } catch (...) {
                                    return done(std::current_exception());
                                }
                                // Off the khata page of a party that is no longer there.
                                if (nav->current() == pageEntry) nav->back();
                                done(nullptr);
                            });
                    });
                } else {
                    // Undo of an edit restores the snapshot saveParty returned from before the
                    // change.
                    toast->showNotice(message, {}, [snapshot = *saved.snapshot, userId, now = &texts.clock](app::db::Session& s) {
                        s.transaction([&](app::db::Tx& tx) { app::parties::restoreParty(tx, snapshot, userId, *now); });
                    });
                }
            }
            // With a party page registered, this form's entry is replaced by that party's page;
            // otherwise the navigator goes back.
            if (page) m_ctx.nav.replace(pageEntry);
            else m_ctx.nav.back();
        });
}

}  // namespace features::parties
