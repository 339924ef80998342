#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace app::tax {

// One row of the GST state table: the source of every state picker and of the
// place of supply printed on a bill.
struct State {
    std::string_view code;       // two digits: "07"
    std::string_view name;       // "Delhi"
    std::string_view nameHi;     // "दिल्ली"
    std::string_view shortName;  // "DL"; the data calls it `short`, which C++ reserves
};

// The 37 rows in the order pickers show them. 25 (Daman and Diu, merged into
// 26) and 28 (Andhra Pradesh before the split, now 37) are not in it.
std::span<const State> states();

// The form in which codes are compared: white space at either end dropped,
// then left-padded with "0" to two characters, so "7" and "07" are one state.
// Empty stays empty.
std::string normaliseStateCode(std::string_view code);

// Nothing for an empty or unknown code.
std::optional<State> findState(std::string_view code);

}  // namespace app::tax
