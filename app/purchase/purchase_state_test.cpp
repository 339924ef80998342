/*
 * Exercises the purchase state helpers on small hand-built states. The tests cover save-problem
 * order, clamping of the paid amount, repeat scans with and without a batch, the one-rupee match
 * window, and the JSON draft round trip including junk input. Each test starts from newState, so
 * untouched fields keep a fresh bill's defaults.
 */
#include "app/purchase/purchase_state.h"

#include <gtest/gtest.h>

namespace app::purchase {
namespace {

// qty is in milli-units and rate in paise, so lineOf(1, 1000, 100) is one unit at one rupee.
Line lineOf(std::optional<std::int64_t> item, std::int64_t qty, std::int64_t rate) {
    Line l;
    l.itemId = item;
    l.name = "Rice";
    l.qty = MilliQty{qty};
    l.rate = Paise{rate};
    return l;
}

TEST(PurchaseState, SaveProblemsComeInTheirOrderAndOnlyTheFirst) {
    struct Case {
        const char* name;
        State state;
        std::optional<std::string_view> problem;
    };
    State ok = newState(Kind::Purchase, "2026-12-14");
    ok.partyId = 7;
    ok.lines = {lineOf(1, 1000, 100)};
    // Copies the savable state and applies one change, so each case differs from a bill that
    // passes by a known amount.
    const auto with = [&](auto change) {
        State s = ok;
        change(s);
        return s;
    };
    // Several cases carry two faults to show that only the earlier one in saveProblem's order is
    // reported. For example, no supplier plus a zero quantity gives pickSupplier.
    const Case cases[] = {
        {"nothing at all", newState(Kind::Purchase, "2026-12-14"), "pickSupplier"},
        {"lines but no supplier", with([](State& s) { s.partyId.reset(); s.lines[0].qty = MilliQty{0}; }),
         "pickSupplier"},
        {"no lines", with([](State& s) { s.lines.clear(); }), "addItem"},
        {"a line without item before a zero quantity",
         with([](State& s) { s.lines.push_back(lineOf(2, 0, 0)); s.lines.push_back(lineOf(std::nullopt, 1000, 5)); }),
         "pickItemForLine"},
        {"zero quantity before zero rate",
         with([](State& s) { s.lines.push_back(lineOf(2, 1000, 0)); s.lines.push_back(lineOf(3, -1000, 5)); }),
         "lineNoQuantity"},
        {"zero rate", with([](State& s) { s.lines[0].rate = Paise{0}; }), "lineNoRate"},
        {"fine", ok, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(saveProblem(c.state), c.problem) << c.name;
}

TEST(PurchaseState, PaidNowFollowsTheModeAndStaysWithinTheTotal) {
    State s = newState(Kind::Purchase, "2026-12-14");
    const Paise total{100000};
    s.paid = Paise{60000};
    // newState leaves pay at Credit, so this first check is udhaar with an amount typed.
    EXPECT_EQ(paidNow(s, total), Paise{0}) << "udhaar pays nothing whatever was typed";
    s.pay = Pay::Cash;
    EXPECT_EQ(paidNow(s, total), Paise{60000});
    // Overpaying is clamped to the total, and a negative amount is clamped to zero.
    s.paid = Paise{150000};
    EXPECT_EQ(paidNow(s, total), total);
    s.paid = Paise{-5};
    EXPECT_EQ(paidNow(s, total), Paise{0});
    s.paid.reset();
    EXPECT_EQ(paidNow(s, total), total) << "nothing typed is the whole bill";
}

TEST(PurchaseState, ScanningAgainAddsAUnitOnlyToALineWithoutBatch) {
    State s = newState(Kind::Purchase, "2026-12-14");
    const PickedItem rice{.itemId = 5, .name = "Rice", .unit = "kg", .purchaseRate = Paise{4250}};
    EXPECT_EQ(addItem(s, rice, "a"), 0u);
    EXPECT_EQ(addItem(s, rice, "b"), 0u);
    ASSERT_EQ(s.lines.size(), 1u);
    EXPECT_EQ(s.lines[0].qty, MilliQty{2000});
    EXPECT_EQ(s.lines[0].rate, Paise{4250});

    s.lines[0].batchNo = "B1";
    EXPECT_EQ(addItem(s, rice, "c"), 1u) << "a line with a batch is a delivery of its own";
    EXPECT_EQ(addItem(s, rice, "d"), 1u);
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].qty, MilliQty{2000});
    EXPECT_EQ(s.lines[1].qty, MilliQty{2000});
    EXPECT_EQ(s.lines[1].key, "c");
}

TEST(PurchaseState, MatchesTheBillWithinOneRupee) {
    const Paise printed{100000};
    EXPECT_TRUE(matchesBill(printed, Paise{100080}));
    // Exactly 100 paise either way is inside the window; 101 is outside.
    EXPECT_TRUE(matchesBill(printed, Paise{100100}));
    EXPECT_TRUE(matchesBill(printed, Paise{99900}));
    EXPECT_FALSE(matchesBill(printed, Paise{100101}));
    EXPECT_FALSE(matchesBill(printed, Paise{99899}));
    EXPECT_FALSE(matchesBill(printed, Paise{100150}));
}

TEST(PurchaseState, DraftPayloadReadsBackAndToleratesJunk) {
    State s = newState(Kind::Return, "2026-12-14");
    s.partyId = 3;
    s.partyName = "Gupta Traders";
    s.billNo = " DN-4 ";
    s.pay = Pay::Upi;
    s.paid = Paise{500};
    s.referenceVoucherId = 9;
    s.printedTotal = Paise{12300};
    // A line with no item id covers the null path of orNull and readId, alongside batch, expiry,
    // readAs and a non-zero GST rate.
    Line l = lineOf(std::nullopt, 2500, 4250);
    l.batchNo = "B7";
    l.expiry = "2027-03-01";
    l.readAs = "RICE 25KG";
    l.gstRate = BasisPoints{500};
    s.lines = {l};
    // Exact equality needs every field written and read back, including the untrimmed bill number.
    EXPECT_EQ(stateFromJson(toJson(s)), s);
    // kind 7 falls back to Purchase, and the number 3 in lines is skipped. The line with qty "x"
    // becomes a default Line, and the string paid stays unset.
    EXPECT_EQ(stateFromJson(nlohmann::json::parse(R"({"kind":7,"lines":[3,{"qty":"x"}],"paid":"a"})")),
              [] {
                  State fresh;
                  fresh.lines.push_back(Line{});
                  return fresh;
              }());
}

}  // namespace
}  // namespace app::purchase
