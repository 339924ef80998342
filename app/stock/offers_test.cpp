/*
 * Tests offer logic at two levels. Table-driven checks run evaluateOffers and freeGoods on
 * hand-built Offer and OfferLine values. Fixture tests save, list, delete, undo and restore offers
 * through a company book. The fixture makes a staff user, two items and a category, and its
 * helpers save, refusal and list wrap each call in a transaction or session. Refused calls are
 * followed by row counts that show nothing was written, and the last tests post a sale with the
 * computed free quantity and turn the offers switch on.
 */
#include "app/stock/offers.h"

#include <gtest/gtest.h>

#include "app/company/settings.h"
#include "app/core/errors.h"
#include "app/posting/voucher_posting.h"
#include "app/users/users.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::stock {
namespace {

// Ids used only by the pure tests; no rows exist for them, as evaluateOffers never reads the
// database.
constexpr std::int64_t kSugar = 1, kTea = 2, kSoap = 3;
constexpr std::int64_t kMasala = 10, kSoaps = 11;

// Counts are whole units and rupees, scaled to milli-units and paise: line(kSugar, kMasala, 1,
// 200) holds 1000 milli-units and 20000 paise. Category 0 is a set id that no offer here names.
OfferLine line(std::int64_t item, std::int64_t category, std::int64_t units, std::int64_t rupees) {
    return {item, category, MilliQty{units * 1000}, Paise{rupees * 100}};
}

// A bare offer: whole bill, no coupon, no dates, no minimum, switched on, named after its id.
Offer offer(std::int64_t id, OfferKind kind, std::int64_t value) {
    Offer o;
    o.id = id;
    o.name = "Offer " + std::to_string(id);
    o.kind = kind;
    o.value = value;
    return o;
}
// Takes the offer by value and returns the changed copy, so one base offer can feed several cases.
Offer onItem(Offer o, std::int64_t item) {
    o.itemId = item;
    return o;
}
Offer onCategory(Offer o, std::int64_t category) {
    o.categoryId = category;
    return o;
}

// What the bill reads off a result: offer, discount in paise, free item and
// free milli-units.
struct Got {
    std::int64_t offerId, discount;
    std::optional<std::int64_t> freeItem;
    std::int64_t freeQty;
    bool operator==(const Got&) const = default;
};
// Lets gtest print a mismatch; an absent free item prints as 0.
std::ostream& operator<<(std::ostream& os, const Got& g) {
    return os << "{" << g.offerId << ", " << g.discount << ", " << g.freeItem.value_or(0) << ", " << g.freeQty
              << "}";
}

TEST(EvaluateOffers, Cases) {
    // All date checks in the cases run against this day.
    const std::string today = "2026-12-14";
    // Buy 2 get 1: minQty 2000 with value 1000 gives 1000 milli-units per full 2000 bought.
    // Several offers share id 1 because each case runs alone; only the date and stacking cases
    // need ids apart.
    Offer buy2get1 = onItem(offer(1, OfferKind::FreeItem, 1000), kSugar);
    buy2get1.minQty = MilliQty{2000};
    Offer onBigBills = onItem(offer(1, OfferKind::Flat, 2000), kTea);
    onBigBills.minBill = Paise{50000};
    Offer coupon = offer(1, OfferKind::Percent, 1000);
    coupon.couponCode = "DIWALI";
    Offer ended = offer(1, OfferKind::Flat, 1000);
    ended.endsOn = "2026-12-13";
    Offer later = offer(2, OfferKind::Flat, 1000);
    later.startsOn = "2026-12-15";
    Offer off = offer(3, OfferKind::Flat, 1000);
    off.isActive = false;
    Offer lastDay = offer(4, OfferKind::Flat, 1000);
    lastDay.startsOn = "2026-12-01";
    lastDay.endsOn = today;
    Offer soapFree = onItem(offer(1, OfferKind::FreeItem, 500), kSugar);
    soapFree.freeItemId = kSoap;

    struct Case {
        const char* name;
        std::vector<OfferLine> lines;
        std::vector<Offer> offers;
        std::string coupon;
        std::vector<Got> want;
    };
    // First case worked: the Masala lines come to 20000 + 30000 = 50000 paise and 10% of that is
    // 5000; the soap line is in another category and adds nothing. The minimum bill cases differ
    // by one rupee: 55000 paise passes 50000, 49900 does not.
    const Case cases[] = {
        {"10% on a category counts only its lines",
         {line(kSugar, kMasala, 1, 200), line(kTea, kMasala, 1, 300), line(kSoap, kSoaps, 1, 500)},
         {onCategory(offer(1, OfferKind::Percent, 1000), kMasala)},
         "",
         {{1, 5000, std::nullopt, 0}}},
        {"flat is capped at what the lines come to",
         {line(kSugar, 0, 2, 60), line(kTea, 0, 1, 900)},
         {onItem(offer(1, OfferKind::Flat, 10000), kSugar)},
         "",
         {{1, 6000, std::nullopt, 0}}},
        {"percent rounds half away", {line(kSugar, 0, 1, 1)}, {offer(1, OfferKind::Percent, 1250)}, "", {{1, 13, {}, 0}}},
        {"buy 2 get 1 on 5 units gives 2", {line(kSugar, 0, 5, 200)}, {buy2get1}, "", {{1, 0, kSugar, 2000}}},
        {"buy 2 get 1 on 1 unit gives nothing", {line(kSugar, 0, 1, 40)}, {buy2get1}, "", {}},
        {"free item named apart from the offer's", {line(kSugar, 0, 1, 40)}, {soapFree}, "", {{1, 0, kSoap, 500}}},
        {"minimum bill is the whole bill's",
         {line(kTea, 0, 1, 100), line(kSoap, 0, 1, 450)},
         {onBigBills},
         "",
         {{1, 2000, std::nullopt, 0}}},
        {"below the minimum bill", {line(kTea, 0, 1, 100), line(kSoap, 0, 1, 399)}, {onBigBills}, "", {}},
        {"no line covered", {line(kTea, 0, 1, 100)}, {onItem(offer(1, OfferKind::Flat, 100), kSugar)}, "", {}},
        {"coupon in any case, trimmed", {line(kTea, 0, 1, 100)}, {coupon}, "  diWali ", {{1, 1000, {}, 0}}},
        {"coupon not typed", {line(kTea, 0, 1, 100)}, {coupon}, "", {}},
        {"coupon mistyped", {line(kTea, 0, 1, 100)}, {coupon}, "DIWAL", {}},
        {"no coupon needed even when one is typed",
         {line(kTea, 0, 1, 100)},
         {offer(1, OfferKind::Flat, 500)},
         "DIWALI",
         {{1, 500, {}, 0}}},
        {"off, ended or not begun; the last day still counts",
         {line(kTea, 0, 1, 100)},
         {ended, later, off, lastDay},
         "",
         {{4, 1000, {}, 0}}},
        {"two offers on one item stack, in order",
         {line(kSugar, 0, 2, 100), line(kTea, 0, 1, 100)},
         {onItem(offer(7, OfferKind::Flat, 500), kSugar), onItem(offer(3, OfferKind::Percent, 1000), kSugar)},
         "",
         {{7, 500, {}, 0}, {3, 1000, {}, 0}}},
    };
    // Each result is reduced to Got, so the cases compare only what the bill reads, in result
    // order.
    for (const auto& c : cases) {
        std::vector<Got> got;
        for (const auto& r : evaluateOffers(c.lines, c.offers, today, c.coupon))
            got.push_back({r.offerId, r.discount.count(), r.freeItemId, r.freeQty.count()});
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(EvaluateOffers, CoveredLinesAndFreeGoodsPerItem) {
    const std::vector<OfferLine> lines{line(kSugar, kMasala, 4, 200), line(kTea, kMasala, 1, 300),
                                       line(kSoap, kSoaps, 1, 50)};
    Offer b2g1 = onItem(offer(1, OfferKind::FreeItem, 1000), kSugar);
    b2g1.minQty = MilliQty{2000};
    Offer soapWithMasala = onCategory(offer(2, OfferKind::FreeItem, 1000), kMasala);
    soapWithMasala.freeItemId = kSugar;
    const auto results =
        evaluateOffers(lines, {b2g1, soapWithMasala, onCategory(offer(3, OfferKind::Flat, 100), kMasala)},
                       "2026-12-14", "");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[2].lines, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(freeGoods(results), (std::map<std::int64_t, MilliQty>{{kSugar, MilliQty{3000}}}));
}

class OffersTest : public ::testing::Test {
protected:
    // The refusal cases rely on staff being refused both stock.edit and settings.manage. Sugar
    // carries the kg unit so freeUnit can be checked, and its opening stock of 20000 milli-units
    // is the base of the stock test.
    void SetUp() override {
        book.create();
        book.tx([&](db::Tx& tx) {
            staff = users::createUser(tx, owner, "Meena", users::Role::Staff, "5555", users::DetailedView::No,
                                      book.clock);
            sugar = tarlo::test::addItem(tx, {.name = "Sugar", .unitCode = "kg", .openingStock = 20000});
            soap = tarlo::test::addItem(tx, {.name = "Soap", .openingStock = 10000});
            masala = tx.execute("INSERT INTO item_categories (name) VALUES ('Masala')").lastInsertId;
        });
    }

    OfferFields fields(const std::string& name) {
        // Every offer saved through this starts on the fixed test day as 5% off the whole bill.
        OfferFields f = newOfferFields("2026-12-14");
        f.name = name;
        return f;
    }
    std::int64_t save(const OfferFields& f, std::optional<std::int64_t> id = std::nullopt, std::int64_t user = 1) {
        return book.tx([&](db::Tx& tx) { return saveOffer(tx, f, id, user, book.clock); });
    }
    // Gives the refused error's key, or "" when the work goes through.
    std::string refusal(const std::function<void(db::Tx&)>& work) {
        try {
            book.tx(work);
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    }
    std::vector<Offer> list() {
        return book.session([](db::Session& s) { return listOffers(s); });
    }

    tarlo::test::CompanyBook book;
    // owner is user id 1, the user the permitted calls in these tests run as.
    std::int64_t owner = 1, staff = 0, sugar = 0, soap = 0, masala = 0;
};

TEST_F(OffersTest, SaveKeepsOnlyWhatTheScopeAndKindUse) {
    OfferFields f = fields("  Buy 2 get 1 ");
    f.kind = OfferKind::FreeItem;
    f.value = 1000;
    f.scope = OfferScope::Item;
    f.itemId = sugar;
    f.categoryId = masala;  // picked before the scope changed: not stored
    f.minQty = MilliQty{2000};
    f.couponCode = " sug ar1 ";
    // The saved name is trimmed and the code normalised, as the reads below show.
    const auto id = save(f);

    const auto offers = list();
    ASSERT_EQ(offers.size(), 1u);
    const Offer& o = offers[0];
    EXPECT_EQ(o.name, "Buy 2 get 1");
    EXPECT_EQ(o.itemId, sugar);
    EXPECT_EQ(o.categoryId, std::nullopt);
    EXPECT_EQ(o.freeItemId, sugar);  // the offer's own item
    EXPECT_EQ(o.itemName, "Sugar");
    EXPECT_EQ(o.freeUnit, "kg");
    EXPECT_EQ(o.couponCode, "SUGAR1");
    EXPECT_EQ(o.startsOn, "2026-12-14");
    EXPECT_EQ(o.endsOn, "");
    EXPECT_EQ(offerFields(o).scope, OfferScope::Item);
    // offerFields shows an empty free item when it equals the offer's own item.
    EXPECT_EQ(offerFields(o).freeItemId, std::nullopt);

    // A percent offer on a category keeps no item and no free item.
    f.kind = OfferKind::Percent;
    // 10000 basis points is exactly the cap, so this edit is accepted; the soap free item is
    // dropped because the kind is no longer FreeItem, and the item because the scope is now a
    // category.
    f.value = 10000;
    f.scope = OfferScope::Category;
    f.freeItemId = soap;
    save(f, id);
    const auto row = book.select("SELECT item_id, category_id, free_item_id FROM offers WHERE id = ?", {id})[0];
    EXPECT_TRUE(row["item_id"].isNull());
    EXPECT_EQ(row["category_id"].toInt(), masala);
    EXPECT_TRUE(row["free_item_id"].isNull());
    // One log entry for the create and one for the edit.
    EXPECT_EQ(book.count("SELECT count(*) FROM activity_log WHERE action LIKE 'offer.%' AND entity_id = ?", {id}), 2);
}

TEST_F(OffersTest, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        std::function<void(OfferFields&)> change;
        std::int64_t user;
        std::string key;
    };
    // Each case changes one field of a valid 5% bill-wide offer.
    const Case cases[] = {
        {"blank name", [](OfferFields& f) { f.name = "   "; }, owner, "offerNameNeeded"},
        {"one item, none picked", [](OfferFields& f) { f.scope = OfferScope::Item; }, owner, "offerItemNeeded"},
        {"a category, none picked", [](OfferFields& f) { f.scope = OfferScope::Category; }, owner,
         "offerCategoryNeeded"},
        {"free item on the whole bill, none picked", [](OfferFields& f) { f.kind = OfferKind::FreeItem; }, owner,
         "offerFreeItemNeeded"},
        {"150% off", [](OfferFields& f) { f.value = 15000; }, owner, "offerPercentTooHigh"},
        {"100.01% off", [](OfferFields& f) { f.value = 10001; }, owner, "offerPercentTooHigh"},
        {"a date that is none", [](OfferFields& f) { f.endsOn = "2026-02-30"; }, owner, "dateNotReal"},
        {"staff", [](OfferFields&) {}, staff, "notAllowed"},
    };
    for (const auto& c : cases) {
        OfferFields f = fields("Diwali");
        c.change(f);
        EXPECT_EQ(refusal([&](db::Tx& tx) { saveOffer(tx, f, std::nullopt, c.user, book.clock); }), c.key) << c.name;
    }
    // No refused case left a row behind.
    EXPECT_EQ(book.count("SELECT count(*) FROM offers"), 0);

    // The whole amount off is still an offer.
    OfferFields all = fields("Free today");
    all.value = 10000;
    // 10000 basis points, equal to kMaxOfferPercent, is accepted.
    EXPECT_GT(save(all), 0);
}

TEST_F(OffersTest, ListsSwitchedOnFirstThenLatestEndThenNewest) {
    const auto make = [&](const char* name, const char* endsOn, bool on) {
        OfferFields f = fields(name);
        f.endsOn = endsOn;
        f.isActive = on;
        return save(f);
    };
    // Ids rise in creation order, so among the open-ended offers Open 2 sorts before Open 1.
    const auto open1 = make("Open 1", "", true);
    const auto june = make("June", "2027-06-30", true);
    const auto off = make("Off", "2027-12-31", false);
    const auto jan = make("January", "2027-01-31", true);
    const auto open2 = make("Open 2", "", true);
    const auto gone = make("Gone", "2027-12-31", true);
    book.tx([&](db::Tx& tx) { deleteOffer(tx, gone, owner, book.clock); });
    std::vector<std::int64_t> ids;
    for (const auto& o : list()) ids.push_back(o.id);
    // June and January lead by end date, the open-ended ones follow, the switched-off one is last
    // despite the latest end, and the deleted one does not appear.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{june, jan, open2, open1, off}));

    book.tx([&](db::Tx& tx) { setOfferActive(tx, off, true, owner, book.clock); });
    // Once on, Off's end of 2027-12-31 is the latest, so it leads.
    EXPECT_EQ(list()[0].id, off);
}

// Two live offers cannot share a code. The one deleted gives its code up, and
// taking it back after another offer took the code is refused in words.
TEST_F(OffersTest, CouponClashOnSaveAndOnUndoOfDelete) {
    OfferFields f = fields("Regulars");
    f.couponCode = "REG10";
    const auto first = save(f);
    OfferFields other = fields("Other");
    other.couponCode = " reg10";
    // " reg10" normalises to REG10, which Regulars holds.
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveOffer(tx, other, std::nullopt, owner, book.clock); }), "couponTaken");
    const auto second = save(fields("Other"));
    // An edit is checked against the other offers too, not only a new save.
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveOffer(tx, other, second, owner, book.clock); }), "couponTaken");
    save(f, first);  // its own code is no clash

    book.tx([&](db::Tx& tx) { deleteOffer(tx, first, owner, book.clock); });
    save(other, second);
    // Regulars gave up REG10 on delete and Other took it, so the undo is refused.
    EXPECT_EQ(refusal([&](db::Tx& tx) { undeleteOffer(tx, first, owner, book.clock); }), "couponTaken");
    // Only Other stays live, which shows the refused undo left Regulars deleted.
    EXPECT_EQ(book.count("SELECT count(*) FROM offers WHERE deleted_at IS NULL"), 1);

    // Once the other lets the code go, the undo works.
    other.couponCode = "";
    save(other, second);
    book.tx([&](db::Tx& tx) { undeleteOffer(tx, first, owner, book.clock); });
    EXPECT_EQ(list().size(), 2u);
}

