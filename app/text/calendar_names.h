#pragma once

#include <array>
#include <string_view>

#include "app/text/language.h"

namespace app::text {

// The program's own month and day names in each language's script, so that
// dates read the same on every PC whatever the platform's locale data says.
struct CalendarNames {
    std::array<std::string_view, 12> monthFull;   // January first
    std::array<std::string_view, 12> monthShort;  // empty where the language has none
    std::array<std::string_view, 7> dayFull;      // Sunday first
    std::array<std::string_view, 7> dayShort;
};

// Hinglish readers get the English names.
const CalendarNames& calendarNames(Language language);

}  // namespace app::text
