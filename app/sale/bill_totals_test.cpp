/*
 * Tests which lines offers see and which lines each offer covers, the totals panel figures across
 * intra-state, inter-state, mixed-rate and untaxed bills, and whether stored pricing overrides
 * today's settings. Each bill is a SaleState built from lineOf() lines, with item categories
 * supplied through itemIn().
 */
#include "app/sale/bill_totals.h"

#include <gtest/gtest.h>

namespace app::sale {
namespace {

// Quantities are in thousandths, rates in paise and GST in basis points, so lineOf(1, 2000, 1000,
// 0) is 2 units at 1000 paise with no GST. The rate and the base rate are set to the same value.
SaleLine lineOf(std::int64_t itemId, std::int64_t qty, std::int64_t rate, std::int64_t gst) {
    SaleLine l;
    l.itemId = itemId;
    l.qty = MilliQty{qty};
    l.rate = l.baseRate = Paise{rate};
    l.gstRate = BasisPoints{gst};
    return l;
}

BillingItem itemIn(std::int64_t id, std::optional<std::int64_t> category) {
    BillingItem b;
    b.id = id;
    b.categoryId = category;
    return b;
}

TEST(BillTotals, OffersCoverTheirItemElseTheirCategoryElseTheBill) {
    SaleState s;
    // Index 2 has no quantity and index 3 repeats item 1, so item 1 then sits at two bill
    // positions.
    s.lines = {lineOf(1, 2000, 1000, 0), lineOf(2, 1000, 500, 0), lineOf(3, 0, 700, 0),
               lineOf(1, 1000, 900, 0)};
    s.lines[2].qty = MilliQty{0};
    // A fifth line (index 4) marked as the return of another line must be left out of offers even
    // though it has a quantity.
    s.lines.push_back(lineOf(2, 1000, 500, 0));
    s.lines.back().returnOfLine = 8;
    const std::vector<BillingItem> items{itemIn(1, 10), itemIn(2, 20), itemIn(3, 10)};

    const auto lines = offerLines(s, items, Mode::New);
    ASSERT_EQ(lines.size(), 3U) << "no quantity, or a returned line: not offered";
    // 2000 paise comes from a rate of 1000 times 2000 thousandths, which is 2 units.
    EXPECT_EQ(lines[0].amount, Paise{2000});
    EXPECT_EQ(lines[1].categoryId, 20);
    EXPECT_TRUE(offerLines(s, items, Mode::Edit).empty());
    s.type = DocType::DeliveryChallan;
    EXPECT_TRUE(offerLines(s, items, Mode::New).empty());

    // Offer 1 is on item 1, offer 2 is on category 20 (item 2's category), and offer 3 names
    // neither, so it covers the whole bill. Offer 4 gives no discount and no goods, so it is
    // dropped. Offer 5 gives only free goods and is still carried, which leaves 4 results.
    const auto carried = carryOffers(
        {
            {.offerId = 1, .discount = Paise{100}, .itemId = 1},
            {.offerId = 2, .discount = Paise{50}, .categoryId = 20},
            {.offerId = 3, .discount = Paise{30}},
            {.offerId = 4, .discount = Paise{0}},  // gives nothing
            {.offerId = 5, .itemId = 2, .freeQty = MilliQty{1000}},
        },
        lines);
    ASSERT_EQ(carried.size(), 4U);
    // The lines hold bill positions in SaleState::lines, not indexes into `lines`. That is why
    // item 1's second line shows as 3 rather than 2.
    EXPECT_EQ(carried[0].lines, (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(carried[1].lines, (std::vector<std::size_t>{1}));
    EXPECT_EQ(carried[2].lines, (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(carried[3].offer.offerId, 5);
}

TEST(BillTotals, PanelFiguresFollowTheSupplyAndTheRates) {
    SaleState s;
    s.lines = {lineOf(1, 1000, 11800, 1800), lineOf(2, 2000, 5900, 1800)};
    s.discountValue = 1000;  // ₹10, spread by amount

    // The fields are shop state, party state, price inclusive, round off. Equal state codes make
    // the supply intra-state.
    const BillTotals intra = computeTotals(s, {"27", "27", true, true});
    EXPECT_EQ(intra.itemCount, 2U);
    EXPECT_EQ(intra.gross, Paise{23600});
    EXPECT_EQ(intra.discount, Paise{1000});
    EXPECT_EQ(intra.lineDiscounts, (std::vector<Paise>{Paise{500}, Paise{500}}));
    EXPECT_FALSE(intra.interState);
    EXPECT_EQ(intra.sharedGstRate, BasisPoints{1800});
    EXPECT_EQ(intra.gst, intra.priced.bill.cgst + intra.priced.bill.sgst);
    EXPECT_TRUE(intra.hasTax);
    // Prices include tax, so the total is gross less the discount: 23600 − 1000.
    EXPECT_EQ(intra.total, Paise{22600});

    // With exclusive prices, tax is added on the discounted 22600: 18% of it is 4068. Round off is
    // off, so nothing is rounded.
    const BillTotals inter = computeTotals(s, {"27", "07", false, false});
    EXPECT_TRUE(inter.interState);
    EXPECT_EQ(inter.gst, inter.priced.bill.igst);
    EXPECT_EQ(inter.total, Paise{22600 + 4068});
    EXPECT_EQ(inter.roundOff, Paise{0});

    s.lines[1].gstRate = BasisPoints{0};
    s.discountKind = DiscountKind::Percent;
    s.discountValue = 1000;  // 10 %
    // 10% is 1000 basis points of 23600, which is 2360. The two rates now differ, so there is no
    // shared rate, but one line still has GST, so the column shows.
    const BillTotals mixed = computeTotals(s, {"27", "", true, true});
    EXPECT_FALSE(mixed.sharedGstRate);
    EXPECT_EQ(mixed.discount, Paise{2360});
    EXPECT_TRUE(mixed.showGstColumn);

    SaleState untaxed;
    // The untaxed 1040 paise rounds down to 1000, giving a round off of −40. No line has a GST
    // rate, so the column stays hidden.
    untaxed.lines = {lineOf(1, 1000, 1040, 0)};
    const BillTotals plain = computeTotals(untaxed, {"27", "", true, true});
    EXPECT_FALSE(plain.hasTax);
    EXPECT_FALSE(plain.showGstColumn);
    EXPECT_EQ(plain.roundOff, Paise{-40});
    EXPECT_EQ(plain.total, Paise{1000});
}

TEST(BillTotals, SourcePricingWinsOverTodaysSettings) {
    ModeInfo fresh;
    // A ModeInfo with no stored values falls back to the settings passed in.
    EXPECT_TRUE(pricingFor(fresh, true, true, "27", "").priceInclusive);
    ModeInfo edit{.mode = Mode::Edit, .priceInclusive = false, .roundOff = false};
    const PricingContext p = pricingFor(edit, true, true, "27", "07");
    EXPECT_FALSE(p.priceInclusive);
    EXPECT_FALSE(p.roundOff);
    EXPECT_EQ(p.partyStateCode, "07");
}

}  // namespace
}  // namespace app::sale
