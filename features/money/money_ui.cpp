/*
 * Text helpers for the money screens: strings looked up under the "money" section, amounts
 * formatted in rupees unless another format is given, stored dates shown as a day and short month,
 * names in the interface language, and words for payment modes.
 */
#include "features/money/money_ui.h"

#include "app/core/clock.h"
#include "app/stock/stock_list.h"
#include "app/text/date_format.h"

namespace features::money {

QString moneyUiText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args) {
    return ui.text("money", key, args);
}

QString amountText(app::Paise amount, app::units::MoneyFormat format) {
    return QString::fromStdString(app::units::formatMoney(amount, format));
}

std::string amountArg(app::Paise amount, app::units::MoneyFormat format) {
    return app::units::formatMoney(amount, format);
}

QString shortDay(const shell::UiContext& ui, const std::string& date) {
    using namespace app::text;
    // Only strings isCalendarDate accepts reach stoi, read by position as year-month-day:
    // "2026-12-14" gives 2026, 12 and 14.
    if (!app::isCalendarDate(date)) return QString::fromStdString(date);
    const CalendarDate d{std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2))};
    return QString::fromStdString(formatDate(
        ui.language.get(), d, {DayStyle::Numeric, MonthStyle::Short, YearStyle::Omit, WeekdayStyle::Omit, HourStyle::Omit}));
}

QString shownName(const shell::UiContext& ui, const std::string& name, const std::string& nameLocal) {
    return QString::fromStdString(app::stock::shownName(ui.language.get(), name, nameLocal).main);
}

QString modeWord(const shell::UiContext& ui, const std::string& code) {
    // Only these five codes have a text key; any other code is shown as the raw code itself.
    if (code == "cash" || code == "upi" || code == "bank" || code == "cheque" || code == "card")
        return moneyUiText(ui, "mode_" + code);
    return QString::fromStdString(code);
}

}  // namespace features::money
