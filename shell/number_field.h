#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "app/units/money.h"
#include "shell/ui_context.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace shell {

// What a number field holds, and so how plain text is read and at what scale
// its value is kept: paise, milli-units, basis points, or a plain number.
enum class NumberKind { Number, Money, Quantity, Rate };
enum class Negatives { Refused, Allowed };
enum class CalculatorKey { Shown, Hidden };

struct NumberFieldOptions {
    NumberKind kind = NumberKind::Number;
    // Places kept and shown: money and rates at most 2, quantities at most 3
    // (the unit's decimals), plain numbers at most 9.
    int decimals = 2;
    Negatives negatives = Negatives::Refused;
    CalculatorKey calculator = CalculatorKey::Shown;
    QString prefix;
    QString suffix;
};

// Every amount, quantity and rate input. The cashier may type a sum (12x45,
// 450+18%, (200+50)/2): the field shows "= result" beside it and takes the
// result on Enter or on leaving. Plain text counts at once. Text that is
// neither stays exactly as typed, with the reason beside it, and gives no
// value, so a form can never save a number the user does not see.
class NumberField : public QWidget {
    Q_OBJECT
public:
    NumberField(const UiContext& ui, NumberFieldOptions options, QWidget* parent = nullptr);

    static NumberFieldOptions money(Negatives negatives = Negatives::Refused);
    static NumberFieldOptions quantity(int unitDecimals = 3, Negatives negatives = Negatives::Refused);
    static NumberFieldOptions rate();

    // The value as a whole count at the kind's scale (paise, milli-units,
    // basis points, or the number × 10^decimals); nothing when the text is
    // empty or not valid. While a sum is typed and not yet taken, the result
    // it shows, so a save pressed at that moment stores what the user sees.
    std::optional<std::int64_t> count() const;
    std::optional<app::Paise> paise() const;
    std::optional<app::MilliQty> milliQty() const;
    std::optional<app::BasisPoints> basisPoints() const;
    void setCount(std::optional<std::int64_t> count);

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QLineEdit* input() const { return m_edit; }
    int decimals() const { return m_options.decimals; }

    // Enter and leaving the field: a sum becomes its result.
    void commit();
    // Alt+= and the calculator key.
    void openCalculator();

signals:
    void valueChanged();
    // Enter was pressed and the text is valid: a form moves on.
    void entered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Reading {
        enum class Kind { Empty, Incomplete, Value, Sum, Invalid } kind = Kind::Empty;
        std::optional<std::int64_t> count;
    };
    Reading read(const QString& text) const;
    void onEdited(const QString& text);
    void setValue(std::optional<std::int64_t> count);
    void setError(const QString& error);
    QString display(std::int64_t count) const;

    UiContext m_ui;
    NumberFieldOptions m_options;
    int m_scale = 2;
    QLineEdit* m_edit = nullptr;
    QLabel* m_result = nullptr;
    QLabel* m_errorLabel = nullptr;
    QToolButton* m_calcButton = nullptr;
    std::optional<std::int64_t> m_value;
    std::optional<std::int64_t> m_pending;  // result of a sum not yet taken
    QString m_error;
};

// The calculator panel: the cashier works a sum out, then Enter or Done puts
// the result into the field; Esc closes it with the field unchanged.
class CalculatorPanel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHistoryLines = 4;

    CalculatorPanel(const UiContext& ui, const QString& seed, QWidget* parent = nullptr);

    QString expression() const;
    QStringList history() const { return m_history; }
    // "=": the display becomes the result and the line goes into the history.
    bool evaluate();
    // Enter and Done: the result of the display, given to the field.
    void done();
    void press(const QString& key);

signals:
    // Plain digits, e.g. "531" or "-0.5".
    void resultChosen(const QString& result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UiContext m_ui;
    QLabel* m_historyLabel = nullptr;
    QLineEdit* m_display = nullptr;
    QLabel* m_error = nullptr;
    QStringList m_history;
};

}  // namespace shell
