#include "app/units/money.h"

#include <cmath>
#include <limits>

#if !defined(__SIZEOF_INT128__)
// MSVC has no 128-bit integer; a port would build mulDivHalfAway on
// _mul128/_udiv128 instead.
#error "app/units needs a compiler with __int128"
#endif

namespace app {
namespace units {
namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

UInt128 magnitude(std::int64_t v) {
    // Through Int128 so that INT64_MIN has a magnitude too.
    const Int128 wide = v;
    return static_cast<UInt128>(wide < 0 ? -wide : wide);
}

template <class Unit>
std::optional<Unit> fromDouble(double value, double scale, std::int64_t max) {
    if (!std::isfinite(value)) return std::nullopt;
    // Compare before rounding: converting an out-of-range double to an integer
    // is undefined behaviour, not a large number.
    if (std::fabs(value * scale) > static_cast<double>(max)) return std::nullopt;
    const std::int64_t count = roundHalfAway(value * scale);
    if (count > max || count < -max) return std::nullopt;
    return Unit{count};
}

}  // namespace

namespace detail {
void throwOverflow() {
    throw std::overflow_error("amount out of range");
}
}  // namespace detail

std::strong_ordering compareFractions(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    if (b <= 0 || d <= 0) throw std::domain_error("compareFractions needs positive denominators");
    return static_cast<Int128>(a) * d <=> static_cast<Int128>(c) * b;
}

std::int64_t mulDivHalfAway(std::int64_t a, std::int64_t b, std::int64_t divisor) {
    if (divisor == 0) throw std::domain_error("division by zero");
    const bool negative = ((a < 0) != (b < 0)) != (divisor < 0);
    // |a| × |b| < 2^126, so the product cannot overflow the unsigned 128 bits.
    const UInt128 n = magnitude(a) * magnitude(b);
    const UInt128 d = magnitude(divisor);
    UInt128 q = n / d;
    const UInt128 r = n % d;
    // r ≥ d − r is r/d ≥ 1/2 without a fraction: the exact half goes up.
    if (r >= d - r) ++q;
    if (q > static_cast<UInt128>(kInt64Max)) detail::throwOverflow();
    const auto result = static_cast<std::int64_t>(q);
    return negative ? -result : result;
}

std::int64_t roundHalfAway(double x) {
    if (!std::isfinite(x)) return 0;
    const double m = std::floor(std::fabs(x) + 0.5 + 1e-9);
    // 2^63 is exact as a double; anything at or past it cannot be converted.
    if (m >= 9223372036854775808.0) return x < 0 ? -kInt64Max : kInt64Max;
    const auto r = static_cast<std::int64_t>(m);
    return x < 0 ? -r : r;
}

std::optional<Paise> toPaise(double rupees) {
    return fromDouble<Paise>(rupees, kPaisePerRupee, kMaxPaise);
}

std::optional<MilliQty> toMilliQty(double units) {
    return fromDouble<MilliQty>(units, kMilliPerUnit, kMaxMilliQty);
}

std::optional<BasisPoints> toBasisPoints(double percent) {
    return fromDouble<BasisPoints>(percent, kBasisPointsPerPercent, kMaxBasisPoints);
}

double fromPaise(Paise p) {
    return static_cast<double>(p.count()) / kPaisePerRupee;
}
double fromMilliQty(MilliQty q) {
    return static_cast<double>(q.count()) / kMilliPerUnit;
}
double fromBasisPoints(BasisPoints r) {
    return static_cast<double>(r.count()) / kBasisPointsPerPercent;
}

}  // namespace units

Paise amountOf(Paise ratePerUnit, MilliQty qty) {
    return Paise{units::mulDivHalfAway(ratePerUnit.count(), qty.count(), kMilliPerUnit)};
}

Paise applyRate(Paise amount, BasisPoints rate) {
    return Paise{units::mulDivHalfAway(amount.count(), rate.count(), kBasisPointsPerWhole)};
}

}  // namespace app
