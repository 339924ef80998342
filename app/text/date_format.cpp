/*
 * Builds date text from the program's own month and day names: the chosen day, month and year
 * parts are joined with "/" when the month is numeric and with spaces otherwise. An optional
 * weekday name goes in front and an optional 12-hour time at the end, each separated by ", ". ICU
 * is used only to cut a narrow weekday to its first grapheme.
 */
#include "app/text/date_format.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/text/calendar_names.h"

namespace app::text {

namespace {

std::string twoDigits(int n) {
    // Pads 0 to 9 with a leading zero: 7 gives "07", while 12 and negative values are unchanged.
    return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n);
}

// The first user-perceived character: "सो" of "सोम", not its first code point.
std::string firstGrapheme(std::string_view text) {
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || u.isEmpty()) return std::string(text.substr(0, 1));
    it->setText(u);
    it->first();
    // next() returns the boundary after the first grapheme cluster; DONE would mean no boundary,
    // and then the whole string is kept.
    const int32_t end = it->next();
    std::string out;
    u.tempSubString(0, end == icu::BreakIterator::DONE ? u.length() : end).toUTF8String(out);
    return out;
}

int weekdayOf(const CalendarDate& date) {
    using namespace std::chrono;
    const year_month_day ymd{year{date.year}, month{static_cast<unsigned>(date.month)},
                             day{static_cast<unsigned>(date.day)}};
    // c_encoding numbers Sunday as 0, which matches the Sunday-first dayFull and dayShort arrays.
    return static_cast<int>(weekday{sys_days{ymd}}.c_encoding());  // 0 = Sunday
}

std::string_view shortOrFull(std::string_view shortName, std::string_view fullName) {
    return shortName.empty() ? fullName : shortName;
}

}  // namespace

std::string formatDate(Language language, const CalendarDate& date, const DateOptions& options,
                       std::optional<TimeOfDay> time) {
    const CalendarNames& names = calendarNames(language);
    // The modulo keeps the index inside the twelve names whatever month value arrives.
    const auto monthIndex = static_cast<std::size_t>(date.month - 1) % 12;

    std::vector<std::string> parts;
    switch (options.day) {
        case DayStyle::Omit: break;
        case DayStyle::Numeric: parts.push_back(std::to_string(date.day)); break;
        case DayStyle::TwoDigit: parts.push_back(twoDigits(date.day)); break;
    }
    switch (options.month) {
        case MonthStyle::Omit: break;
        case MonthStyle::Long: parts.emplace_back(names.monthFull[monthIndex]); break;
        // Short and Narrow both use the short name and fall back to the full one for a language
        // that has none.
        case MonthStyle::Short:
        case MonthStyle::Narrow:
            parts.emplace_back(shortOrFull(names.monthShort[monthIndex], names.monthFull[monthIndex]));
            break;
        case MonthStyle::Numeric: parts.push_back(std::to_string(date.month)); break;
        case MonthStyle::TwoDigit: parts.push_back(twoDigits(date.month)); break;
    }
    switch (options.year) {
        case YearStyle::Omit: break;
        case YearStyle::Numeric: parts.push_back(std::to_string(date.year)); break;
        // Taking the remainder twice keeps the value in 0 to 99 for negative years too: 2024 gives
        // "24" and -5 gives "95".
        case YearStyle::TwoDigit: parts.push_back(twoDigits(((date.year % 100) + 100) % 100)); break;
    }
    const bool numericMonth =
        options.month == MonthStyle::Numeric || options.month == MonthStyle::TwoDigit;
    std::string dateText;
    for (const auto& part : parts) {
        // Day 5, month 3, year 2024 with Numeric, TwoDigit and Numeric styles gives "5/03/2024";
        // with a Long month the three parts are joined by spaces.
        if (!dateText.empty()) dateText += numericMonth ? "/" : " ";
        dateText += part;
    }

    std::string out;
    if (options.weekday != WeekdayStyle::Omit) {
        const auto w = static_cast<std::size_t>(weekdayOf(date));
        switch (options.weekday) {
            case WeekdayStyle::Omit: break;
            case WeekdayStyle::Long: out = names.dayFull[w]; break;
            case WeekdayStyle::Short: out = names.dayShort[w]; break;
            case WeekdayStyle::Narrow: out = firstGrapheme(names.dayShort[w]); break;
        }
        // The comma is added only when date text follows, so a weekday on its own stands bare.
        if (!dateText.empty()) out += ", ";
    }
    out += dateText;

    // The time is written only when it is both asked for and supplied; either one alone adds
    // nothing.
    if (options.hour != HourStyle::Omit && time) {
        if (!out.empty()) out += ", ";
        // Hours 0 and 12 both show as 12: hour 0 gives "12 am", and hour 13 with minute 5 in
        // HourMinute style gives "1:05 pm".
        const int h12 = time->hour % 12 == 0 ? 12 : time->hour % 12;
        out += std::to_string(h12);
        if (options.hour == HourStyle::HourMinute) out += ":" + twoDigits(time->minute);
        out += time->hour < 12 ? " am" : " pm";
    }
    return out;
}

}  // namespace app::text
