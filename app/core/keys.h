#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/clock.h"

// Short keys made on the spot, by which drafts and bill lines are told apart.
namespace app {

// Lower-case letters and digits, most significant first.
std::string base36(std::uint64_t n);

// `prefix`, the clock's time in milliseconds and four random characters: two
// drafts started in the same millisecond (or under a test's fixed clock)
// never share a key.
std::string timedKey(std::string_view prefix, const Clock& clock);

}  // namespace app
