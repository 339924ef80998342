/*
 * Formatting helpers shared by the party screens: a balance word and tone from the balance and
 * party kind, money without a sign, the main or secondary name for the current language, and a
 * day-month-year date.
 */
#include "features/parties/khata_ui.h"

#include "app/core/clock.h"
#include "app/stock/stock_list.h"
#include "app/text/date_format.h"
#include "app/units/format.h"
#include "features/parties/parties_ui.h"

namespace features::parties {

// Each BalanceTone maps to a text key and a shell tone; Settled falls through to the settled
// wording with the Muted tone.
BalanceLook balanceLook(const shell::UiContext& ui, app::Paise balance, app::parties::PartyKind kind) {
    switch (app::khata::balanceTone(balance, kind)) {
    case app::khata::BalanceTone::Receive: return {partyText(ui, "toneReceive"), shell::Tone::Good};
    case app::khata::BalanceTone::Pay: return {partyText(ui, "tonePay"), shell::Tone::Bad};
    case app::khata::BalanceTone::Advance: return {partyText(ui, "toneAdvance"), shell::Tone::Muted};
    case app::khata::BalanceTone::Settled: break;
    }
    return {partyText(ui, "toneSettled"), shell::Tone::Muted};
}

QString unsignedMoney(app::Paise amount, app::units::MoneyFormat format) {
    // The value is made absolute so the sign is carried by the balance word instead: -25000 and
    // 25000 paise format the same.
    const app::Paise shown{amount.count() < 0 ? -amount.count() : amount.count()};
    return QString::fromStdString(app::units::formatMoney(shown, format));
}

// Returns the main name picked by shownName for the current language; otherPartyName returns the
// secondary one.
QString shownPartyName(const shell::UiContext& ui, const std::string& name, const std::string& nameLocal) {
    return QString::fromStdString(app::stock::shownName(ui.language.get(), name, nameLocal).main);
}

QString otherPartyName(const shell::UiContext& ui, const std::string& name, const std::string& nameLocal) {
    return QString::fromStdString(app::stock::shownName(ui.language.get(), name, nameLocal).second);
}

QString khataDay(const shell::UiContext& ui, const std::string& date) {
    using namespace app::text;
    // Strings that isCalendarDate rejects are shown unchanged rather than parsed.
    if (!app::isCalendarDate(date)) return QString::fromStdString(date);
    const CalendarDate d{std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2))};
    return QString::fromStdString(formatDate(
        ui.language.get(), d, {DayStyle::Numeric, MonthStyle::Short, YearStyle::Numeric, WeekdayStyle::Omit, HourStyle::Omit}));
}

}  // namespace features::parties
