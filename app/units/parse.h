#pragma once

#include <optional>
#include <string_view>

#include "app/units/money.h"

namespace app::units {

// An amount as a shopkeeper types or pastes it: "₹1,250.50", "Rs. 40",
// "-12.", ".5". Every "₹", comma and white space (any Unicode space, tab or
// line break) is ignored, then one leading "rs" or "rs." in any case. What
// remains must be an optional "-", digits, an optional "." and digits, with at
// least one digit. Digits past the paise are rounded half away from zero.
// Nothing for anything else, or beyond kMaxPaise.
std::optional<Paise> parseAmount(std::string_view text);

// A quantity in the item's unit ("1.25", "-3", "1,000"): commas and white space
// ignored, thousandths kept, further digits rounded half away from zero.
// Nothing beyond kMaxMilliQty.
std::optional<MilliQty> parseQuantity(std::string_view text);

// A percentage ("18", "0.25%", "12.5 %"): white space ignored, one trailing
// "%" allowed, hundredths of a percent kept. Nothing beyond kMaxBasisPoints.
std::optional<BasisPoints> parseRate(std::string_view text);

// The same, for a field that keeps fewer places than the unit (a quantity of
// whole pieces, an amount in whole rupees): the typed text is rounded once,
// half away from zero, straight to `places` decimals and given at the unit's
// scale, so "2.4995" pieces is 2, not 3 by way of 2.500. Nothing when
// `places` is below 0 or above the unit's own places.
std::optional<Paise> parseAmount(std::string_view text, int places);
std::optional<MilliQty> parseQuantity(std::string_view text, int places);
std::optional<BasisPoints> parseRate(std::string_view text, int places);

}  // namespace app::units
