#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace app {

namespace units::detail {
[[noreturn]] void throwOverflow();

constexpr std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) throwOverflow();
    return r;
}
constexpr std::int64_t checkedSub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r)) throwOverflow();
    return r;
}
template <std::integral I>
constexpr std::int64_t checkedMul(std::int64_t a, I k) {
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, k, &r)) throwOverflow();
    return r;
}
}  // namespace units::detail

// A whole count of some fixed fraction of a unit, kept apart by Tag so that
// paise, milli-quantities and basis points never mix by accident. Doubles and
// bools are refused at construction: a double here is how rounding drift gets
// into books, and a bool is always a slip of the pen. Arithmetic that leaves
// the int64 range throws std::overflow_error instead of wrapping silently.
template <class Tag>
class IntUnit {
public:
    constexpr IntUnit() noexcept = default;
    constexpr explicit IntUnit(std::int64_t count) noexcept : m_count(count) {}
    template <class T>
    requires std::floating_point<T> || std::same_as<T, bool> IntUnit(T)
    = delete;

    constexpr std::int64_t count() const noexcept { return m_count; }

    friend constexpr bool operator==(IntUnit, IntUnit) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(IntUnit, IntUnit) noexcept = default;

    friend constexpr IntUnit operator+(IntUnit a, IntUnit b) {
        return IntUnit{units::detail::checkedAdd(a.m_count, b.m_count)};
    }
    friend constexpr IntUnit operator-(IntUnit a, IntUnit b) {
        return IntUnit{units::detail::checkedSub(a.m_count, b.m_count)};
    }
    friend constexpr IntUnit operator-(IntUnit a) {
        return IntUnit{units::detail::checkedSub(0, a.m_count)};
    }
    constexpr IntUnit& operator+=(IntUnit b) { return *this = *this + b; }
    constexpr IntUnit& operator-=(IntUnit b) { return *this = *this - b; }

    // Scaling by a whole number (3 × a rate, 12 pieces per box) is exact, so
    // it needs no rounding rule; anything fractional goes through a named
    // product below.
    template <std::integral I>
    requires(!std::same_as<I, bool>) friend constexpr IntUnit operator*(IntUnit a, I k) {
        return IntUnit{units::detail::checkedMul(a.m_count, k)};
    }
    template <std::integral I>
    requires(!std::same_as<I, bool>) friend constexpr IntUnit operator*(I k, IntUnit a) {
        return a * k;
    }
    template <std::integral I>
    requires(!std::same_as<I, bool>) constexpr IntUnit& operator*=(I k) {
        return *this = *this * k;
    }

private:
    std::int64_t m_count = 0;
};

struct PaiseTag;
struct MilliQtyTag;
struct BasisPointsTag;

// 1/100 rupee: ₹450.50 is Paise{45050}.
using Paise = IntUnit<PaiseTag>;
// 1/1000 of the item's unit: 1.250 kg is MilliQty{1250}, 3 pieces MilliQty{3000}.
using MilliQty = IntUnit<MilliQtyTag>;
// 1/100 of a percent: GST 18% is BasisPoints{1800}, 100% is BasisPoints{10000}.
using BasisPoints = IntUnit<BasisPointsTag>;

inline constexpr std::int64_t kPaisePerRupee = 100;
inline constexpr std::int64_t kMilliPerUnit = 1000;
inline constexpr std::int64_t kBasisPointsPerPercent = 100;
inline constexpr std::int64_t kBasisPointsPerWhole = 10000;

// Largest magnitude accepted from outside (typed text, spreadsheet cells,
// doubles). 9e15 stays below 2^53, so every accepted count survives a trip
// through a double (a REAL column, a JSON number) unchanged, and sums of many
// such values stay far from the int64 edge.
inline constexpr std::int64_t kMaxPaise = 9'000'000'000'000'000;
inline constexpr std::int64_t kMaxMilliQty = 9'000'000'000'000'000;
// 100,000 %: far above any GST or cess rate, and small enough that applyRate
// on an amount within kMaxPaise can never leave the int64 range.
inline constexpr std::int64_t kMaxBasisPoints = 10'000'000;

// round(rate × qty / 1000): the value of qty at a per-unit rate, with the
// exact remainder rounded half away from zero (3333 × 1.5 = 4999.5 → 5000).
Paise amountOf(Paise ratePerUnit, MilliQty qty);
// round(amount × rate / 10000), halves away from zero: 18% of 25 paise is 5.
Paise applyRate(Paise amount, BasisPoints rate);

namespace units {

// round(a × b / divisor) with a 128-bit intermediate and the remainder
// compared exactly, halves away from zero. The one rule behind every product
// and quotient that must become whole again (tax-inclusive back-calculation,
// splits, rounding to the rupee). Throws std::overflow_error when the result
// leaves int64 and std::domain_error when divisor is 0.
std::int64_t mulDivHalfAway(std::int64_t a, std::int64_t b, std::int64_t divisor);

// a ÷ b against c ÷ d, exactly (128-bit cross products); b and d above 0.
std::strong_ordering compareFractions(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d);

// The rounding for the few places a double must become whole: halves away
// from zero after adding 1e-9 to the magnitude, so 1.005 × 100, stored as
// 100.49999999999999, still gives 101. Not finite gives 0; beyond the int64
// range the result saturates at ±INT64_MAX.
std::int64_t roundHalfAway(double x);

// Rupees, units and percent typed or read as doubles (a calculator result, a
// spreadsheet cell). Nothing when the value is not finite or its magnitude
// exceeds kMaxPaise / kMaxMilliQty / kMaxBasisPoints.
std::optional<Paise> toPaise(double rupees);
std::optional<MilliQty> toMilliQty(double units);
std::optional<BasisPoints> toBasisPoints(double percent);

// For showing or editing only; never feed the result back into arithmetic.
double fromPaise(Paise p);
double fromMilliQty(MilliQty q);
double fromBasisPoints(BasisPoints r);

}  // namespace units
}  // namespace app
