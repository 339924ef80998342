#pragma once

#include <optional>
#include <string_view>

#include "app/units/money.h"

namespace app::sale {

// A quantity as a cashier types it, for an item whose unit allows
// `unitDecimals` places: "2", "1.5", "750g", "1kg 250g", "250 ग्राम",
// "12*2", "1/2". Weights and volumes in grams or millilitres count as
// thousandths of the item's unit, whatever that unit is. The value is
// rounded to the nearest step the unit allows and is at least one step, so
// 0.4 of a piece is one piece. Nothing for text that is not a quantity or is
// not above 0.
std::optional<MilliQty> parseQuantity(std::string_view text, int unitDecimals);

// To the nearest step of a unit with `unitDecimals` places (3 or more keeps
// the value), and at least one step: 0.4 of a piece is one piece, 0.0004 kg
// one gram.
MilliQty fitToUnit(MilliQty qty, int unitDecimals);

// A sale return gives back at most what is left of the bill's line.
MilliQty capToReturnable(MilliQty qty, std::optional<MilliQty> maxQty);

}  // namespace app::sale
