/*
 * Does calendar arithmetic on "YYYY-MM-DD" text by converting it to std::chrono days and dates and
 * back. It also turns report presets and comparison modes into date ranges. presetRange gives the
 * current period for a day, ordered puts its ends in order, and comparisonRange gives the period
 * to set beside it. Ends are compared as text, which sorts in calendar order for this form.
 */
#include "app/accounts/periods.h"

#include <chrono>
#include <cstdio>

#include "app/company/financial_year.h"
#include "app/core/clock.h"

namespace app::accounts {

namespace {

using namespace std::chrono;

year_month_day ymd(std::string_view date) { return year_month_day{calendarDay(date)}; }

std::string text(year_month_day d) { return dateText(sys_days{d}); }

std::string monthEnd(year_month_day d) {
    return text(year_month_day_last{d.year(), month_day_last{d.month()}});
}

}  // namespace

std::string firstOfMonth(std::string_view date) {
    const auto d = ymd(date);
    return text(d.year() / d.month() / 1);
}

std::string lastOfMonth(std::string_view date) { return monthEnd(ymd(date)); }

std::string addMonths(std::string_view date, int months) {
    const auto d = ymd(date);
    // Month arithmetic on year_month drops the day, so no day can overflow: 2026-01-31 less one
    // month is 2025-12-01.
    const year_month ym = d.year() / d.month() + std::chrono::months{months};
    return text(ym / 1);
}

int daysBetween(std::string_view from, std::string_view to) {
    return static_cast<int>((calendarDay(to) - calendarDay(from)).count());
}

std::string yearEarlier(std::string_view date) {
    const auto d = ymd(date);
    const year y = d.year() - years{1};
    const auto shifted = y / d.month() / d.day();
    // A date with no match a year earlier, which can only be 29 February, falls back to the last
    // day of that month.
    return shifted.ok() ? text(shifted) : monthEnd(y / d.month() / 1);
}

int weekdayFromMonday(std::string_view date) {
    // c_encoding counts Sunday as 0, so adding 6 modulo 7 puts Monday at 0 and Sunday at 6;
    // Wednesday, 3, gives 2.
    return static_cast<int>((weekday{calendarDay(date)}.c_encoding() + 6) % 7);
}

std::string returnPeriod(std::string_view date) {
    // Reads fixed positions, so it needs the full "YYYY-MM-DD" text: 2026-07-15 gives 072026.
    return std::string(date.substr(5, 2)) + std::string(date.substr(0, 4));
}

std::string_view presetCode(Preset preset) {
    switch (preset) {
    case Preset::Today: return "today";
    case Preset::Week: return "week";
    case Preset::Month: return "month";
    case Preset::LastMonth: return "lastMonth";
    case Preset::Fy: return "fy";
    case Preset::Custom: return "custom";
    }
    return "custom";
}

Preset presetFromCode(std::string_view code) {
    // Custom is left out of the loop because any unmatched code, "custom" included, already gives
    // it.
    for (const auto p : {Preset::Today, Preset::Week, Preset::Month, Preset::LastMonth, Preset::Fy})
        if (presetCode(p) == code) return p;
    return Preset::Custom;
}

ReportPeriod presetRange(Preset preset, std::string_view today) {
    const std::string t(today);
    switch (preset) {
    case Preset::Today: return {preset, t, t};
    // Stepping back by the weekday index lands on that week's Monday.
    case Preset::Week: return {preset, addDays(t, -weekdayFromMonday(t)), t};
    case Preset::LastMonth: {
        const auto from = addMonths(t, -1);
        return {preset, from, lastOfMonth(from)};
    }
    case Preset::Fy: {
        const auto fy = company::yearOf(t);
        return {preset, fy.start, t < fy.end ? t : fy.end};
    }
    case Preset::Month:
    case Preset::Custom: return {preset, firstOfMonth(t), t};
    }
    return {preset, t, t};
}

ReportPeriod ordered(ReportPeriod period) {
    if (period.from > period.to) std::swap(period.from, period.to);
    return period;
}

ReportPeriod comparisonRange(const ReportPeriod& period, Compare mode) {
    const auto& from = period.from;
    const auto& to = period.to;
    if (mode == Compare::Off) return period;
    if (mode == Compare::LastYear) return {Preset::Custom, yearEarlier(from), yearEarlier(to)};
    // Every mode other than Off and LastYear takes the preceding period of the same kind.
    switch (period.preset) {
    case Preset::Today: return {Preset::Custom, addDays(from, -1), addDays(from, -1)};
    case Preset::Week: return {Preset::Custom, addDays(from, -7), addDays(from, -1)};
    case Preset::Month: {
        const auto start = addMonths(from, -1);
        // Joins the previous month's prefix to the current end's day. For 2026-03-30 this gives
        // 2026-02-30, which is no date, so 2026-02-28 is used; otherwise the earlier of the day
        // and the month end is used.
        const auto sameDay = start.substr(0, 8) + to.substr(8, 2);
        const auto end = lastOfMonth(start);
        // "30" of a February is no date; the month's last day stands in.
        const bool real = isCalendarDate(sameDay);
        return {Preset::Custom, start, real && sameDay < end ? sameDay : end};
    }
    case Preset::LastMonth: {
        const auto start = addMonths(from, -1);
        return {Preset::Custom, start, lastOfMonth(start)};
    }
    case Preset::Fy: {
        const auto fy = company::yearOf(from);
        // The day before this year's start lies in the previous year, and that year's start begins
        // the range; the end is the same day a year back.
        return {Preset::Custom, company::yearOf(addDays(fy.start, -1)).start, yearEarlier(to)};
    }
    case Preset::Custom: {
        // Gives a run of n+1 days that ends the day before from: 2026-12-10 to 2026-12-16 gives n
        // = 6 and the range 2026-12-03 to 2026-12-09.
        const int n = daysBetween(from, to);
        return {Preset::Custom, addDays(from, -n - 1), addDays(from, -1)};
    }
    }
    return period;
}

}  // namespace app::accounts
