#pragma once

#include <string>

#include "app/core/clock.h"
#include "app/text/language.h"

namespace app::text {

// Every moment the program shows goes through these, so that a time reads the
// same on every screen: 12-hour with am/pm, in the shop's local time, with
// the program's own month names of the language.

// "14 Dec, 5:05 pm"
std::string whenText(Language language, Clock::TimePoint at);
// A stored timestamp ("2026-12-14T11:35:00.000Z"); the text as it is when it
// cannot be read.
std::string whenText(Language language, const std::string& isoAt);
// "5:05 pm"
std::string timeText(Language language, Clock::TimePoint at);
// Whole calendar days between two moments where the shop is, not 24-hour
// spans: yesterday evening to this morning is one.
int calendarDaysBetween(Clock::TimePoint earlier, Clock::TimePoint later);
// A time of day given in minutes after midnight (a setting such as the
// evening backup time): "8:00 pm".
std::string clockText(Language language, int minutesOfDay);

}  // namespace app::text
