/*
 * Checks formatDate against a table of cases, each giving the language, the date, the parts asked
 * for, an optional time and the exact string expected. A single loop runs every case and tags any
 * mismatch with the case's name, so a failure points at the rule it breaks.
 */
#include "app/text/date_format.h"

#include <gtest/gtest.h>

namespace app::text {
namespace {

TEST(FormatDate, PartsNamesAndSeparators) {
    // 14 December 2026 is a Monday and 4 January 2026 a Sunday, which the "Mon" and "Sun"
    // expectations depend on. The one-digit day and month of the Sunday separate Numeric ("4/1")
    // from TwoDigit ("04/01").
    const CalendarDate monday{2026, 12, 14};
    const CalendarDate sunday{2026, 1, 4};
    struct Case {
        const char* name;
        Language language;
        CalendarDate date;
        DateOptions options;
        std::optional<TimeOfDay> time;
        std::string expected;
    };
    using D = DayStyle;
    using M = MonthStyle;
    using Y = YearStyle;
    using W = WeekdayStyle;
    using H = HourStyle;
    // Fields left out of a brace or designated initializer stay Omit, and designated ones must
    // keep the order day, month, year, weekday, hour. The last case sets an hour style but passes
    // no time, so only "14" is written.
    const Case cases[] = {
        {"short weekday, numeric date", Language::En, monday,
         {D::Numeric, M::Numeric, Y::Numeric, W::Short, H::Omit}, {}, "Mon, 14/12/2026"},
        {"numeric keeps no leading zero", Language::En, sunday,
         {D::Numeric, M::Numeric, Y::Numeric, W::Short, H::Omit}, {}, "Sun, 4/1/2026"},
        {"2-digit pads", Language::En, sunday, {D::TwoDigit, M::TwoDigit, Y::TwoDigit}, {},
         "04/01/26"},
        {"long month joins with spaces", Language::En, monday, {D::Numeric, M::Long, Y::Numeric},
         {}, "14 December 2026"},
        {"short month", Language::En, monday, {D::Numeric, M::Short}, {}, "14 Dec"},
        {"narrow month is the short name", Language::En, monday, {D::Numeric, M::Narrow}, {},
         "14 Dec"},
        {"Hindi long", Language::Hi, monday, {D::Numeric, M::Long, Y::Numeric, W::Long}, {},
         "सोमवार, 14 दिसंबर 2026"},
        {"Hindi has no short months: the full name", Language::Hi, monday,
         {D::Numeric, M::Short}, {}, "14 दिसंबर"},
        {"narrow weekday is one whole grapheme", Language::Hi, monday, {.weekday = W::Narrow}, {},
         "सो"},
        {"weekday alone takes no comma", Language::Ta, sunday, {.weekday = W::Short}, {},
         "ஞாயிறு"},
        {"Hinglish reads English names", Language::Hinglish, monday,
         {D::Numeric, M::Short, Y::Omit, W::Short}, {}, "Mon, 14 Dec"},
        {"Punjabi", Language::Pa, monday, {D::Numeric, M::Long}, {}, "14 ਦਸੰਬਰ"},
        {"hour and minutes after the date", Language::En, monday,
         {.day = D::Numeric, .month = M::Short, .hour = H::HourMinute}, TimeOfDay{19, 5},
         "14 Dec, 7:05 pm"},
        {"midnight is 12 am", Language::En, monday, {.hour = H::HourMinute}, TimeOfDay{0, 30},
         "12:30 am"},
        {"noon is 12 pm", Language::En, monday, {.hour = H::Hour}, TimeOfDay{12, 59}, "12 pm"},
        {"11 in the morning", Language::Hi, monday, {.hour = H::Hour}, TimeOfDay{11, 0}, "11 am"},
        {"hour asked without a time", Language::En, monday, {.day = D::Numeric, .hour = H::Hour},
         {}, "14"},
    };
    // EXPECT_EQ lets later cases run after a failure, and the streamed name tells them apart in
    // the output.
    for (const auto& c : cases)
        EXPECT_EQ(formatDate(c.language, c.date, c.options, c.time), c.expected) << c.name;
}

}  // namespace
}  // namespace app::text
