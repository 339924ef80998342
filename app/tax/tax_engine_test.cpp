/*
 * Checks the GST pricing functions against hand-worked Paise figures: single lines, the CGST/SGST
 * split, the supply-kind rule, rupee round-off, proportional allocation, whole bills, and bills
 * with a bill discount and offers. Small builders return LineInput values by copy so they can be
 * nested into each case. Most tests are tables walked in a loop, with SCOPED_TRACE or a streamed
 * message naming the failing case.
 */
#include "app/tax/tax_engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace app::tax {
namespace {

// Short aliases keep the case tables on one line each.
constexpr SupplyKind kIntra = SupplyKind::Intra;
constexpr SupplyKind kInter = SupplyKind::Inter;

// One unit, so the gross is the rate.
LineInput one(std::int64_t ratePaise, std::int64_t gstRate) {
    // MilliQty counts thousandths of a unit, so 1000 is one unit and 1500 is one and a half; the
    // fields not named stay zero, which gives an exclusive line with no cess and no discount.
    return {.rate = Paise{ratePaise}, .qty = MilliQty{1000}, .gstRate = BasisPoints{gstRate}};
}

// Same single unit, but with the rate holding GST and cess, so the gross is also the line total
// before any discount.
LineInput oneInclusive(std::int64_t ratePaise, std::int64_t gstRate) {
    LineInput line = one(ratePaise, gstRate);
    line.inclusive = true;
    return line;
}

// Takes the line by value and returns the changed copy, so it wraps any other builder, as in
// withCess(oneInclusive(...), 1200).
LineInput withCess(LineInput line, std::int64_t cessRate) {
    line.cessRate = BasisPoints{cessRate};
    return line;
}

// Sets both discount fields at once: the rate comes off the gross first and the amount is added on
// top, as the "discount rate then amount" case traces.
LineInput withDiscount(LineInput line, std::int64_t rate, std::int64_t amount) {
    line.discountRate = BasisPoints{rate};
    line.discount = Paise{amount};
    return line;
}

// Worked case "discount rate then amount": gross 10000, 10% is 1000, plus 500 gives 1500 off,
// taxable 8500, 18% GST 1530 split 765 + 765, total 10030. The inclusive variant takes 10% of
// 11800 (1180), leaving 10620, which is 9000 taxable plus 810 + 810.
TEST(LineTax, PricesEachKindOfLineExactly) {
    struct Expected {
        std::int64_t gross, discount, taxable, cgst, sgst, igst, cess, total;
    };
    struct Case {
        const char* name;
        LineInput line;
        SupplyKind kind;
        Expected e;
    };
    // A negative gross (qty -1000) skips the discount, so the inclusive 12% line mirrors the ₹100
    // case with every sign flipped.
    const Case cases[] = {
        // The ₹100 figures: 8928.57 taxable, and the odd paisa of 1071 to CGST.
        {"100 inclusive 12%",
         oneInclusive(10000, 1200),
         kIntra,
         {10000, 0, 8929, 536, 535, 0, 0, 10000}},
        {"112 inclusive 12%",
         oneInclusive(11200, 1200),
         kIntra,
         {11200, 0, 10000, 600, 600, 0, 0, 11200}},
        {"118 inclusive 18%",
         oneInclusive(11800, 1800),
         kIntra,
         {11800, 0, 10000, 900, 900, 0, 0, 11800}},
        // 252.5 per half rounds to 253 twice; the whole 505 is not split.
        {"101 exclusive 5% intra",
         one(10100, 500),
         kIntra,
         {10100, 0, 10100, 253, 253, 0, 0, 10606}},
        {"101 exclusive 5% inter", one(10100, 500), kInter, {10100, 0, 10100, 0, 0, 505, 0, 10605}},
        // Half of 0.25% is 12.5 basis points, not 12: 12.5 paise each half.
        {"0.25% exclusive intra", one(10000, 25), kIntra, {10000, 0, 10000, 13, 13, 0, 0, 10026}},
        {"0.25% exclusive inter", one(10000, 25), kInter, {10000, 0, 10000, 0, 0, 25, 0, 10025}},
        {"0.25% inclusive intra",
         oneInclusive(10000, 25),
         kIntra,
         {10000, 0, 9975, 13, 12, 0, 0, 10000}},
        {"130 inclusive 18% + cess 12%",
         withCess(oneInclusive(13000, 1800), 1200),
         kIntra,
         {13000, 0, 10000, 900, 900, 0, 1200, 13000}},
        // Tax in the price 2865; its cess share 2865 × 1200 / 4000 = 859.5
        // rounds to 860, where the cess of the taxable 7161 would be 859.
        {"inclusive cess from the tax share",
         withCess(oneInclusive(10026, 2800), 1200),
         kIntra,
         {10026, 0, 7161, 1003, 1002, 0, 860, 10026}},
        {"exclusive cess from the taxable",
         withCess(one(10026, 2800), 1200),
         kIntra,
         {10026, 0, 10026, 1404, 1404, 0, 1203, 14037}},
        {"exclusive cess inter",
         withCess(one(10026, 2800), 1200),
         kInter,
         {10026, 0, 10026, 0, 0, 2807, 1203, 14036}},
        {"1.5 units at 33.33, the half paisa up",
         {.rate = Paise{3333}, .qty = MilliQty{1500}, .gstRate = BasisPoints{0}},
         kIntra,
         {5000, 0, 5000, 0, 0, 0, 0, 5000}},
        {"discount rate then amount",
         withDiscount(one(10000, 1800), 1000, 500),
         kIntra,
         {10000, 1500, 8500, 765, 765, 0, 0, 10030}},
        {"inclusive discount lowers the tax inside",
         withDiscount(oneInclusive(11800, 1800), 1000, 0),
         kIntra,
         {11800, 1180, 9000, 810, 810, 0, 0, 10620}},
        {"50% and more than the rest gives all",
         withDiscount(one(10000, 1800), 5000, 6000),
         kIntra,
         {10000, 10000, 0, 0, 0, 0, 0, 0}},
        {"discount rate past 100% stops at gross",
         withDiscount(one(10000, 1800), 15000, 0),
         kIntra,
         {10000, 10000, 0, 0, 0, 0, 0, 0}},
        // A negative discount would sell above the gross; it counts as none.
        {"negative discount amount",
         withDiscount(one(10000, 1800), 0, -500),
         kIntra,
         {10000, 0, 10000, 900, 900, 0, 0, 11800}},
        {"negative discount rate",
         withDiscount(one(10000, 1800), -1000, 0),
         kIntra,
         {10000, 0, 10000, 900, 900, 0, 0, 11800}},
        {"negative amount beside a rate",
         withDiscount(one(10000, 1800), 1000, -500),
         kIntra,
         {10000, 1000, 9000, 810, 810, 0, 0, 10620}},
        // Capping the discount at a negative gross would wipe the line out.
        {"negative gross keeps its value",
         withDiscount({.rate = Paise{10000},
                       .qty = MilliQty{-1000},
                       .gstRate = BasisPoints{1200},
                       .inclusive = true},
                      1000, 500),
         kIntra,
         {-10000, 0, -8929, -536, -535, 0, 0, -10000}},
        // 10000 + G would be 0: no division by zero, no tax.
        {"negative GST rate counts as 0",
         oneInclusive(10000, -10000),
         kIntra,
         {10000, 0, 10000, 0, 0, 0, 0, 10000}},
    };
    // SCOPED_TRACE tags every failure inside this iteration with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineResult r = computeLine(c.line, c.kind);
        EXPECT_EQ(r.gross, Paise{c.e.gross});
        EXPECT_EQ(r.discount, Paise{c.e.discount});
        EXPECT_EQ(r.taxable, Paise{c.e.taxable});
        EXPECT_EQ(r.cgst, Paise{c.e.cgst});
        EXPECT_EQ(r.sgst, Paise{c.e.sgst});
        EXPECT_EQ(r.igst, Paise{c.e.igst});
        EXPECT_EQ(r.cess, Paise{c.e.cess});
        EXPECT_EQ(r.total, Paise{c.e.total});
        // Expected leaves out tax and total's parts, so these two identities are checked for every
        // case, including the zeroed and negative ones.
        EXPECT_EQ(r.tax, r.cgst + r.sgst + r.igst + r.cess);
        EXPECT_EQ(r.total, r.taxable + r.tax);
    }
}

