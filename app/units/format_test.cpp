/*
 * Checks the formatting of numbers, money, quantities and rates against exact expected strings.
 * Every expectation uses Indian grouping: the last three digits, then pairs. Halves round away
 * from zero on the value as stored, and anything that shows as zero carries no minus. NaN and
 * infinities show as a bare "0". Money takes a Paise count and a MoneyFormat that picks the rupee
 * sign, the paise digits and the sign style.
 */
#include "app/units/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace app::units {
namespace {

// The double cases expect no allowance near a half, unlike units::roundHalfAway. Here 1.005 at two
// decimals gives "1.00", while roundHalfAway(1.005 × 100) gives 101, so a double shown here can
// differ by a paisa from what toPaise stores.
TEST(FormatNumber, FixedPointGroupedWithHalvesAwayFromZero) {
    struct Case {
        double value;
        NumberFormat format;
        const char* expected;
    };
    // 999999.5 rounds to 1000000, which needs one more group: "10,00,000". 1e20 has 21 digits:
    // three trail and nine pairs lead, ten groups in all.
    const Case cases[] = {
        {2.5, {}, "3"},  // printf would give the even "2"
        {-2.5, {}, "-3"},
        {0.5, {}, "1"},
        {0.125, {.decimals = 2}, "0.13"},   // an exact binary tie
        {1.005, {.decimals = 2}, "1.00"},   // stored just below the half
        {99.95, {.decimals = 1}, "100.0"},  // stored just above it
        {999999.5, {}, "10,00,000"},        // the tie carries into a new group
        {9876543.21, {.decimals = 2}, "98,76,543.21"},
        {-0.001, {.decimals = 2}, "0.00"},
        {-0.0, {}, "0"},
        {1234.5, {.decimals = 2, .trimZeros = true}, "1,234.5"},
        {1234.0, {.decimals = 2, .trimZeros = true}, "1,234"},
        {-0.004, {.decimals = 2, .trimZeros = true}, "0"},
        {1e20, {}, "10,00,00,00,00,00,00,00,00,000"},
        {std::nan(""), {.decimals = 2}, "0"},
        {-std::numeric_limits<double>::infinity(), {}, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.value, c.format), c.expected)
            << c.value << " with " << c.format.decimals;
    }

    // Decimal cases read {mantissa, places}: {123456789, 2} is 1234567.89, which at no decimals
    // rounds to 12,34,568. Being exact, -0.005 is a true half and rounds away from zero to -0.01.
    struct ExactCase {
        Decimal value;
        NumberFormat format;
        const char* expected;
    };
    // INT64_MIN has no positive int64 counterpart, yet its full magnitude must print.
    const ExactCase exactCases[] = {
        {{-5, 3}, {.decimals = 2}, "-0.01"},  // -0.005: exact, so a true half
        {{-4, 3}, {.decimals = 2}, "0.00"},
        {{123456789, 2}, {}, "12,34,568"},
        {{5, 0}, {.decimals = 2}, "5.00"},
        {{std::numeric_limits<std::int64_t>::min(), 0}, {}, "-92,23,37,20,36,85,47,75,808"},
    };
    for (const auto& c : exactCases) {
        EXPECT_EQ(formatNumber(c.value, c.format), c.expected) << c.value.mantissa;
    }
}

// kInr0 rounds paise to the rupee, halves away from zero: 99 → ₹1, -50 → -₹1, and -30 → ₹0 with no
// sign. kInr shows paise only when they are not zero: 150000 → ₹1,500, but 150050 → ₹1,500.50. The
// minus goes before the rupee sign.
TEST(FormatMoney, PaiseAndSignModes) {
    struct Case {
        std::int64_t paise;
        MoneyFormat format;
        const char* expected;
    };
    const Case cases[] = {
        {987654321, {}, "\u20B998,76,543.21"},
        {987654321, kInr0, "\u20B998,76,543"},
        {150000, kInr, "\u20B91,500"},
        {150050, kInr, "\u20B91,500.50"},
        {-2500, {}, "-\u20B925.00"},
        {2500, {.sign = SignMode::PlusMinus}, "+\u20B925.00"},
        {-2500, {.sign = SignMode::PlusMinus}, "-\u20B925.00"},
        {-2500, {.sign = SignMode::None}, "\u20B925.00"},
        {2500, {.symbol = false}, "25.00"},
        {-1, {}, "-\u20B90.01"},
        // Zero is never signed, even when rounding made it zero.
        {0, {.sign = SignMode::PlusMinus}, "\u20B90.00"},
        {-30, kInr0, "\u20B90"},
        {49, {.paise = PaiseMode::Never, .sign = SignMode::PlusMinus}, "\u20B90"},
        {99, kInr0, "\u20B91"},
        {-50, kInr0, "-\u20B91"},
        {99999, kInr0, "\u20B91,000"},
        {std::numeric_limits<std::int64_t>::min(), {}, "-\u20B992,23,37,20,36,85,47,758.08"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMoney(Paise{c.paise}, c.format), c.expected) << c.paise;
}

// groupDigits works on a bare digit string: up to three digits stay as they are, then a comma goes
// before each further pair from the right.
TEST(FormatMoney, GroupingQuantityRateAndCompact) {
    EXPECT_EQ(groupDigits(""), "");
    EXPECT_EQ(groupDigits("999"), "999");
    EXPECT_EQ(groupDigits("1000"), "1,000");
    EXPECT_EQ(groupDigits("250075"), "2,50,075");
    EXPECT_EQ(groupDigits("9876543"), "98,76,543");
    EXPECT_EQ(groupDigits("98765432101"), "98,76,54,32,101");

    // Quantities are MilliQty thousandths printed without trailing zeros. The second argument caps
    // the decimals, so -1.235 rounds half away from zero to -1.24.
    EXPECT_EQ(formatQuantity(MilliQty{1500}), "1.5");
    EXPECT_EQ(formatQuantity(MilliQty{3000}), "3");
    EXPECT_EQ(formatQuantity(MilliQty{2468135}), "2,468.135");
    EXPECT_EQ(formatQuantity(MilliQty{-1235}, 2), "-1.24");

    EXPECT_EQ(formatRate(BasisPoints{1800}), "18%");
    EXPECT_EQ(formatRate(BasisPoints{25}), "0.25%");
    EXPECT_EQ(formatRate(BasisPoints{1250}), "12.5%");

    // Rupees are divided by a lakh (1,00,000) or a crore (1,00,00,000). 125,000,000 paise is
    // ₹12,50,000, so 12.5 lakh; 3,456,789,000 paise is 3.456789 crore, shown as 3.46. Below a
    // lakh, whole rupees are shown, even when rounding reaches ₹1,00,000.
    EXPECT_EQ(formatCompactMoney(Paise{125'000'000}), "\u20B912.5 lakh");
    EXPECT_EQ(formatCompactMoney(Paise{-125'000'000}), "-\u20B912.5 lakh");
    EXPECT_EQ(formatCompactMoney(Paise{10'000'000}), "\u20B91 lakh");
    EXPECT_EQ(formatCompactMoney(Paise{3'456'789'000}), "\u20B93.46 crore");
    EXPECT_EQ(formatCompactMoney(Paise{9'999'960}), "\u20B91,00,000");
    EXPECT_EQ(formatCompactMoney(Paise{-5'000}), "-\u20B950");
    // The words for lakh and crore come from the format argument, here in Hindi.
    EXPECT_EQ(formatCompactMoney(Paise{1'000'000'000}, {.lakh = "लाख", .crore = "करोड़"}),
              "\u20B91 करोड़");
}

}  // namespace
}  // namespace app::units
