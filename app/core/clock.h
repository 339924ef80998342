#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace app {

// "Now" comes from here so tests can pin it.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(TimePoint t) : m_t(t) {}
    TimePoint now() const override { return m_t; }
    void set(TimePoint t) { m_t = t; }
    void advance(std::chrono::milliseconds d) { m_t += d; }

private:
    TimePoint m_t;
};

// The calendar fields of a moment in the machine's local time zone.
std::tm localTime(Clock::TimePoint t);

// "2026-12-14T05:47:35.123Z": the form of every created_at, updated_at and at.
std::string isoUtc(Clock::TimePoint t);
// The local calendar date "2026-12-14".
std::string localDate(Clock::TimePoint t);

inline std::string nowIso(const Clock& c) { return isoUtc(c.now()); }
inline std::string today(const Clock& c) { return localDate(c.now()); }

// Reads "2026-12-14T05:47:35.123Z" (milliseconds optional); throws on anything else.
Clock::TimePoint parseIsoUtc(const std::string& text);

// Whether `text` is a date as the books keep it: "YYYY-MM-DD" with exactly
// four, two and two digits, naming a day the calendar has (no 30 February,
// no 31 April, 29 February in leap years only).
bool isCalendarDate(std::string_view text);

// A calendar date as a day count, and back: "2026-12-14". calendarDay throws
// AppError dateNotReal for anything but a calendar date.
std::chrono::sys_days calendarDay(std::string_view date);
std::string dateText(std::chrono::sys_days day);
// The date `days` later (earlier when negative).
inline std::string addDays(std::string_view date, int days) {
    return dateText(calendarDay(date) + std::chrono::days(days));
}

// The days the books can hold: the financial years 1900-01 to 2099-00. A
// shop's books, and every date typed into them, fall well inside; a date
// outside is a slip of the keys ("2205" for "2025", "9999-12-31" for "never").
inline constexpr std::string_view kFirstBookDate = "1900-04-01";
inline constexpr std::string_view kLastBookDate = "2100-03-31";

// The check at the core's boundary for a date the user typed, before it is
// stored: AppError dateNotReal when it is not a calendar date, dateOutOfRange
// when it lies outside kFirstBookDate..kLastBookDate.
void checkBookDate(std::string_view text);

}  // namespace app