// The negative amount splits to -536 / -535, so the half is rounded away from zero and the larger
// magnitude still goes to CGST; inter-state puts everything in IGST.
TEST(LineTax, GstSplitGivesTheOddPaisaToCgstInEitherSign) {
    EXPECT_EQ(splitGst(Paise{1071}, kIntra), (GstSplit{Paise{536}, Paise{535}, Paise{0}}));
    EXPECT_EQ(splitGst(Paise{-1071}, kIntra), (GstSplit{Paise{-536}, Paise{-535}, Paise{0}}));
    EXPECT_EQ(splitGst(Paise{1071}, kInter), (GstSplit{Paise{0}, Paise{0}, Paise{1071}}));
}

// "07" and "7" match, while "27" and "027" do not. A blank party code ("" or spaces) is intra, and
// an empty shop code is compared as the default code, so a party "07" then becomes inter.
TEST(SupplyKindRule, ComparesPaddedCodesAndTreatsNoPartyCodeAsIntra) {
    struct Case {
        const char* shop;
        const char* party;
        SupplyKind expected;
    };
    const Case cases[] = {
        {"07", "7", kIntra},  {"27", "", kIntra},    {"07", "  ", kIntra},
        {"27", "29", kInter}, {"", "27", kIntra},  // a shop without a code is in Maharashtra
        {"", "07", kInter},   {"27", "027", kInter},
    };
    // No SCOPED_TRACE here, so the message prints both codes with quotes to make blank ones
    // visible.
    for (const Case& c : cases)
        EXPECT_EQ(supplyKind(c.shop, c.party), c.expected)
            << "'" << c.shop << "' '" << c.party << "'";
}

