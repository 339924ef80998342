#include "app/sale/quantity_text.h"

#include <gtest/gtest.h>

namespace app::sale {
namespace {

constexpr int kPcs = 0;  // pieces take whole numbers
constexpr int kKg = 3;

TEST(QuantityText, ReadsWhatCashiersType) {
    struct Case {
        const char* text;
        int decimals;
        std::optional<std::int64_t> milli;
    };
    const Case cases[] = {
        {"2", kPcs, 2000},
        {"1.5kg", kKg, 1500},
        {"1.5 KG", kKg, 1500},
        {"500g", kKg, 500},
        {"750 gm", kKg, 750},
        {"250 ग्राम", kKg, 250},
        {"2 किलो", kKg, 2000},
        {"1kg 250g", kKg, 1250},
        {"1 l 500 ml", kKg, 1500},
        {"1,250", kKg, 1250000},
        {"2x3", kPcs, 6000},
        {"12*2", kPcs, 24000},
        {"2 x 3", kPcs, 6000},
        {"1/2", kPcs, 1000},  // half a piece is one piece
        {"0.4", kPcs, 1000},  // never below one step
        {"1.5", kPcs, 2000},  // halves round up to the next step
        {"0.2", kPcs, 1000},
        {"1.26", 1, 1300},   // a unit with one decimal steps by 0.1
        {"0.0004", kKg, 1},  // above 0, so one thousandth
        {"1g", kPcs, 1000},  // grams of a piece item still make a piece
        {"abc", kPcs, std::nullopt},
        {"2 boxes", kPcs, std::nullopt},  // an unknown word is not ignored
        {"1kg 250", kKg, std::nullopt},
        {"1..5kg", kKg, std::nullopt},
        {"0", kPcs, std::nullopt},
        {"-2", kPcs, std::nullopt},
        {"0kg", kKg, std::nullopt},
        {"5/0", kPcs, std::nullopt},
        {"   ", kPcs, std::nullopt},
        {"99999999999999999", kKg, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto qty = parseQuantity(c.text, c.decimals);
        if (c.milli) {
            ASSERT_TRUE(qty.has_value()) << c.text;
            EXPECT_EQ(qty->count(), *c.milli) << c.text;
        } else {
            EXPECT_FALSE(qty.has_value()) << c.text << " gave " << qty->count();
        }
    }
}

TEST(QuantityText, ReturnsAreCappedAtWhatIsLeft) {
    EXPECT_EQ(capToReturnable(MilliQty{5000}, MilliQty{3000}), MilliQty{3000});
    EXPECT_EQ(capToReturnable(MilliQty{2000}, MilliQty{3000}), MilliQty{2000});
    EXPECT_EQ(capToReturnable(MilliQty{5000}, std::nullopt), MilliQty{5000});
}

}  // namespace
}  // namespace app::sale
