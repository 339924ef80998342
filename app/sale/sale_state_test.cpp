/*
 * Checks that drafts round-trip through JSON text, that damaged drafts lose only the damaged
 * fields, what counts as an empty state, and that every enum code reads back while unknown codes
 * are refused.
 */
#include "app/sale/sale_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace app::sale {
namespace {

using nlohmann::json;

// Sets every field to a non-default value and adds a second, default line, so a field dropped in
// either direction shows up as a mismatch.
SaleState fullState() {
    SaleState s;
    s.type = DocType::CreditNote;
    s.date = "2026-12-14";
    s.partyId = 7;
    s.partyName = "Ramesh";
    s.walkInName = "ignored";
    SaleLine l;
    l.key = "lk1";
    l.itemId = 3;
    l.name = "Sugar";
    l.nameLocal = "चीनी";
    l.unit = "kg";
    l.unitDecimals = 3;
    l.hsn = "1701";
    l.qty = MilliQty{1250};
    l.rate = Paise{4500};
    l.baseRate = Paise{4400};
    l.gstRate = BasisPoints{500};
    l.cessRate = BasisPoints{100};
    l.costRate = Paise{4000};
    l.batchId = 9;
    l.batchNo = "B1";
    l.expiry = "2027-01-01";
    l.serials = {"S1", "S2"};
    l.maxQty = MilliQty{2000};
    l.returnOfLine = 44;
    l.storedDiscount = Paise{120};
    l.storedQty = MilliQty{2000};
    s.lines = {l, SaleLine{}};
    s.discountKind = DiscountKind::Percent;
    s.discountValue = 250;
    s.coupon = "DIWALI";
    s.pay = Pay::Split;
    s.split = {Paise{100}, Paise{200}, Paise{300}};
    s.cheque = {"000123", "SBI", "2026-12-20"};
    s.tendered = Paise{50000};
    s.extras.custom = {{"1", "x"}, {"2", "y"}};
    s.extras.commissionName = "Raju mistri";
    s.extras.commissionAmount = Paise{5000};
    s.extras.deliveryAddress = "Shop 4";
    s.extras.deliveryVehicle = "MH12";
    s.extras.note = "thanks";
    s.sourceId = 11;
    s.editingId = 12;
    return s;
}

TEST(SaleState, SurvivesTheTripThroughDraftText) {
    const SaleState s = fullState();
    // Going through dump and parse tests the text form, where nlohmann reads non-negative integers
    // back as unsigned, exercising intOf's unsigned branch.
    EXPECT_EQ(stateFromJson(json::parse(stateToJson(s).dump())), s);
    EXPECT_EQ(stateFromJson(stateToJson(SaleState{})), SaleState{});

    // Aggregate order: mode, originNumber, originType, editDate, repeatOf, editVersion,
    // priceInclusive, roundOff.
    ModeInfo m{Mode::Return, "S/12", "sale", "2026-12-01", 4, 3, true, false};
    EXPECT_EQ(modeFromJson(json::parse(modeToJson(m).dump())), m);
    EXPECT_EQ(modeFromJson(modeToJson(ModeInfo{})), ModeInfo{});
}

TEST(SaleState, DamagedDraftsLoseOnlyTheDamagedFields) {
    // Payloads that are not objects, and an empty object, must give exactly the defaults.
    for (const char* text : {"null", "[]", "\"sale\"", "42", "{}"}) {
        EXPECT_EQ(stateFromJson(json::parse(text)), SaleState{}) << text;
        EXPECT_EQ(modeFromJson(json::parse(text)), ModeInfo{}) << text;
    }

    // Each field here is damaged in a different way: wrong kind, unknown code, out of range, or a
    // non-object where an object is expected.
    const SaleState s = stateFromJson(json::parse(R"({
        "type": "purchase", "date": 20261214, "partyId": "7", "walkInName": "Asha",
        "lines": [{"qty": "2", "rate": 1.5, "itemId": -1, "serials": ["A", 3, null],
                   "unitDecimals": 9, "maxQty": 18446744073709551615}, 5, null],
        "discountKind": "weird", "discountValue": 9000000000000000001,
        "pay": "barter", "split": [1, 2], "cheque": {"number": 12},
        "tendered": "500", "extras": {"custom": {"1": "ok", "2": 5}, "note": ["x"]},
        "sourceId": true, "editingId": 18446744073709551615})"));
    EXPECT_EQ(s.type, DocType::Sale);
    EXPECT_EQ(s.date, "");
    EXPECT_FALSE(s.partyId);
    EXPECT_EQ(s.walkInName, "Asha");
    // The 5 and null entries are skipped, not turned into blank lines.
    ASSERT_EQ(s.lines.size(), 1U);
    EXPECT_EQ(s.lines[0].qty, MilliQty{0});
    EXPECT_EQ(s.lines[0].rate, Paise{0});
    // Ids keep negative values; only the kind and range are checked.
    EXPECT_EQ(s.lines[0].itemId, -1);
    EXPECT_EQ(s.lines[0].serials, std::vector<std::string>{"A"});
    // 9 exceeds the limit of three decimals, so the fallback 0 is used.
    EXPECT_EQ(s.lines[0].unitDecimals, 0);
    EXPECT_FALSE(s.lines[0].maxQty);
    EXPECT_EQ(s.discountKind, DiscountKind::Amount);
    EXPECT_EQ(s.discountValue, 0);
    EXPECT_EQ(s.pay, Pay::Cash);
    // split was an array, so every part reads as zero.
    EXPECT_EQ(s.split, SplitAmounts{});
    EXPECT_EQ(s.cheque.number, "");
    EXPECT_FALSE(s.tendered);
    EXPECT_EQ(s.extras.custom, (std::map<std::string, std::string>{{"1", "ok"}}));
    EXPECT_EQ(s.extras.note, "");
    EXPECT_FALSE(s.sourceId);
    EXPECT_FALSE(s.editingId);

    // 2.5 is not an integer and 1 is not a boolean, so both stay none, while the valid fields
    // beside them survive.
    const ModeInfo m = modeFromJson(json::parse(R"({"mode": "delete", "repeatOf": 2.5,
        "priceInclusive": 1, "roundOff": false, "originNumber": "S/3"})"));
    EXPECT_EQ(m.mode, Mode::New);
    EXPECT_FALSE(m.repeatOf);
    EXPECT_FALSE(m.priceInclusive);
    EXPECT_EQ(m.roundOff, false);
    EXPECT_EQ(m.originNumber, "S/3");
}

TEST(SaleState, EmptyMeansNothingWorthKeeping) {
    SaleState s;
    EXPECT_TRUE(isEmpty(s));
    s.walkInName = "  ";
    s.discountValue = 500;  // a discount alone is not a bill
    EXPECT_TRUE(isEmpty(s));
    s.walkInName = " Asha ";
    EXPECT_FALSE(isEmpty(s));
    s.walkInName.clear();
    s.partyId = 1;
    EXPECT_FALSE(isEmpty(s));
    s.partyId.reset();
    s.lines.emplace_back();
    EXPECT_FALSE(isEmpty(s));
}

TEST(SaleState, CodesReadBackAndUnknownCodesAreRefused) {
    for (auto t : {DocType::Sale, DocType::Quotation, DocType::Proforma, DocType::SalesOrder,
                   DocType::DeliveryChallan, DocType::CreditNote})
        EXPECT_EQ(docTypeFromCode(docTypeCode(t)), t);
    for (auto p : {Pay::Cash, Pay::Upi, Pay::Credit, Pay::Split, Pay::Cheque})
        EXPECT_EQ(payFromCode(payCode(p)), p);
    for (auto m : {Mode::New, Mode::Edit, Mode::Return, Mode::Convert, Mode::Repeat})
        EXPECT_EQ(modeFromCode(modeCode(m)), m);
    EXPECT_EQ(docTypeCode(DocType::SalesOrder), "sales_order");
    EXPECT_FALSE(docTypeFromCode("purchase"));
    // "card" is a split part, not a payment code.
    EXPECT_FALSE(payFromCode("card"));
}

}  // namespace
}  // namespace app::sale