TEST_F(OffersTest, UndoOfAChangePutsTheRowBack) {
    OfferFields f = fields("Diwali");
    f.couponCode = "DIWALI";
    const auto id = save(f);
    const auto before = book.select("SELECT * FROM offers WHERE id = ?", {id});
    const auto snapshot = book.session([&](db::Session& s) { return snapshotOffer(s, id); });
    // The hour apart makes updated_at differ, so the final equality shows the timestamps are put
    // back too.
    book.clock.advance(std::chrono::hours{1});
    f.name = "Holi";
    f.couponCode = "HOLI";
    f.value = 2000;
    save(f, id);
    // Meanwhile another offer takes the old code: the undo says so.
    OfferFields other = fields("Other");
    other.couponCode = "DIWALI";
    const auto otherId = save(other);
    EXPECT_EQ(refusal([&](db::Tx& tx) { restoreOffer(tx, id, snapshot, owner, book.clock); }), "couponTaken");
    book.tx([&](db::Tx& tx) { deleteOffer(tx, otherId, owner, book.clock); });
    book.tx([&](db::Tx& tx) { restoreOffer(tx, id, snapshot, owner, book.clock); });
    // The whole row is compared, timestamps included.
    EXPECT_EQ(book.select("SELECT * FROM offers WHERE id = ?", {id}), before);
}

