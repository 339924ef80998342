/*
 * Checks the integer money arithmetic. roundHalfAway turns the few doubles that must become counts
 * into whole numbers. amountOf and applyRate round their exact 128-bit remainder half away from
 * zero. Checked IntUnit arithmetic throws instead of wrapping, and the toPaise family refuses
 * values beyond the bounds.
 */
#include "app/units/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace app {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();

// roundHalfAway floors the magnitude plus 0.5 plus 1e-9: 0.4999999995 reaches 1 that way, while
// 0.4999999 stays below it. Saturation is symmetric, so -2^63 gives -INT64_MAX, not INT64_MIN.
TEST(Rounding, HalvesGoAwayFromZeroWithinTheAllowance) {
    struct Case {
        double x;
        std::int64_t expected;
    };
    const Case cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {2.4999, 2},
        {0.4999999995, 1},  // within 1e-9 of the half
        {0.4999999, 0},
        {-0.4, 0},
        {1.005 * 100, 101},  // stored as 100.49999999999999
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        // Past the int64 range the conversion would be undefined; it saturates.
        {1e300, kInt64Max},
        {-9223372036854775808.0, -kInt64Max},
    };
    for (const auto& c : cases) EXPECT_EQ(units::roundHalfAway(c.x), c.expected) << c.x;
}

// amountOf divides by 1000 and applyRate by 10000: 3333 × 1500 / 1000 = 4999.5 → 5000, 10001 ×
// 1800 / 10000 = 1800.18 → 1800, and 24 × 1800 / 10000 = 4.32 → 4. The sign comes from all three
// operands, so a divisor of -2 turns 7 into -3.5 → -4.
TEST(Rounding, ProductsRoundTheExactRemainderHalfAwayFromZero) {
    struct Case {
        const char* name;
        std::int64_t actual;
        std::int64_t expected;
    };
    // kMaxPaise × 5000 is 4.5e19, past int64, but divided by 1000 it is 4.5e16. The widest rate
    // gives -9e22 / 1e4 = -9e18, still inside int64, and the expected value divides first so the
    // test's own arithmetic stays in range.
    const Case cases[] = {
        {"4999.5", amountOf(Paise{3333}, MilliQty{1500}).count(), 5000},
        {"-4999.5", amountOf(Paise{-3333}, MilliQty{1500}).count(), -5000},
        {"-4999.5 by qty", amountOf(Paise{3333}, MilliQty{-1500}).count(), -5000},
        {"both negative", amountOf(Paise{-3333}, MilliQty{-1500}).count(), 5000},
        {"0.499", amountOf(Paise{1}, MilliQty{499}).count(), 0},
        {"-0.5", amountOf(Paise{-1}, MilliQty{500}).count(), -1},
        {"1800.18", applyRate(Paise{10001}, BasisPoints{1800}).count(), 1800},
        {"4.5", applyRate(Paise{25}, BasisPoints{1800}).count(), 5},
        {"-4.5", applyRate(Paise{-25}, BasisPoints{1800}).count(), -5},
        {"4.32", applyRate(Paise{24}, BasisPoints{1800}).count(), 4},
        // The intermediate product leaves int64 but the result does not.
        {"wide qty", amountOf(Paise{kMaxPaise}, MilliQty{5000}).count(), 5 * kMaxPaise},
        {"widest rate", applyRate(Paise{-kMaxPaise}, BasisPoints{kMaxBasisPoints}).count(),
         -kMaxPaise / 10000 * kMaxBasisPoints},
        {"negative divisor", units::mulDivHalfAway(7, 1, -2), -4},
        {"half of odd tax", units::mulDivHalfAway(1071, 1, 2), 536},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

// kInt64Max / 2 + 1 doubled is exactly 2^63, one past the maximum. amountOf at 2 whole units
// doubles kInt64Max and throws from mulDivHalfAway's range check.
TEST(Rounding, ArithmeticOutsideInt64ThrowsInsteadOfWrapping) {
    EXPECT_THROW(Paise{kInt64Max} + Paise{1}, std::overflow_error);
    EXPECT_THROW(MilliQty{kInt64Min} - MilliQty{1}, std::overflow_error);
    EXPECT_THROW(-Paise{kInt64Min}, std::overflow_error);
    EXPECT_THROW(Paise{kInt64Max / 2 + 1} * 2, std::overflow_error);
    EXPECT_THROW(amountOf(Paise{kInt64Max}, MilliQty{2000}), std::overflow_error);
    EXPECT_THROW(units::mulDivHalfAway(1, 1, 0), std::domain_error);
}

// toPaise(1.005) gets 101 through the 1e-9 allowance, and -9e13 rupees is exactly -kMaxPaise, so
// it is accepted. 1e13 units are 1e16 thousandths, above kMaxMilliQty. 100000.01 % is 10000001
// basis points, one above kMaxBasisPoints.
TEST(Rounding, DoublesBecomeCountsOnlyWithinTheBounds) {
    EXPECT_EQ(units::toPaise(1.005), Paise{101});
    EXPECT_EQ(units::toPaise(-90'000'000'000'000.0), Paise{-kMaxPaise});
    EXPECT_EQ(units::toPaise(90'000'000'000'000.5), std::nullopt);
    EXPECT_EQ(units::toPaise(1e300), std::nullopt);
    EXPECT_EQ(units::toPaise(std::nan("")), std::nullopt);
    EXPECT_EQ(units::toMilliQty(1.2345), MilliQty{1235});
    EXPECT_EQ(units::toMilliQty(1e13), std::nullopt);
    EXPECT_EQ(units::toBasisPoints(0.25), BasisPoints{25});
    EXPECT_EQ(units::toBasisPoints(100'000.01), std::nullopt);
}

}  // namespace
}  // namespace app