// roundOff is total minus exact: 24349 drops to 24300 (-49) while -24349 rises to -24300 (+49);
// only an exact 50 paise goes away from zero.
TEST(RoundOff, HalvesGoAwayFromZeroInBothSigns) {
    struct Case {
        std::int64_t exact, total, roundOff;
    };
    const Case cases[] = {
        {24350, 24400, 50},   {24349, 24300, -49},   {24351, 24400, 49}, {-24350, -24400, -50},
        {-24349, -24300, 49}, {-24351, -24400, -49}, {24300, 24300, 0},  {0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundToRupee(Paise{c.exact}), (RupeeRounding{Paise{c.total}, Paise{c.roundOff}}))
            << c.exact;
}

TEST(Allocation, SharesAddUpToTheAmountByLargestFraction) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> weights;
        std::int64_t amount;
        std::vector<std::int64_t> shares;
    };
    const Case cases[] = {
        {"largest fraction takes the paisa", {100, 200, 300}, 100, {17, 33, 50}},
        {"exact shares", {100, 200, 300}, 60, {10, 20, 30}},
        {"ties go to the earlier line", {100, 100, 100}, 100, {34, 33, 33}},
        {"ties, two paise", {1, 1, 1}, 2, {1, 1, 0}},
        {"capped at the weights", {100, 200}, 1000, {100, 200}},
        {"negative weight counts as 0", {-100, 100}, 50, {0, 50}},
        {"zero weight never gets a leftover paisa", {0, 1, 1}, 1, {0, 1, 0}},
        {"nothing to spread", {100, 200}, 0, {0, 0}},
        {"negative amount", {100, 200}, -10, {0, 0}},
        {"no weight", {0, 0}, 10, {0, 0}},
        {"no lines", {}, 10, {}},
        // w × amount is about 8.1e31 here: only exact 128-bit products hold it.
        {"products past 64 bits",
         {kMaxPaise, kMaxPaise},
         kMaxPaise,
         {kMaxPaise / 2, kMaxPaise / 2}},
    };
    // The table holds plain integers; both sides are turned into Paise vectors so the comparison
    // goes through Paise equality.
    for (const Case& c : cases) {
        std::vector<Paise> weights;
        for (const auto w : c.weights) weights.emplace_back(w);
        std::vector<Paise> expected;
        for (const auto s : c.shares) expected.emplace_back(s);
        EXPECT_EQ(allocate(weights, Paise{c.amount}), expected) << c.name;
    }
}

