/*
 * Provides a card panel where the cashier fills in a bill's extras: a note, a commission, delivery
 * details and shop-defined custom fields. The panel keeps its own copy of Extras in Impl; each
 * edit by the user updates that copy and emits extrasChanged with the whole struct. setExtras
 * pushes values in from outside with the filling flag set, so these writes do not echo back as
 * edits. setFields decides which sections are visible from the switches and document type, and
 * rebuilds the custom rows only when the field list changes. An event filter on every input makes
 * Escape close the panel and Enter move on to the next visible input.
 */
#include "features/sale/details_panel.h"

#include <QDate>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "shell/labels.h"
#include "shell/number_field.h"
#include "shell/theme.h"

namespace features::sale {

namespace {

using app::sale::CustomFieldKind;

// Custom numbers are counted in thousandths; both plainNumber and the custom NumberField options
// use this one value.
constexpr int kNumberDecimals = 3;

// A custom number is kept as the plain decimal the cashier meant ("12.5").
std::string plainNumber(std::int64_t count) {
    // Worked through: count 12500 gives whole 12 and part 500, which becomes "500", then "5", then
    // "12.5"; count -45 gives "-0.045"; count 3000 stops at "3".
    std::int64_t scale = 1;
    for (int i = 0; i < kNumberDecimals; ++i) scale *= 10;
    const bool negative = count < 0;
    const std::int64_t whole = (negative ? -count : count) / scale;
    std::int64_t part = (negative ? -count : count) % scale;
    std::string s = (negative ? "-" : "") + std::to_string(whole);
    if (part == 0) return s;
    std::string digits = std::to_string(part);
    // The part is padded to three digits first, so 45 reads as .045 and not as .45.
    digits.insert(0, std::size_t(kNumberDecimals) - digits.size(), '0');
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return s + "." + digits;
}

// Both the calendar check and the ten-character length are required, so only a complete YYYY-MM-DD
// naming a real day counts as a date.
bool isIsoDate(const QString& text) { return QDate::fromString(text, Qt::ISODate).isValid() && text.size() == 10; }

}  // namespace

// extras is the panel's working copy, fields is the last list given to setFields for the equality
// check, and filling silences the edit handlers during programmatic writes.
struct DetailsPanel::Impl {
    shell::UiContext ui;
    app::sale::Extras extras;
    std::vector<app::sale::CustomBillField> fields;
    bool filling = false;

    QLineEdit* note = nullptr;
    QWidget* commission = nullptr;
    QLineEdit* commissionName = nullptr;
    shell::NumberField* commissionAmount = nullptr;
    QWidget* delivery = nullptr;
    QLineEdit* deliverTo = nullptr;
    QLineEdit* vehicle = nullptr;
    QWidget* own = nullptr;
    QFormLayout* ownForm = nullptr;
    // Exactly one of line or number is set, chosen by kind.
    struct Custom {
        std::string id;
        CustomFieldKind kind = CustomFieldKind::Text;
        QLineEdit* line = nullptr;            // text and date
        shell::NumberField* number = nullptr;  // number
    };
    std::vector<Custom> custom;

    explicit Impl(const shell::UiContext& u) : ui(u) {}
    QString text(std::string_view key) const { return ui.text("sale", key); }

    // Maps a raw input widget back to its NumberField so the event filter can commit it; it
    // returns null for plain line edits.
    shell::NumberField* numberOf(const QObject* input) const {
        if (input == commissionAmount->input()) return commissionAmount;
        for (const auto& c : custom)
            if (c.number && input == c.number->input()) return c.number;
        return nullptr;
    }

