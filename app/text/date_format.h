#pragma once

#include <optional>
#include <string>

#include "app/text/language.h"

namespace app::text {

enum class DayStyle { Omit, Numeric, TwoDigit };
enum class MonthStyle { Omit, Long, Short, Narrow, Numeric, TwoDigit };
enum class YearStyle { Omit, Numeric, TwoDigit };
enum class WeekdayStyle { Omit, Long, Short, Narrow };
enum class HourStyle { Omit, Hour, HourMinute };

// Which parts of a date to write, and how.
struct DateOptions {
    DayStyle day = DayStyle::Omit;
    MonthStyle month = MonthStyle::Omit;
    YearStyle year = YearStyle::Omit;
    WeekdayStyle weekday = WeekdayStyle::Omit;
    HourStyle hour = HourStyle::Omit;
};

struct CalendarDate {
    int year = 1970;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
};

struct TimeOfDay {
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
};

// "Mon, 14/12/2026", "14 December 2026", "Sun, 7:05 pm": the program's own
// month and day names of the language, day before month before year, "/"
// between numbers, a space otherwise, 12-hour time with "am"/"pm". The hour
// is left out when no time is given.
std::string formatDate(Language language, const CalendarDate& date, const DateOptions& options,
                       std::optional<TimeOfDay> time = std::nullopt);

}  // namespace app::text