TEST(BillTax, MixedRatesWithLineDiscountsAndRoundOff) {
    const std::vector<LineInput> lines = {
        withDiscount({.rate = Paise{25000}, .qty = MilliQty{2000}, .gstRate = BasisPoints{1800}},
                     1000, 0),
        withDiscount({.rate = Paise{4999}, .qty = MilliQty{1500}, .gstRate = BasisPoints{500}}, 0,
                     99),
        withCess({.rate = Paise{3333}, .qty = MilliQty{3000}, .gstRate = BasisPoints{2800}}, 1200),
        one(1250, 500),
    };
    // Equal state codes, so every line is priced intra-state.
    const BillResult bill = computeBill(lines, {.shopStateCode = "27", .partyStateCode = "27"});

    EXPECT_EQ(bill.kind, kIntra);
    // ASSERT stops the test before lines[1] is read when the count is wrong.
    ASSERT_EQ(bill.lines.size(), 4u);
    // 7498.5 gross less 99; GST 2 × 185.
    EXPECT_EQ(bill.lines[1], (LineResult{.gross = Paise{7499},
                                         .discount = Paise{99},
                                         .taxable = Paise{7400},
                                         .cgst = Paise{185},
                                         .sgst = Paise{185},
                                         .tax = Paise{370},
                                         .total = Paise{7770},
                                         .gstRate = BasisPoints{500}}));
    // Sums of the four lines: gross 50000 + 7499 + 9999 + 1250, CGST 4050 + 185 + 1400 + 31 =
    // 5666.
    EXPECT_EQ(bill.gross, Paise{68748});
    EXPECT_EQ(bill.discount, Paise{5099});
    EXPECT_EQ(bill.taxable, Paise{63649});
    EXPECT_EQ(bill.cgst, Paise{5666});
    EXPECT_EQ(bill.sgst, Paise{5666});
    EXPECT_EQ(bill.igst, Paise{0});
    EXPECT_EQ(bill.cess, Paise{1200});
    EXPECT_EQ(bill.tax, Paise{12532});
    // 63649 taxable + 12532 tax; the nearest rupee is 76200, so the round-off is +19.
    EXPECT_EQ(bill.exactTotal, Paise{76181});
    EXPECT_EQ(bill.roundOff, Paise{19});
    EXPECT_EQ(bill.total, Paise{76200});
    // Lines came at 18%, 5%, 28%, 5%.
    const std::vector<RateRow> byRate = {
        {BasisPoints{500}, Paise{8650}, Paise{216}, Paise{216}, Paise{0}, Paise{0}},
        {BasisPoints{1800}, Paise{45000}, Paise{4050}, Paise{4050}, Paise{0}, Paise{0}},
        {BasisPoints{2800}, Paise{9999}, Paise{1400}, Paise{1400}, Paise{0}, Paise{1200}},
    };
    // The two 5% lines share one row, lowest rate first: taxable 7400 + 1250 = 8650 and CGST 185 +
    // 31 = 216.
    EXPECT_EQ(bill.byRate, byRate);
}