    // The inputs in the order Enter walks them, only those shown.
    std::vector<QWidget*> inputs() const {
        // The note is always first; commission and delivery inputs are included only while their
        // sections are not hidden.
        std::vector<QWidget*> all{note};
        if (!commission->isHidden()) {
            all.push_back(commissionName);
            all.push_back(commissionAmount->input());
        }
        if (!delivery->isHidden()) {
            all.push_back(deliverTo);
            all.push_back(vehicle);
        }
        for (const auto& c : custom) all.push_back(c.line ? static_cast<QWidget*>(c.line) : c.number->input());
        return all;
    }
};

DetailsPanel::DetailsPanel(const shell::UiContext& ui, QWidget* parent) : QWidget(parent), d(new Impl(ui)) {
    setObjectName("detailsPanel");
    shell::markCard(this);
    auto* layout = new QVBoxLayout(this);
    shell::spaceLayout(layout, 3, 2);

    auto* top = new QHBoxLayout;
    top->addWidget(shell::heading(d->text("detailsTitle"), this, shell::TextRole::Heading), 1);
    auto* close = new QPushButton(d->text("detailsClose"), this);
    close->setObjectName("detailsClose");
    shell::setButtonKind(close, shell::ButtonKind::Quiet);
    top->addWidget(close);
    layout->addLayout(top);

    // Every line edit made here is routed through the panel's event filter, which provides the
    // Escape and Enter handling.
    const auto line = [this](QWidget* owner, const char* name, const char* placeholder) {
        auto* e = new QLineEdit(owner);
        e->setObjectName(name);
        if (placeholder) e->setPlaceholderText(d->text(placeholder));
        e->installEventFilter(this);
        return e;
    };

    auto* noteForm = new QFormLayout;
    shell::spaceLayout(noteForm, 0, 1);
    d->note = line(this, "billNote", "detailsNoteHint");
    noteForm->addRow(d->text("detailsNote"), d->note);
    layout->addLayout(noteForm);

    d->commission = new QWidget(this);
    d->commission->setObjectName("commissionBox");
    auto* commissionForm = new QFormLayout(d->commission);
    shell::spaceLayout(commissionForm, 0, 1);
    d->commissionName = line(d->commission, "commissionName", "detailsCommissionNameHint");
    auto amountOptions = shell::NumberField::money();
    amountOptions.calculator = shell::CalculatorKey::Hidden;
    d->commissionAmount = new shell::NumberField(ui, amountOptions, d->commission);
    d->commissionAmount->setObjectName("commissionAmount");
    d->commissionAmount->input()->setObjectName("commissionAmountInput");
    // The filter goes on the NumberField's inner input, because that is the widget that receives
    // the key presses.
    d->commissionAmount->input()->installEventFilter(this);
    commissionForm->addRow(d->text("detailsCommissionName"), d->commissionName);
    commissionForm->addRow(d->text("detailsCommissionAmount"), d->commissionAmount);
    layout->addWidget(d->commission);

    d->delivery = new QWidget(this);
    d->delivery->setObjectName("deliveryBox");
    auto* deliveryForm = new QFormLayout(d->delivery);
    shell::spaceLayout(deliveryForm, 0, 1);
    d->deliverTo = line(d->delivery, "deliverTo", "detailsDeliverToHint");
    d->vehicle = line(d->delivery, "deliveryVehicle", nullptr);
    deliveryForm->addRow(d->text("detailsDeliverTo"), d->deliverTo);
    deliveryForm->addRow(d->text("detailsVehicle"), d->vehicle);
    layout->addWidget(d->delivery);

    d->own = new QWidget(this);
    d->own->setObjectName("customFields");
    auto* ownLayout = new QVBoxLayout(d->own);
    shell::spaceLayout(ownLayout, 0, 1);
    ownLayout->addWidget(shell::heading(d->text("detailsYourFields"), d->own, shell::TextRole::Strong));
    d->ownForm = new QFormLayout;
    shell::spaceLayout(d->ownForm, 0, 1);
    ownLayout->addLayout(d->ownForm);
    layout->addWidget(d->own);
    layout->addStretch(1);

    // All optional sections start hidden until setFields decides which of them apply.
    d->commission->hide();
    d->delivery->hide();
    d->own->hide();

    // Wraps a setter so that a text change during filling is ignored; otherwise the new text is
    // applied and the whole extras is emitted.
    const auto edited = [this](auto apply) {
        return [this, apply](const QString& t) {
            if (d->filling) return;
            apply(t.toStdString());
            emit extrasChanged(d->extras);
        };
    };
    connect(d->note, &QLineEdit::textChanged, this, edited([this](std::string v) { d->extras.note = std::move(v); }));
    connect(d->commissionName, &QLineEdit::textChanged, this,
            edited([this](std::string v) { d->extras.commissionName = std::move(v); }));
    connect(d->deliverTo, &QLineEdit::textChanged, this,
            edited([this](std::string v) { d->extras.deliveryAddress = std::move(v); }));
    connect(d->vehicle, &QLineEdit::textChanged, this,
            edited([this](std::string v) { d->extras.deliveryVehicle = std::move(v); }));
    connect(d->commissionAmount, &shell::NumberField::valueChanged, this, [this] {
        // An invalid amount leaves the previous commission in extras, while an empty field stores
        // zero paise.
        if (d->filling || !d->commissionAmount->isValid()) return;
        d->extras.commissionAmount = d->commissionAmount->paise().value_or(app::Paise{0});
        emit extrasChanged(d->extras);
    });
    connect(close, &QPushButton::clicked, this, [this] {
        hide();
        emit closed();
    });
}

DetailsPanel::~DetailsPanel() {
    // The inputs go first, while what their handlers use is still here: a
    // field being destroyed may still report its last value.
    blockSignals(true);
    // The panel's own signals are blocked as well, so no extrasChanged or closed goes out while it
    // is being torn down.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    delete d;
}

void DetailsPanel::setFields(const std::vector<app::sale::CustomBillField>& customFields,
                             const std::map<std::string, bool>& switches, app::sale::DocType type) {
    // A switch that is missing from the map counts as off.
    const auto on = [&](const char* key) {
        const auto it = switches.find(key);
        return it != switches.end() && it->second;
    };
    d->commission->setVisible(on("commission"));
    // A delivery challan always shows the delivery section, whatever the deliveries switch says.
    d->delivery->setVisible(on("deliveries") || type == app::sale::DocType::DeliveryChallan);
    d->own->setVisible(!customFields.empty());
    // Visibility has already been updated above; when the list is unchanged, the existing rows and
    // the text typed into them are kept.
    if (customFields == d->fields) return;

    d->fields = customFields;
    while (d->ownForm->rowCount() > 0) d->ownForm->removeRow(0);
    d->custom.clear();
    // Initial values are taken from the current extras with filling set, so writing them does not
    // emit extrasChanged.
    d->filling = true;
    for (const auto& field : customFields) {
        Impl::Custom c;
        // The field id, written as a string, is the key into extras.custom.
        c.id = std::to_string(field.id);
        c.kind = field.kind;
        const auto found = d->extras.custom.find(c.id);
        const QString value = found == d->extras.custom.end() ? QString() : QString::fromStdString(found->second);
        const QString name = QString("custom-%1").arg(field.id);
        QWidget* input = nullptr;
        if (field.kind == CustomFieldKind::Number) {
            auto options = shell::NumberFieldOptions{};
            options.kind = shell::NumberKind::Number;
            options.decimals = kNumberDecimals;
            options.negatives = shell::Negatives::Allowed;
            options.calculator = shell::CalculatorKey::Hidden;
            c.number = new shell::NumberField(d->ui, options, d->own);
            c.number->setObjectName(name);
            c.number->input()->setText(value);
            c.number->input()->installEventFilter(this);
            const std::string id = c.id;
            auto* number = c.number;
            connect(number, &shell::NumberField::valueChanged, this, [this, id, number] {
                if (d->filling || !number->isValid()) return;
                const auto count = number->count();
                // An empty field has no count, so its key is erased and extras carries only the
                // fields that hold something; typing 12.5 stores "12.5".
                if (count) d->extras.custom[id] = plainNumber(*count);
                else d->extras.custom.erase(id);
                emit extrasChanged(d->extras);
            });
            input = c.number;
        } else {
            c.line = new QLineEdit(value, d->own);
            c.line->setObjectName(name);
            c.line->installEventFilter(this);
            if (field.kind == CustomFieldKind::Date) {
                // The shell has no date input that can stay empty: the date
                // is typed as it is kept, and marked while it is not one.
                c.line->setPlaceholderText(d->text("detailsDateHint"));
                // The pattern accepts the partial shapes met while typing YYYY-MM-DD, so an
                // unfinished date is allowed in but toned Bad until it is complete.
                c.line->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(R"(\d{0,4}(-\d{0,2}(-\d{0,2})?)?)"), c.line));
            }
            const std::string id = c.id;
            auto* lineEdit = c.line;
            const bool isDate = field.kind == CustomFieldKind::Date;
            connect(lineEdit, &QLineEdit::textChanged, this, [this, id, lineEdit, isDate](const QString& t) {
                // The tone is set before the filling check, so values written in by setFields or
                // setExtras are marked too.
                if (isDate) shell::setTone(lineEdit, t.isEmpty() || isIsoDate(t) ? shell::Tone::Normal : shell::Tone::Bad);
                if (d->filling) return;
                if (t.isEmpty()) d->extras.custom.erase(id);
                else d->extras.custom[id] = t.toStdString();
                emit extrasChanged(d->extras);
            });
            input = c.line;
        }
        auto* label = shell::plainLabel(QString::fromStdString(field.label), d->own);
        d->ownForm->addRow(label, input);
        // Shown now, not on the next turn of the loop, so Enter can reach it at once.
        label->show();
        input->show();
        d->custom.push_back(c);
    }
    d->filling = false;
}

