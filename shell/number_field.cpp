/*
 * A numeric input that keeps its value as an integer count at a fixed scale per kind: money at 2
 * places, quantity at 3, rate at 2, and a plain number at its own decimals. Each edit is read into
 * a Reading, one of empty, incomplete, sum, value or invalid. A value lands at once, while a sum
 * is only previewed until commit runs on Enter, on focus leaving, or with a calculator result.
 * count() returns the previewed sum while the text is still a sum. CalculatorPanel is a modal
 * dialog that evaluates the typed expression and hands its result back as text to commit.
 */
#include "shell/number_field.h"

#include "shell/theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/search/arithmetic.h"
#include "app/units/format.h"
#include "app/units/parse.h"

namespace shell {

namespace {

// Ten to the n by repeated multiplication; read calls it with n from 0 to 3, because the field's
// places never exceed the kind's scale.
std::int64_t pow10(int n) {
    std::int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// 9e15 keeps every count exact through a double, like the unit types' limits.
constexpr std::int64_t kMaxPlain = 9'000'000'000'000'000;

// The storage scale. Only Number takes the caller's decimals, so money is held in hundredths and
// quantity in thousandths whatever places the field shows.
int scaleOf(NumberKind kind, int decimals) {
    switch (kind) {
        case NumberKind::Money: return 2;
        case NumberKind::Quantity: return 3;
        case NumberKind::Rate: return 2;
        case NumberKind::Number: return decimals;
    }
    return decimals;
}

// The largest magnitude a count may have; finish in read rejects anything beyond plus or minus
// this.
std::int64_t maxOf(NumberKind kind) {
    switch (kind) {
        case NumberKind::Money: return app::kMaxPaise;
        case NumberKind::Quantity: return app::kMaxMilliQty;
        case NumberKind::Rate: return app::kMaxBasisPoints;
        case NumberKind::Number: return kMaxPlain;
    }
    return kMaxPlain;
}

// A plain number as the generic field accepts it: an optional "-", digits and
// at most one point, commas anywhere between.
bool isPlainNumber(const QString& text) {
    // Commas and spaces are dropped first, so "1,23,456" and "-1 000.5" pass. Only ASCII digits
    // are allowed, with one point and at least one digit, so "-" or "." alone fails.
    QString t = text;
    t.remove(',');
    t.remove(' ');
    if (t.startsWith('-')) t.remove(0, 1);
    bool digit = false;
    bool point = false;
    for (const QChar c : t) {
        if (c.isDigit() && c.unicode() < 128) {
            digit = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// Plain text format, so a typed value or message shown here is never taken as rich text.
QLabel* plainLabel(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(name);
    return l;
}

}  // namespace

// Money fields show the rupee sign before the input and hold counts at 2 places.
NumberFieldOptions NumberField::money(Negatives negatives) {
    NumberFieldOptions o;
    o.kind = NumberKind::Money;
    o.decimals = 2;
    o.negatives = negatives;
    o.prefix = QStringLiteral("₹");
    return o;
}

// The unit's decimals are clamped by the constructor to 0..3.
NumberFieldOptions NumberField::quantity(int unitDecimals, Negatives negatives) {
    NumberFieldOptions o;
    o.kind = NumberKind::Quantity;
    o.decimals = unitDecimals;
    o.negatives = negatives;
    return o;
}

// Rate fields show a percent sign after the input and hold counts at 2 places.
NumberFieldOptions NumberField::rate() {
    NumberFieldOptions o;
    o.kind = NumberKind::Rate;
    o.decimals = 2;
    o.suffix = QStringLiteral("%");
    return o;
}

// decimals is clamped to what the kind can hold: 0..9 for a plain number, 0..the kind's scale
// otherwise. For example, quantity(5) becomes 3 places, and a plain number asked for 12 gets 9,
// which is also its m_scale.
NumberField::NumberField(const UiContext& ui, NumberFieldOptions options, QWidget* parent)
    : QWidget(parent), m_ui(ui), m_options(std::move(options)) {
    const int most = m_options.kind == NumberKind::Number ? 9 : scaleOf(m_options.kind, 0);
    m_options.decimals = std::clamp(m_options.decimals, 0, most);
    m_scale = scaleOf(m_options.kind, m_options.decimals);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    if (!m_options.prefix.isEmpty()) row->addWidget(new QLabel(m_options.prefix, this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("numberInput");
    m_edit->setAlignment(Qt::AlignRight);
    // The filter selects all on focus, commits on focus loss and catches Alt+= for the calculator.
    m_edit->installEventFilter(this);
    // Focusing the widget focuses the input, so setFocus and the tab order reach the editor.
    setFocusProxy(m_edit);
    row->addWidget(m_edit, 1);
    if (!m_options.suffix.isEmpty()) row->addWidget(new QLabel(m_options.suffix, this));
    m_result = plainLabel(this, "numberResult");
    // Hidden until a valid sum is being typed; onEdited shows the sum's result here.
    m_result->setVisible(false);
    row->addWidget(m_result);
    if (m_options.calculator == CalculatorKey::Shown) {
        m_calcButton = new QToolButton(this);
        m_calcButton->setObjectName("calculatorKey");
        m_calcButton->setText(QStringLiteral("="));
        m_calcButton->setToolTip(m_ui.text("common", "calculator") + QStringLiteral("  Alt+="));
        // Alt+= reaches it from the keyboard; Tab goes from input to input.
        m_calcButton->setFocusPolicy(Qt::NoFocus);
        connect(m_calcButton, &QToolButton::clicked, this, &NumberField::openCalculator);
        row->addWidget(m_calcButton);
    }
    outer->addLayout(row);
    m_errorLabel = plainLabel(this, "numberError");
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setVisible(false);
    outer->addWidget(m_errorLabel);

    // textEdited fires only for user edits, not for setText, so the rewrites in commit, setCount
    // and the calculator do not re-enter onEdited.
    connect(m_edit, &QLineEdit::textEdited, this, &NumberField::onEdited);
    // Enter commits first, and entered is emitted only if isValid holds afterwards.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        commit();
        if (isValid()) emit entered();
    });
}

// Classifies text without changing any state. The order matters: the rate parser comes first, then
// arithmetic, then the check for the start of a number, then the kind's own parser.
NumberField::Reading NumberField::read(const QString& raw) const {
    using K = Reading::Kind;
    const QString text = raw.trimmed();
    // Text of only spaces reads as Empty, the same as no text at all.
    if (text.isEmpty()) return {K::Empty, std::nullopt};
    const std::string s = text.toStdString();

    const int places = m_options.decimals;
    // The factor takes a count at the field's places up to the kind's scale. A quantity shown at 1
    // place has factor 100, so a sum rounding to mantissa 25 (2.5) is stored as 2500 thousandths.
    const std::int64_t factor = pow10(m_scale - places);
    const std::int64_t max = maxOf(m_options.kind);
    // Every reading below is rounded once, straight to the field's places,
    // and kept at the kind's scale; here it is only kept from going below 0
    // where negatives are refused. Rounding a second time from the kind's
    // scale took 1.2345 in a 2-place quantity to 1.235 and then 1.24.
    const auto finish = [&](std::int64_t count) -> std::optional<std::int64_t> {
        // The clamp to zero comes before the range check, so -5 in a field that refuses negatives
        // reads as 0, not as invalid.
        if (count < 0 && m_options.negatives == Negatives::Refused) count = 0;
        if (count > max || count < -max) return std::nullopt;
        return count;
    };

    // In a rate field "18%" is eighteen percent; as a sum it would be 0.18.
    if (m_options.kind == NumberKind::Rate)
        if (const auto r = app::units::parseRate(s, places)) {
            const auto done = finish(r->count());
            return done ? Reading{K::Value, done} : Reading{K::Invalid, std::nullopt};
        }

    // Arithmetic always reads as Sum. An evaluation, rounding, overflow or range failure gives Sum
    // with no count, which commit reports as an invalid sum rather than an invalid number.
    if (app::search::looksLikeArithmetic(s)) {
        const auto v = app::search::evaluateArithmetic(s);
        if (!v) return {K::Sum, std::nullopt};
        const auto d = v->rounded(places);
        if (!d) return {K::Sum, std::nullopt};
        std::int64_t count = 0;
        // Reports a product too large for int64 instead of letting it wrap.
        if (__builtin_mul_overflow(d->mantissa, factor, &count)) return {K::Sum, std::nullopt};
        return {K::Sum, finish(count)};
    }

    // The start of a number ("-", ".", "₹") is not yet a mistake.
    bool digit = false;
    bool onlyStart = true;
    // onlyStart stays true while every character is one of the starts listed above or a space.
    // With no digit as well, as in "-.", the text is Incomplete and shows no error yet.
    for (const QChar c : text) {
        if (c.isDigit()) digit = true;
        if (c != '-' && c != '.' && c != QChar(0x20B9) && !c.isSpace()) onlyStart = false;
    }
    if (!digit && onlyStart) return {K::Incomplete, std::nullopt};

    std::optional<std::int64_t> count;
    switch (m_options.kind) {
        case NumberKind::Money:
            if (const auto p = app::units::parseAmount(s, places)) count = p->count();
            break;
        case NumberKind::Quantity:
            if (const auto q = app::units::parseQuantity(s, places)) count = q->count();
            break;
        case NumberKind::Rate:
            if (const auto r = app::units::parseRate(s, places)) count = r->count();
            break;
        // A plain number must first pass isPlainNumber, then is evaluated and rounded straight to
        // m_scale, which for this kind equals the field's decimals.
        case NumberKind::Number:
            if (isPlainNumber(text))
                if (const auto v = app::search::evaluateArithmetic(s))
                    if (const auto d = v->rounded(m_scale)) count = d->mantissa;
            break;
    }
    // A parser failure, or a count beyond the kind's maximum, reads as Invalid.
    if (!count) return {K::Invalid, std::nullopt};
    const auto done = finish(*count);
    if (!done) return {K::Invalid, std::nullopt};
    return {K::Value, done};
}

// Runs on each keystroke. It clears the preview and the error, lands a value at once, and only
// previews a sum. An incomplete start clears the value without showing an error.
void NumberField::onEdited(const QString& text) {
    using K = Reading::Kind;
    const Reading r = read(text);
    m_pending.reset();
    m_result->setVisible(false);
    setError({});
    switch (r.kind) {
        case K::Empty:
        case K::Incomplete:
            setValue(std::nullopt);
            break;
        case K::Value:
            setValue(r.count);
            break;
        case K::Sum:
            // Not taken until Enter or leaving; a half-typed sum shows nothing yet.
            if (r.count) {
                m_pending = r.count;
                m_result->setText(QStringLiteral("= ") + display(*r.count));
                m_result->setVisible(true);
            }
            break;
        case K::Invalid:
            setValue(std::nullopt);
            setError(m_ui.text("common", "numberNotValid"));
            break;
    }
}

// Makes the text final. A value or sum is rewritten in display form and becomes the value, so
// "2+3" in a money field becomes "5" with count 500. Unlike onEdited, an incomplete start such as
// "-" is reported as an error here.
void NumberField::commit() {
    using K = Reading::Kind;
    const Reading r = read(m_edit->text());
    m_pending.reset();
    m_result->setVisible(false);
    switch (r.kind) {
        case K::Empty:
            setError({});
            setValue(std::nullopt);
            break;
        case K::Value:
        case K::Sum:
            if (r.count) {
                setError({});
                m_edit->setText(display(*r.count));
                setValue(r.count);
            } else {
                // Kept exactly as typed so the cashier can mend it.
                setError(m_ui.text("common", r.kind == K::Sum ? "sumNotValid" : "numberNotValid"));
                setValue(std::nullopt);
            }
            break;
        case K::Incomplete:
        case K::Invalid:
            setError(m_ui.text("common", "numberNotValid"));
            setValue(std::nullopt);
            break;
    }
}

// While the text is still an uncommitted sum, the preview is returned, so a caller reading before
// Enter or focus loss sees it; it is empty when the sum is not valid.
std::optional<std::int64_t> NumberField::count() const {
    if (read(m_edit->text()).kind == Reading::Kind::Sum) return m_pending;
    return m_value;
}

// Each typed accessor returns nothing for a field of another kind, so a quantity field never
// yields paise.
std::optional<app::Paise> NumberField::paise() const {
    if (m_options.kind != NumberKind::Money) return std::nullopt;
    const auto c = count();
    return c ? std::optional(app::Paise{*c}) : std::nullopt;
}

std::optional<app::MilliQty> NumberField::milliQty() const {
    if (m_options.kind != NumberKind::Quantity) return std::nullopt;
    const auto c = count();
    return c ? std::optional(app::MilliQty{*c}) : std::nullopt;
}

std::optional<app::BasisPoints> NumberField::basisPoints() const {
    if (m_options.kind != NumberKind::Rate) return std::nullopt;
    const auto c = count();
    return c ? std::optional(app::BasisPoints{*c}) : std::nullopt;
}

// Sets the text and the value directly without emitting valueChanged, and clears any error or
// preview.
void NumberField::setCount(std::optional<std::int64_t> count) {
    m_pending.reset();
    m_result->setVisible(false);
    setError({});
    m_edit->setText(count ? display(*count) : QString());
    m_value = count;
}

// Emits only on a real change, so a commit after onEdited has already set the same count emits
// nothing more.
void NumberField::setValue(std::optional<std::int64_t> count) {
    if (count == m_value) return;
    m_value = count;
    emit valueChanged();
}

void NumberField::setError(const QString& error) {
    m_error = error;
    m_errorLabel->setText(error);
    m_errorLabel->setVisible(!error.isEmpty());
}

// For example, count 12500 in a 2-place money field shows as "125".
QString NumberField::display(std::int64_t count) const {
    // For editing: the field's places, trailing zeros dropped, no grouping commas.
    return QString::fromStdString(app::units::formatNumber(app::units::Decimal{count, m_scale},
                                                           {m_options.decimals, true}))
        .remove(',');
}

// The panel starts from the input's text and deletes itself on close. Its result is written back
// and committed as if typed and left. open() returns at once, and focus goes back to the input
// however the panel closes.
void NumberField::openCalculator() {
    auto* panel = new CalculatorPanel(m_ui, m_edit->text(), this);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    connect(panel, &CalculatorPanel::resultChosen, this, [this](const QString& result) {
        m_edit->setText(result);
        commit();
    });
    connect(panel, &QDialog::finished, this, [this] { m_edit->setFocus(); });
    panel->open();
}

bool NumberField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn) {
            // After the click that gave the focus, or it would undo the selection.
            QTimer::singleShot(0, m_edit, &QLineEdit::selectAll);
        } else if (event->type() == QEvent::FocusOut) {
            // Leaving the input commits, so a previewed sum becomes the value as focus moves on.
            commit();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Alt+= is consumed only when the calculator key is shown; otherwise the key reaches
            // the input as usual.
            if (key->key() == Qt::Key_Equal && (key->modifiers() & Qt::AltModifier) &&
                m_options.calculator == CalculatorKey::Shown) {
                openCalculator();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The display is seeded with the field's text, so a half-typed sum can be finished here; the
// cursor starts at its end.
CalculatorPanel::CalculatorPanel(const UiContext& ui, const QString& seed, QWidget* parent)
    : QDialog(parent), m_ui(ui) {
    setObjectName("calculatorPanel");
    setWindowTitle(m_ui.text("common", "calculator"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_historyLabel = plainLabel(this, "calcHistory");
    m_historyLabel->setAlignment(Qt::AlignRight);
    layout->addWidget(m_historyLabel);
    m_display = new QLineEdit(seed, this);
    m_display->setObjectName("calcDisplay");
    m_display->setAlignment(Qt::AlignRight);
    m_display->installEventFilter(this);
    layout->addWidget(m_display);
    m_error = plainLabel(this, "calcError");
    m_error->setVisible(false);
    layout->addWidget(m_error);

    // Shown as the cashier knows them; each puts its plain form in the display.
    struct Key {
        const char* label;
        const char* input;
    };
    static const Key kKeys[4][4] = {
        {{"7", "7"}, {"8", "8"}, {"9", "9"}, {"÷", "/"}},
        {{"4", "4"}, {"5", "5"}, {"6", "6"}, {"×", "*"}},
        {{"1", "1"}, {"2", "2"}, {"3", "3"}, {"−", "-"}},
        {{"0", "0"}, {".", "."}, {"%", "%"}, {"+", "+"}},
    };
    auto* grid = new QGridLayout;
    // Each button sends its input through press. Named keys get fixed object names, and the rest
    // get "calcKey-" plus their input.
    const auto addKey = [&](const QString& label, const QString& input, int row, int col, const char* name) {
        auto* b = new QPushButton(label, this);
        b->setFocusPolicy(Qt::NoFocus);  // typing stays in the display
        b->setMinimumSize(space(12), space(10));
        b->setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("calcKey-") + input);
        connect(b, &QPushButton::clicked, this, [this, input] { press(input); });
        grid->addWidget(b, row, col);
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            addKey(QString::fromUtf8(kKeys[r][c].label), QString::fromLatin1(kKeys[r][c].input), r, c, nullptr);
    addKey(QStringLiteral("⌫"), QStringLiteral("Backspace"), 4, 0, "calcBackspace");
    addKey(QStringLiteral("C"), QStringLiteral("C"), 4, 1, "calcClear");
    addKey(QStringLiteral("="), QStringLiteral("="), 4, 2, "calcEquals");
    addKey(m_ui.text("common", "calcDone"), QStringLiteral("Done"), 4, 3, "calcDone");
    layout->addLayout(grid);
    auto* hint = plainLabel(this, "calcHint");
    hint->setText(m_ui.text("common", "calcHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    m_display->setFocus();
    m_display->end(false);
}

QString CalculatorPanel::expression() const { return m_display->text(); }

// Every key hides the old error and hands focus back to the display, since the buttons never take
// it.
void CalculatorPanel::press(const QString& key) {
    m_error->setVisible(false);
    if (key == "C") {
        m_display->clear();
    } else if (key == "Backspace") {
        m_display->backspace();
    } else if (key == "=") {
        evaluate();
    } else if (key == "Done") {
        done();
    } else {
        m_display->insert(key);
    }
    m_display->setFocus();
}

// An empty display does nothing, and a bad sum shows the error and leaves the text. Otherwise the
// display is replaced by the result, and the line joins a history kept to kHistoryLines, the
// oldest dropped first.
bool CalculatorPanel::evaluate() {
    const QString expr = m_display->text().trimmed();
    if (expr.isEmpty()) return false;
    const auto v = app::search::evaluateArithmetic(expr.toStdString());
    if (!v) {
        m_error->setText(m_ui.text("common", "sumNotValid"));
        m_error->setVisible(true);
        return false;
    }
    // The same text goes into the history and the display, so a further = works on the result.
    const QString result = QString::fromStdString(v->toString());
    m_history << expr + QStringLiteral(" = ") + result;
    while (m_history.size() > kHistoryLines) m_history.removeFirst();
    m_historyLabel->setText(m_history.join('\n'));
    m_display->setText(result);
    return true;
}

// An empty display closes as a cancel, so nothing is written back. A bad sum keeps the panel open
// with the error. Otherwise the result is emitted before accept closes the dialog.
void CalculatorPanel::done() {
    const QString expr = m_display->text().trimmed();
    if (expr.isEmpty()) {
        reject();
        return;
    }
    const auto v = app::search::evaluateArithmetic(expr.toStdString());
    if (!v) {
        m_error->setText(m_ui.text("common", "sumNotValid"));
        m_error->setVisible(true);
        return;
    }
    emit resultChosen(QString::fromStdString(v->toString()));
    accept();
}

// Only key presses on the display are filtered. Enter finishes, Esc cancels and = evaluates
// instead of being typed.
bool CalculatorPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_display || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: done(); return true;
        case Qt::Key_Escape: reject(); return true;
        case Qt::Key_Equal: evaluate(); return true;
        default: break;
    }
    const QString text = key->text();
    if (text.size() != 1 || !text[0].isPrint()) return false;  // Backspace, arrows, Home, End
    static const QString kAllowed = QStringLiteral("0123456789.%+-*/xX×÷−(), ");
    // Any other printable character is swallowed rather than typed; an allowed one also clears the
    // shown error.
    if (!kAllowed.contains(text[0])) return true;  // nothing else belongs in a sum
    m_error->setVisible(false);
    return false;
}

}  // namespace shell