// A single 24350 line at 0%, so the total is the gross and only the rounding changes.
TEST(BillTax, RoundsOffUnlessTurnedOff) {
    const std::vector<LineInput> lines = {one(24350, 0)};
    BillContext context{.shopStateCode = "27"};
    const BillResult rounded = computeBill(lines, context);
    EXPECT_EQ(rounded.total, Paise{24400});
    EXPECT_EQ(rounded.roundOff, Paise{50});
    ASSERT_EQ(rounded.byRate.size(), 1u);  // a 0% rate is a row of its own
    EXPECT_EQ(rounded.byRate[0].gstRate, BasisPoints{0});

    // The same context with only rounding turned off, so the second result differs from the first
    // in roundOff and total alone.
    context.roundOff = false;
    const BillResult exact = computeBill(lines, context);
    EXPECT_EQ(exact.total, Paise{24350});
    EXPECT_EQ(exact.roundOff, Paise{0});
}

// Lines of 1, 2 and 3 rupees at 0%, so every figure is the discount itself.
SaleBill smallBill(BillDiscount discount, std::vector<AppliedOffer> offers = {}) {
    // Field order in the designated initializer matches SaleBill, leaving inclusive false.
    SaleBill sale{.discount = discount, .offers = std::move(offers)};
    // Rates 100, 200 and 300 paise at one unit each, so the bill's line amounts sum to 600 and
    // percentages are easy to check.
    for (const std::int64_t rate : {100, 200, 300})
        sale.lines.push_back({.rate = Paise{rate}, .qty = MilliQty{1000}});
    return sale;
}

