#pragma once

#include <string>
#include <string_view>

// Report periods and the calendar arithmetic every book shares. Dates are
// "YYYY-MM-DD" text; months run by the calendar, years from 1 April.
namespace app::accounts {

std::string firstOfMonth(std::string_view date);
std::string lastOfMonth(std::string_view date);
// The first of the month `months` after (before, when negative) the date's month.
std::string addMonths(std::string_view date, int months);
// Whole days from `from` to `to`; negative when `to` is earlier.
int daysBetween(std::string_view from, std::string_view to);
// The same day one year earlier; 29 February becomes 28 February.
std::string yearEarlier(std::string_view date);
// Monday = 0 … Sunday = 6.
int weekdayFromMonday(std::string_view date);
// The GST return period: "MMYYYY".
std::string returnPeriod(std::string_view date);

enum class Preset { Today, Week, Month, LastMonth, Fy, Custom };
enum class Compare { Off, Previous, LastYear };

std::string_view presetCode(Preset preset);
Preset presetFromCode(std::string_view code);  // unknown codes read as custom

struct ReportPeriod {
    Preset preset = Preset::Month;
    std::string from, to;
    bool operator==(const ReportPeriod&) const = default;
};

// The preset's dates for `today`. A custom period defaults to the first of
// the month up to today.
ReportPeriod presetRange(Preset preset, std::string_view today);
// A period with `from` after `to` has the two swapped.
ReportPeriod ordered(ReportPeriod period);
// The period to compare with; always custom. Off gives the period itself.
ReportPeriod comparisonRange(const ReportPeriod& period, Compare mode);

}  // namespace app::accounts