// The bill puts the free goods on the line; posting moves them out of stock
// with what was sold.
TEST_F(OffersTest, FreeGoodsLeaveStock) {
    OfferFields f = fields("Buy 2 get 1");
    f.kind = OfferKind::FreeItem;
    f.value = 1000;
    f.scope = OfferScope::Item;
    f.itemId = sugar;
    f.minQty = MilliQty{2000};
    save(f);
    const auto offers = list();
    // 5 units of Sugar against buy 2 get 1 earn 2000 milli-units free.
    const auto results = evaluateOffers({{sugar, std::nullopt, MilliQty{5000}, Paise{20000}}}, offers, "2026-12-14", "");
    const auto free = freeGoods(results);
    ASSERT_EQ(free.count(sugar), 1u);

    posting::TradeInput sale;
    sale.type = posting::VoucherType::Sale;
    sale.date = "2026-12-14";
    posting::LineInput l;
    l.itemId = sugar;
    l.qty = MilliQty{5000};
    // The free quantity rides on the line beside the sold quantity, with the rate charged only on
    // the sold one.
    l.freeQty = free.at(sugar);
    l.rate = Paise{4000};
    sale.lines = {l};
    sale.payments = {{.mode = posting::PaymentMode::Cash, .amount = Paise{20000}}};
    book.tx([&](db::Tx& tx) { return posting::createVoucher(tx, sale, {.userId = owner}, book.clock); });
    // Selling 5000 and giving 2000 leaves 13000 of the opening 20000 milli-units.
    EXPECT_EQ(book.count(R"(
        SELECT i.opening_stock + coalesce(sum(m.qty), 0)
        FROM items i
        LEFT JOIN stock_movements m ON m.item_id = i.id
        WHERE i.id = ?)",
                         {sugar}),
              20000 - 5000 - 2000);
}

TEST_F(OffersTest, OnlyASettingsManagerTurnsOffersOn) {
    // The switch is set off first, so its being on at the end comes from the owner's call after
    // the staff refusal.
    book.session([&](db::Session& s) { company::setSwitch(s, "offers", false, book.clock); });
    EXPECT_EQ(refusal([&](db::Tx& tx) { switchOffersOn(tx, staff, book.clock); }), "notAllowed");
    book.tx([&](db::Tx& tx) { switchOffersOn(tx, owner, book.clock); });
    EXPECT_TRUE(book.session([](db::Session& s) { return company::readSwitches(s); }).at("offers"));
}

}  // namespace
}  // namespace app::stock
