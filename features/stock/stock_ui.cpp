/*
 * Turns stored stock values into interface text: unit codes, milli-quantities, paise, basis
 * points, ISO dates and two-language names go through the "stock" text table or the app
 * formatters. It also looks up a unit's decimals in the item masters and checks the signed-in
 * user's rights.
 */
#include "features/stock/stock_ui.h"

#include <array>

#include "app/core/clock.h"
#include "app/text/date_format.h"
#include "app/users/users.h"

namespace features::stock {

QString stockText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args) {
    return ui.text("stock", key, args);
}

QString unitLabel(const shell::UiContext& ui, const std::string& code) {
    // Only these codes have a translated label, under the key "unit_" plus the code, so "kg" reads
    // the key "unit_kg".
    static constexpr std::array<std::string_view, 13> kKnown{"pcs", "kg", "g",      "l",  "ml",     "pkt",    "box",
                                                             "dozen", "bag", "m", "sqft", "bottle", "quintal"};
    for (const auto known : kKnown)
        if (known == code) return stockText(ui, "unit_" + code);
    // Any other code, an empty one included, is shown unchanged.
    return QString::fromStdString(code);
}

QString quantityText(const shell::UiContext& ui, app::MilliQty qty, int decimals, const std::string& unitCode) {
    return QString::fromStdString(app::units::formatQuantity(qty, decimals)) + " " + unitLabel(ui, unitCode);
}

QString moneyText(app::Paise amount, app::units::MoneyFormat format) {
    return QString::fromStdString(app::units::formatMoney(amount, format));
}

QString percentText(app::BasisPoints rate) { return QString::fromStdString(app::units::formatRate(rate)); }

QString dayText(const shell::UiContext& ui, const std::string& date) {
    using namespace app::text;
    // A string that is not a calendar date is returned exactly as stored.
    if (!app::isCalendarDate(date)) return QString::fromStdString(date);
    // Fixed offsets of YYYY-MM-DD: "2025-03-07" gives year 2025, month 3, day 7.
    const CalendarDate d{std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2))};
    return QString::fromStdString(formatDate(ui.language.get(), d,
                                             {DayStyle::Numeric, MonthStyle::Short, YearStyle::Numeric,
                                              WeekdayStyle::Omit, HourStyle::Omit}));
}

Names shownNames(const shell::UiContext& ui, const std::string& name, const std::string& nameLocal) {
    const auto n = app::stock::shownName(ui.language.get(), name, nameLocal);
    return {QString::fromStdString(n.main), QString::fromStdString(n.second)};
}

int unitDecimals(const app::stock::ItemMasters& masters, std::int64_t unitId) {
    for (const auto& u : masters.units)
        if (u.id == unitId) return u.decimals;
    // An id not found among the units falls back to 3 decimals.
    return 3;
}

bool userMay(const shell::ScreenContext& ctx, std::string_view permission) {
    // No user, or an inactive one, is refused before the role is checked.
    return ctx.user && ctx.user->isActive && app::users::hasPermission(ctx.user->role, permission);
}

}  // namespace features::stock
