/*
 * Converts between time points and the text forms the books store: UTC timestamps with
 * milliseconds, local dates and plain "YYYY-MM-DD" days. It also validates dates the user typed.
 * isoUtc and parseIsoUtc write and read the same layout. isCalendarDate is the strict check that
 * calendarDay and checkBookDate both run first.
 */
#include "app/core/clock.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "app/core/errors.h"

namespace app {

std::tm localTime(Clock::TimePoint t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
#ifdef _WIN32
    // These are the thread-safe forms on Windows and POSIX; they take their arguments in opposite
    // order.
    localtime_s(&tm, &tt);
#else
    localtime_r(&tt, &tm);
#endif
    return tm;
}

std::string isoUtc(Clock::TimePoint t) {
    using namespace std::chrono;
    // Flooring truncates and does not round: 20:15:00.0079 prints as .007. Flooring to days also
    // stays correct before 1970.
    const auto ms = floor<milliseconds>(t);
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    const hh_mm_ss hms{ms - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()),
                  int(hms.subseconds().count()));
    return buf;
}

std::string localDate(Clock::TimePoint t) {
    const std::tm tm = localTime(t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday);
    return buf;
}

Clock::TimePoint parseIsoUtc(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    int n = 0;
    // %n records how many characters were read and is not counted in the result, so a full match
    // returns 6.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6)
        throw std::invalid_argument("not a timestamp: " + text);
    std::size_t pos = static_cast<std::size_t>(n);
    if (pos < text.size() && text[pos] == '.') {
        int digits = 0;
        // Digits after the third are read but dropped: ".1239" gives 123 ms.
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
            if (digits < 3) ms = ms * 10 + (text[pos] - '0');
        }
        // Pads short fractions: ".5" gives 500 ms.
        for (; digits < 3; ++digits) ms *= 10;
    }
    // The text must end in exactly one 'Z' at pos; the size test comes first, so text[pos] is read
    // only when pos is inside the string.
    if (pos + 1 != text.size() || text[pos] != 'Z')
        throw std::invalid_argument("not a timestamp: " + text);
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
    // The seconds check allows 60, i.e. a leap second.
    if (!ymd.ok() || h > 23 || mi > 59 || s > 60)
        throw std::invalid_argument("not a timestamp: " + text);
    return sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

bool isCalendarDate(std::string_view text) {
    // Checking length and dash positions first fixes each field at exactly 4, 2 and 2 characters.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    int fields[3] = {0, 0, 0};
    int field = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == 4 || i == 7) {
            ++field;
            continue;
        }
        // Digits only: no sign, no space, nothing a lenient number reader skips.
        if (text[i] < '0' || text[i] > '9') return false;
        fields[field] = fields[field] * 10 + (text[i] - '0');
    }
    using namespace std::chrono;
    // ok() refuses month 0 or 13, day 0, and days past the month's end such as 2023-02-29. Year
    // 0000 passes here and is refused later as out of range.
    return year_month_day{year{fields[0]}, month{unsigned(fields[1])}, day{unsigned(fields[2])}}
        .ok();
}

std::chrono::sys_days calendarDay(std::string_view date) {
    if (!isCalendarDate(date)) throw AppError("dateNotReal");
    const auto field = [&](std::size_t at, std::size_t n) {
        int v = 0;
        // Safe to read digits blindly: isCalendarDate has already checked every position.
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (date[i] - '0');
        return v;
    };
    using namespace std::chrono;
    return sys_days{year{field(0, 4)} / month{unsigned(field(5, 2))} / day{unsigned(field(8, 2))}};
}

std::string dateText(std::chrono::sys_days day) {
    const std::chrono::year_month_day ymd{day};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
    return buf;
}

void checkBookDate(std::string_view text) {
    if (!isCalendarDate(text)) throw AppError("dateNotReal");
    // Same fixed width, so text order is date order.
    if (text < kFirstBookDate || text > kLastBookDate) throw AppError("dateOutOfRange");
}

}  // namespace app