TEST(BillDiscounts, SpreadsTheBillDiscountThenEachOffer) {
    struct Case {
        const char* name;
        SaleBill sale;
        std::int64_t billDiscount, offerDiscount;
        std::vector<std::int64_t> lineDiscounts;
    };
    // Lines of +1000 and -400 sum to 600; this bill only serves as the base of overBill.
    SaleBill withReturn{.discount = Paise{100}};
    withReturn.lines = {{.rate = Paise{1000}, .qty = MilliQty{1000}},
                        {.rate = Paise{-400}, .qty = MilliQty{1000}}};
    // A bill whose only line is negative, so the discount cap (its sum) is below zero.
    SaleBill negativeBill{.discount = Paise{100}};
    negativeBill.lines = {{.rate = Paise{-400}, .qty = MilliQty{1000}}};
    // Copies the return bill and raises the discount past its 600 sum, so the cap applies and the
    // negative line, weighted as 0, takes nothing.
    SaleBill overBill = withReturn;
    overBill.discount = Paise{800};

    const Case cases[] = {
        {"10%", smallBill(BasisPoints{1000}), 60, 0, {10, 20, 30}},
        {"amount", smallBill(Paise{100}), 100, 0, {17, 33, 50}},
        {"amount above the bill", smallBill(Paise{1000}), 600, 0, {100, 200, 300}},
        {"percent above 100", smallBill(BasisPoints{25000}), 600, 0, {100, 200, 300}},
        {"negative amount", smallBill(Paise{-50}), 0, 0, {0, 0, 0}},
        {"negative percent", smallBill(BasisPoints{-100}), 0, 0, {0, 0, 0}},
        // The first offer names line 3 twice and a line that is not there;
        // its 90 goes 22.5/67.5, the tie to the earlier line. The second
        // spreads 500 over what is left: 77, 200, 233.
        {"offers in turn",
         smallBill(Paise{0}, {{Paise{90}, {2, 0, 2, 7}}, {Paise{500}, {0, 1, 2}}}),
         0,
         590,
         {99, 196, 295}},
        {"offer on fully discounted lines",
         smallBill(Paise{600}, {{Paise{50}, {0, 1}}}),
         600,
         0,
         {100, 200, 300}},
        // Capped at a sum that is below zero the discount would be negative
        // while no line could take it.
        {"bill below zero", negativeBill, 0, 0, {0}},
        {"a returned line stays whole", overBill, 600, 0, {600, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the shop code is given, so the party is blank and every bill here is intra.
        const DiscountedBill out = computeBillWithDiscounts(c.sale, {.shopStateCode = "27"});
        EXPECT_EQ(out.billDiscount, Paise{c.billDiscount});
        EXPECT_EQ(out.offerDiscount, Paise{c.offerDiscount});
        // ASSERT so the per-line loop never indexes past either vector.
        ASSERT_EQ(out.lineDiscounts.size(), c.lineDiscounts.size());
        for (std::size_t i = 0; i < c.lineDiscounts.size(); ++i) {
            EXPECT_EQ(out.lineDiscounts[i], Paise{c.lineDiscounts[i]}) << "line " << i;
            // The tax computation must take each share whole.
            EXPECT_EQ(out.bill.lines[i].discount, out.lineDiscounts[i]) << "line " << i;
        }
        // computeBill adds no discount of its own: the bill's discount is exactly the bill and
        // offer shares.
        EXPECT_EQ(out.bill.discount, out.billDiscount + out.offerDiscount);
    }
}

// Lines of 2 × 11800, 1 × 10500 and half of 5000 sum to 36600; every rate includes GST.
TEST(BillDiscounts, InclusiveInterStateBillWithDiscountAndOffer) {
    SaleBill sale{.inclusive = true, .discount = Paise{5000}, .offers = {{Paise{1975}, {0, 2}}}};
    sale.lines = {
        {.rate = Paise{11800}, .qty = MilliQty{2000}, .gstRate = BasisPoints{1800}},
        {.rate = Paise{10500}, .qty = MilliQty{1000}, .gstRate = BasisPoints{500}},
        {.rate = Paise{5000}, .qty = MilliQty{500}, .gstRate = BasisPoints{1200}},
    };
    // Party "29" against shop "27", so the bill is inter-state and all GST lands in IGST.
    const DiscountedBill out =
        computeBillWithDiscounts(sale, {.shopStateCode = "27", .partyStateCode = "29"});

    // 5000 over 23600/10500/2500 is 3224.04/1434.43/341.53; the offer's 1975
    // over the 20376 and 2158 left is 1785.86/189.14.
    EXPECT_EQ(out.lineDiscounts, (std::vector<Paise>{Paise{5010}, Paise{1434}, Paise{531}}));
    EXPECT_EQ(out.billDiscount, Paise{5000});
    EXPECT_EQ(out.offerDiscount, Paise{1975});

    const BillResult& bill = out.bill;
    EXPECT_EQ(bill.kind, kInter);
    // 18590 / 1.18 = 15754.24, 9066 / 1.05 = 8634.29, 1969 / 1.12 = 1758.04.
    EXPECT_EQ(bill.lines[0].taxable, Paise{15754});
    // For an inclusive line the IGST is the discounted price less the taxable: 18590 - 15754 =
    // 2836.
    EXPECT_EQ(bill.lines[0].igst, Paise{2836});
    EXPECT_EQ(bill.gross, Paise{36600});
    EXPECT_EQ(bill.discount, Paise{6975});
    EXPECT_EQ(bill.taxable, Paise{26146});
    EXPECT_EQ(bill.cgst + bill.sgst, Paise{0});
    EXPECT_EQ(bill.igst, Paise{3479});
    // 18590 + 9066 + 1969; 25 paise is under half a rupee, so it rounds down to 29600 with a
    // round-off of -25.
    EXPECT_EQ(bill.exactTotal, Paise{29625});
    EXPECT_EQ(bill.roundOff, Paise{-25});
    EXPECT_EQ(bill.total, Paise{29600});
    const std::vector<RateRow> byRate = {
        {BasisPoints{500}, Paise{8634}, Paise{0}, Paise{0}, Paise{432}, Paise{0}},
        {BasisPoints{1200}, Paise{1758}, Paise{0}, Paise{0}, Paise{211}, Paise{0}},
        {BasisPoints{1800}, Paise{15754}, Paise{0}, Paise{0}, Paise{2836}, Paise{0}},
    };
    EXPECT_EQ(bill.byRate, byRate);
}

}  // namespace
}  // namespace app::tax
