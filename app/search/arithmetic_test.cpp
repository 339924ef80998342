#include "app/search/arithmetic.h"

#include <gtest/gtest.h>

#include <string>

namespace app::search {
namespace {

struct Sum {
    const char* text;
    std::int64_t units;
    std::int32_t nanos;
};

TEST(Arithmetic, EvaluatesTypedSums) {
    const Sum cases[] = {
        {"12x45", 540, 0},
        {"450+18%", 531, 0},
        {"200-10%", 180, 0},
        {"200-10%-10%", 162, 0},  // each percentage of the running value
        {"(200+50)/2", 125, 0},
        {"10%", 0, 100'000'000},  // a lone percentage is a fraction
        {"50%+10", 10, 500'000'000},
        {"100+10%*2", 100, 200'000'000},  // a product with a percentage is a plain value
        {"100*10%", 10, 0},
        {"450+(18%)", 450, 180'000'000},  // brackets close a value
        {"(18)%", 0, 180'000'000},
        {"1,000+10%", 1100, 0},
        {"\u20B91,250 + 18%", 1475, 0},
        {"5 \u00D7 3 \u00F7 5", 3, 0},
        {"2X3", 6, 0},
        {"9 \u2212 4", 5, 0},
        {"9 \u2013 4", 5, 0},
        {"-5+2", -3, 0},
        {"--5", 5, 0},
        {"+5", 5, 0},
        {"-(2+3)*2", -10, 0},
        {"-5%", 0, -50'000'000},
        {"5.", 5, 0},
        {".5", 0, 500'000'000},
        {"007", 7, 0},
        {"2+3*4", 14, 0},
        {"14/-4", -3, -500'000'000},  // a negative divisor once flipped the fraction's sign rules
        {"6/(1-3)*-2", 6, 0},
        {"1/3", 0, 333'333'333},
        {"2/3", 0, 666'666'667},
        {"-2/3", 0, -666'666'667},
        {"1/3*3", 1, 0},
        {"0.1+0.2", 0, 300'000'000},
        // Exactness a double would lose: the product lands at …0.03125 in
        // binary, and 1.0000000005 is stored just below its half.
        {"10000000000000.01*3", 30'000'000'000'000, 30'000'000},
        {"1.0000000005", 1, 1},
        {"1.000000000000000000000000000000000000000000000", 1, 0},
    };
    for (const Sum& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = evaluateArithmetic(c.text);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, (ArithmeticValue{c.units, c.nanos}));
    }
}

TEST(Arithmetic, RefusesWhatIsNotASum) {
    for (const char* text : {
             "",
             "   ",
             "5/0",
             "5/(2-2)",
             "0/0",
             "2..5+1",
             ".",
             "5+.",
             "(2+3",
             "2+3)",
             "()",
             "5%%",
             "abc",
             "1e5",
             "5+",
             "*5",
             "12 kg",
             "99999999999999999999*99999999999999999999",  // past the exact range
             "9223372036854775807+1",                      // past a whole int64
             "1000000000000000000000000000000000000000",   // literal past the limit
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(evaluateArithmetic(text).has_value());
    }
}

// A pasted run of brackets once overflowed the parser's stack.
TEST(Arithmetic, CapsLengthAndNesting) {
    std::string sum = "1";
    while (sum.size() < kMaxArithmeticLength - 1) sum += "+1";  // 255 characters
    sum += ' ';
    ASSERT_EQ(sum.size(), kMaxArithmeticLength);
    EXPECT_EQ(evaluateArithmetic(sum), (ArithmeticValue{128, 0}));
    EXPECT_FALSE(evaluateArithmetic(sum + " ").has_value());
    // The cap counts characters, not bytes: 250 rupee signs are 750 bytes.
    std::string rupees;
    for (int i = 0; i < 250; ++i) rupees += "\u20B9";
    EXPECT_EQ(evaluateArithmetic(rupees + "12"), (ArithmeticValue{12, 0}));

    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "7" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    EXPECT_EQ(evaluateArithmetic(nested(kMaxArithmeticNesting)), (ArithmeticValue{7, 0}));
    EXPECT_FALSE(evaluateArithmetic(nested(kMaxArithmeticNesting + 1)).has_value());
    EXPECT_FALSE(evaluateArithmetic(std::string(200'000, '(')).has_value());
    // Signs are counted, not recursed into, so a long run of them is fine.
    EXPECT_EQ(evaluateArithmetic(std::string(200, '-') + "5"), (ArithmeticValue{5, 0}));
}

TEST(Arithmetic, LooksLikeArithmetic) {
    const std::pair<const char*, bool> cases[] = {
        {"12x45", true},        {"450 + 18%", true}, {"10%", true},    {"5 x", true},
        {" 7 \u00F7 2 ", true}, {"(2", true},        {"-12-3", true},  {"12", false},
        {"-12", false},         {"1,000.50", false}, {"12 kg", false}, {"x5", false},
        {"-", false},           {"", false},         {"abc", false},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(looksLikeArithmetic(text), expected);
    }
}

TEST(Arithmetic, ConvertsToUnitsHalvesAwayFromZero) {
    EXPECT_EQ(asPaise({531, 0}), Paise{53100});
    EXPECT_EQ(asPaise({0, 333'333'333}), Paise{33});
    EXPECT_EQ(asPaise({0, 5'000'000}), Paise{1});
    EXPECT_EQ(asPaise({0, -5'000'000}), Paise{-1});
    EXPECT_EQ(asPaise({0, 4'999'999}), Paise{0});
    EXPECT_EQ(asMilliQty({0, 666'666'667}), MilliQty{667});
    EXPECT_EQ(asBasisPoints({18, 0}), BasisPoints{1800});
    EXPECT_FALSE(asPaise({100'000'000'000'000, 0}).has_value());  // past kMaxPaise
    EXPECT_FALSE(ArithmeticValue({9'000'000'000'000'000'000, 0}).rounded(2).has_value());

    EXPECT_EQ(ArithmeticValue({531, 0}).toString(), "531");
    EXPECT_EQ(ArithmeticValue({0, -500'000'000}).toString(), "-0.5");
    EXPECT_EQ(ArithmeticValue({-2, -50'000'000}).toString(), "-2.05");
    EXPECT_EQ(ArithmeticValue({0, 333'333'333}).toString(), "0.333333333");
}

}  // namespace
}  // namespace app::search
