/*
 * Checks that typed or pasted text becomes exact counts: amounts in paise, quantities in
 * thousandths and rates in basis points. Text is read digit by digit, never through a double, so
 * long figures keep every digit. The first dropped digit alone decides a rounding half away from
 * zero. Rupee signs, commas and Unicode white space are dropped before reading.
 */
#include "app/units/parse.h"

#include <gtest/gtest.h>

#include <string>

namespace app::units {
namespace {

// Expected values are paise counts; nullopt means parseAmount must refuse the text.
TEST(ParseAmount, ReadsTypedAmountsExactly) {
    struct Case {
        std::string text;
        std::optional<std::int64_t> paise;
    };
    // Spaces anywhere are removed, so "1 2 3" is 123 rupees. "1.00499999" is 100 because only the
    // third decimal, 4, is looked at. 9e13 rupees is exactly kMaxPaise, and one paisa more is
    // refused. The minus must follow the Rs prefix, and a plus, an exponent or a doubled sign is
    // refused.
    const Case cases[] = {
        {"\u20B91,250.50", 125050},
        {"Rs. 40", 4000},
        {"RS.5", 500},  // the dot belongs to "Rs.", not to the number
        {"rs 5", 500},
        {"-12.", -1200},
        {".5", 50},
        {"\u20B9 0", 0},
        {"-0", 0},
        {"1 2 3", 12300},
        {"\u00A012,345\u202F", 1234500},
        // Pasted figures: em, thin, ideographic and no-break spaces, tabs and line breaks.
        {"40\u2003", 4000},
        {"1\u2009250.50", 125050},
        {"\u3000\u20B9\u00A05\t", 500},
        {"\r\n1,250\r\n", 125000},
        {"Rs.\u20055", 500},
        {"\u2003", std::nullopt},
        {"4\u200B0", std::nullopt},  // a zero-width space is not white space
        {"40\xA0", std::nullopt},    // a stray byte is not a no-break space
        {"1.005", 101},
        {"-1.005", -101},
        {"1.00499999", 100},
        {"1.999", 200},
        {"0000000000000000000000001", 100},
        // Read through a double this gains a paisa (…41398).
        {"52926588252413.97", 5'292'658'825'241'397},
        {"89999999999999.99", 8'999'999'999'999'999},
        {"90000000000000", kMaxPaise},
        {"-90000000000000", -kMaxPaise},
        {"90000000000000.01", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"-99999999999999999999999999.99", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"-.", std::nullopt},
        {"Rs", std::nullopt},
        {"12.3.4", std::nullopt},
        {"abc", std::nullopt},
        {"+5", std::nullopt},
        {"1e3", std::nullopt},
        {"5-", std::nullopt},
        {"--5", std::nullopt},
        {"-Rs 5", std::nullopt},
        {"\u20B9\u20B9", std::nullopt},
    };
    // The optional Paise is reduced to its count so that refusals and values compare in one
    // EXPECT.
    for (const auto& c : cases) {
        const auto parsed = parseAmount(c.text);
        EXPECT_EQ(parsed ? std::optional(parsed->count()) : std::nullopt, c.paise) << c.text;
    }
}

// A field keeping fewer places than its unit rounds the typed text once,
// straight to its places: 1.2345 at two places is 1.23, never 1.235 → 1.24.
TEST(ParseAmount, FewerPlacesRoundOnceStraightToThem) {
    // Each row is read as a quantity (three places) and as an amount (two places).
    struct Case {
        const char* text;
        int places;
        std::optional<std::int64_t> quantity;  // MilliQty
        std::optional<std::int64_t> amount;    // Paise
    };
    // At 0 places a quantity may hold at most kMaxMilliQty / 1000 = 9e12 whole units.
    // "9000000000000.4" stays at 9e12, giving kMaxMilliQty, but ".5" rounds up to 9e12 + 1 and is
    // refused. As an amount the same number fits under 9e13 rupees: 900,000,000,000,100 paise.
    // "0.005" at two places rounds to 0.01, which is 10 thousandths or 1 paisa.
    const Case cases[] = {
        {"1.2345", 2, 1230, 123},
        {"2.4995", 0, 2000, 200},
        {"2.5", 0, 3000, 300},
        {"-2.5", 0, -3000, -300},
        {"1.2355", 3, 1236, std::nullopt},
        {"0.0049", 2, 0, 0},
        {"0.005", 2, 10, 1},
        {"9000000000000.4", 0, kMaxMilliQty, 900'000'000'000'000},
        {"9000000000000.5", 0, std::nullopt, 900'000'000'000'100},
        {"90000000000000.4", 0, std::nullopt, kMaxPaise},
        {"1", -1, std::nullopt, std::nullopt},
        {"1", 4, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto q = parseQuantity(c.text, c.places);
        EXPECT_EQ(q ? std::optional(q->count()) : std::nullopt, c.quantity)
            << c.text << " @" << c.places;
        // Amounts are not tried at 4 places, and at 3 they must be refused, being above the two
        // places of paise.
        if (c.places <= 3) {
            const auto a = parseAmount(c.text, c.places);
            EXPECT_EQ(a ? std::optional(a->count()) : std::nullopt,
                      c.places > 2 ? std::nullopt : c.amount)
                << c.text << " @" << c.places;
        }
    }
    // At one place, "12.55" rounds on its 5 to 12.6 % = 1260, and "12.549" on its 4 to 12.5 % =
    // 1250.
    EXPECT_EQ(parseRate("12.55%", 1), BasisPoints{1260});
    EXPECT_EQ(parseRate("12.549", 1), BasisPoints{1250});
}

// Only amounts drop the rupee sign, so "₹2" is no quantity. "0.125" % is 12.5 basis points,
// rounded to 13. Just one trailing % is taken off, so "18%%" and "%18" are refused.
TEST(ParseAmount, QuantitiesAndRatesFollowTheSameRules) {
    EXPECT_EQ(parseQuantity("1.25"), MilliQty{1250});
    EXPECT_EQ(parseQuantity("1,000"), MilliQty{1'000'000});
    EXPECT_EQ(parseQuantity("-3"), MilliQty{-3000});
    EXPECT_EQ(parseQuantity("0.0005"), MilliQty{1});
    EXPECT_EQ(parseQuantity("0.0004"), MilliQty{0});
    EXPECT_EQ(parseQuantity("2 kg"), std::nullopt);
    EXPECT_EQ(parseQuantity("\u20B92"), std::nullopt);
    EXPECT_EQ(parseQuantity("9000000000000.001"), std::nullopt);

    EXPECT_EQ(parseRate("18"), BasisPoints{1800});
    EXPECT_EQ(parseRate("0.25%"), BasisPoints{25});
    EXPECT_EQ(parseRate(" 12.5 % "), BasisPoints{1250});
    EXPECT_EQ(parseRate("0.125"), BasisPoints{13});
    EXPECT_EQ(parseRate("100000"), BasisPoints{kMaxBasisPoints});
    EXPECT_EQ(parseRate("100000.01"), std::nullopt);
    EXPECT_EQ(parseRate("%"), std::nullopt);
    EXPECT_EQ(parseRate("18%%"), std::nullopt);
    EXPECT_EQ(parseRate("%18"), std::nullopt);
}

}  // namespace
}  // namespace app::units
