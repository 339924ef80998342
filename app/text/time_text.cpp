/*
 * Shows moments in the shop's local time through formatDate. whenText and timeText differ only in
 * the day and month styles they ask for, and clockText formats a bare time of day.
 * calendarDaysBetween compares local calendar dates, not elapsed hours.
 */
#include "app/text/time_text.h"

#include "app/text/date_format.h"

namespace app::text {

namespace {

std::string format(Language language, Clock::TimePoint at, DayStyle day, MonthStyle month) {
    const std::tm tm = localTime(at);
    DateOptions options;
    options.day = day;
    options.month = month;
    options.hour = HourStyle::HourMinute;
    // std::tm counts years from 1900 and months from 0, which is why 1900 and 1 are added.
    return formatDate(language, CalendarDate{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, options,
                      TimeOfDay{tm.tm_hour, tm.tm_min});
}

}  // namespace

std::string whenText(Language language, Clock::TimePoint at) {
    return format(language, at, DayStyle::Numeric, MonthStyle::Short);
}

// Any failure to parse, such as "not a time", returns the stored text unchanged.
std::string whenText(Language language, const std::string& isoAt) {
    try {
        return whenText(language, parseIsoUtc(isoAt));
    } catch (...) {
        return isoAt;
    }
}

std::string timeText(Language language, Clock::TimePoint at) {
    return format(language, at, DayStyle::Omit, MonthStyle::Omit);
}

// Both moments are first turned into local dates, so 23:00 to 07:00 the next day is 1, and 07:00
// to 23:00 the same day is 0.
int calendarDaysBetween(Clock::TimePoint earlier, Clock::TimePoint later) {
    const auto day = [](Clock::TimePoint t) {
        const std::tm tm = localTime(t);
        return std::chrono::sys_days{std::chrono::year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday};
    };
    return static_cast<int>((day(later) - day(earlier)).count());
}

std::string clockText(Language language, int minutesOfDay) {
    DateOptions options;
    options.hour = HourStyle::HourMinute;
    // Hours wrap past midnight: 1500 minutes gives hour 25 % 24 = 1, minute 0. The date is left
    // default-constructed, and only the hour style is set.
    return formatDate(language, {}, options, TimeOfDay{minutesOfDay / 60 % 24, minutesOfDay % 60});
}

}  // namespace app::text
