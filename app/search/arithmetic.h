#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/units/format.h"
#include "app/units/money.h"

namespace app::search {

// Pasted text longer than this, or brackets deeper than this, is refused
// rather than evaluated: a paste of "((((…" thousands deep once ran the
// parser's recursion off the end of the stack.
inline constexpr std::size_t kMaxArithmeticLength = 256;  // characters
inline constexpr int kMaxArithmeticNesting = 64;          // open brackets

// The result of typed arithmetic, exact and rounded to 9 decimal places
// (halves away from zero): units + nanos / 10^9, both with the value's sign.
// 531 is {531, 0}; 1/3 is {0, 333333333}; -2.5 is {-2, -500000000}.
struct ArithmeticValue {
    std::int64_t units = 0;
    std::int32_t nanos = 0;

    friend bool operator==(const ArithmeticValue&, const ArithmeticValue&) = default;

    // Rounded half away from zero to `decimals` places (0 to 9), as a scaled
    // count for the unit types and formatting; nothing when it leaves int64.
    std::optional<units::Decimal> rounded(int decimals) const;
    // Plain digits, trailing zeros dropped, no grouping: "531", "-0.5".
    std::string toString() const;
    // For showing only, like units::fromPaise.
    double toDouble() const;
};

// Whether a field should show "= result" beside the text: after one leading
// "-", a digit followed (spaces allowed) by + - * / × ÷ x or %, or a bracket.
bool looksLikeArithmetic(std::string_view text);

// "12x45", "450+18%", "(200+50)/2", "₹1,250 − 10%". Adding or subtracting a
// percentage applies it to the running value (450+18% is 531, 200-10% is
// 180); a lone 10% is 0.1. Nothing for text that is not such a sum, divides
// by zero, leaves the exact range, or passes the length and nesting caps.
std::optional<ArithmeticValue> evaluateArithmetic(std::string_view text);

// The result as the unit types, halves away from zero at 2, 3 and 2 places;
// nothing beyond kMaxPaise, kMaxMilliQty or kMaxBasisPoints.
std::optional<Paise> asPaise(const ArithmeticValue& value);
std::optional<MilliQty> asMilliQty(const ArithmeticValue& value);
std::optional<BasisPoints> asBasisPoints(const ArithmeticValue& value);

}  // namespace app::search