void DetailsPanel::setExtras(const app::sale::Extras& extras) {
    // Equal extras change nothing, which avoids rewriting fields the cashier is typing in.
    if (extras == d->extras) return;
    d->extras = extras;
    d->filling = true;
    const auto put = [](QLineEdit* e, const std::string& v) {
        const auto text = QString::fromStdString(v);
        // Text is written only when it differs, so a field that already matches keeps its cursor
        // and emits nothing.
        if (e->text() != text) e->setText(text);
    };
    put(d->note, extras.note);
    put(d->commissionName, extras.commissionName);
    put(d->deliverTo, extras.deliveryAddress);
    put(d->vehicle, extras.deliveryVehicle);
    // Zero paise is shown as an empty amount field rather than a written zero.
    if (d->commissionAmount->paise().value_or(app::Paise{0}) != extras.commissionAmount)
        d->commissionAmount->setCount(extras.commissionAmount == app::Paise{0}
                                          ? std::nullopt
                                          : std::optional(extras.commissionAmount.count()));
    for (const auto& c : d->custom) {
        const auto found = extras.custom.find(c.id);
        const std::string value = found == extras.custom.end() ? std::string() : found->second;
        if (c.line) put(c.line, value);
        else if (c.number->count().has_value() ? plainNumber(*c.number->count()) != value : !value.empty())
            c.number->input()->setText(QString::fromStdString(value));
    }
    d->filling = false;
}

app::sale::Extras DetailsPanel::extras() const { return d->extras; }

void DetailsPanel::open() {
    show();
    // Opening puts the cursor in the note, the first input in Enter order.
    d->note->setFocus(Qt::ShortcutFocusReason);
}

bool DetailsPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape with no modifiers closes the panel the same way the close button does, and the
        // key is consumed.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            hide();
            emit closed();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            const auto all = d->inputs();
            // The last shown input has no successor, so Enter there falls through to the widget's
            // normal handling; hidden inputs are never stepped to because inputs() leaves them
            // out.
            for (std::size_t i = 0; i + 1 < all.size(); ++i)
                if (all[i] == watched) {
                    // A number field takes its sum first, as it does on Enter.
                    if (auto* f = d->numberOf(watched)) f->commit();
                    all[i + 1]->setFocus(Qt::TabFocusReason);
                    return true;
                }
        }
    }
    // All other events, and keys pressed with modifiers, get the default handling.
    return QWidget::eventFilter(watched, event);
}

}  // namespace features::sale
