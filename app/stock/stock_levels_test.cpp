/*
 * Checks stock arithmetic, godown folding, batch allocation, expiry, status and bar, margin,
 * serial and batch writes, low-stock order and the stock list view. The fixture creates a fresh
 * company book in SetUp. Its helpers insert items and movements with raw SQL in their own
 * transactions and read back through sessions, so each assertion sees committed data.
 */
#include <gtest/gtest.h>

#include "app/stock/item_page.h"
#include "app/stock/stock_levels.h"
#include "app/stock/stock_list.h"
#include "tests/support/company_book.h"

namespace app::stock {
namespace {

class StockLevelsTest : public ::testing::Test {
protected:
    void SetUp() override { book.create(); }

    // Inserts an item on unit 1 with placeholder timestamps and returns its new id.
    std::int64_t item(const std::string& name, std::int64_t opening = 0, std::int64_t minStock = 0,
                      const std::string& kind = "goods") {
        return book.tx([&](db::Tx& tx) {
            return tx
                .execute(R"(INSERT INTO items (kind, name, unit_id, opening_stock, min_stock, created_at, updated_at)
                            VALUES (?, ?, 1, ?, ?, 'x', 'x'))",
                         {kind, name, opening, minStock})
                .lastInsertId;
        });
    }
    // Inserts a movement on a fixed date, with no godown and no batch unless they are given, and
    // returns its id.
    std::int64_t move(std::int64_t itemId, std::int64_t qty, const std::string& kind,
                      std::optional<std::int64_t> godown = std::nullopt, std::optional<std::int64_t> batch = std::nullopt) {
        return book.tx([&](db::Tx& tx) {
            return tx
                .execute(R"(INSERT INTO stock_movements (item_id, godown_id, batch_id, date, qty, kind)
                            VALUES (?, ?, ?, '2026-12-01', ?, ?))",
                         {itemId, godown, batch, qty, kind})
                .lastInsertId;
        });
    }
    MilliQty stock(std::int64_t itemId) {
        return book.session([&](db::Session& s) { return itemStock(s, itemId); });
    }
    // The default godown is looked up on every call, so a change to `is_default` shows in the next
    // reading.
    GodownStock godowns(std::int64_t itemId) {
        return book.session([&](db::Session& s) { return stockByGodown(s, defaultGodownId(s), itemId)[itemId]; });
    }

    tarlo::test::CompanyBook book;
};

// 5,000 + 10,000 − 3,000 = 12,000; deleting the sale gives 15,000.
TEST_F(StockLevelsTest, StockIsTheOpeningPlusEveryMovementAndFollowsDeletes) {
    const auto rice = item("Rice", 5'000);
    move(rice, 10'000, "purchase");
    const auto sale = move(rice, -3'000, "sale");
    EXPECT_EQ(stock(rice), MilliQty{12'000});
    book.exec("DELETE FROM stock_movements WHERE id = " + std::to_string(sale));
    EXPECT_EQ(stock(rice), MilliQty{15'000});
    // The kept totals agree with the movements after inserts, deletes and an update.
    book.exec("UPDATE stock_movements SET godown_id = 1, qty = 7000 WHERE item_id = " + std::to_string(rice));
    // Only the purchase movement remains, now 7,000, so the stock is 5,000 + 7,000.
    EXPECT_EQ(stock(rice), MilliQty{12'000});
    // The totals table must match the raw movements after the insert, delete and update above.
    EXPECT_EQ(book.count("SELECT sum(qty) FROM stock_totals"), book.count("SELECT sum(qty) FROM stock_movements"));
}

TEST_F(StockLevelsTest, MovementsWithoutAGodownAndTheOpeningStockCountInTheDefaultOne) {
    const auto back = book.tx([](db::Tx& tx) {
        return tx.execute("INSERT INTO godowns (name) VALUES ('Back room')").lastInsertId;
    });
    const auto oil = item("Oil", 20'000);
    move(oil, -2'000, "sale");
    move(oil, -5'000, "transfer_out", 1);
    move(oil, 5'000, "transfer_in", back);
    // Godown 1 holds the opening 20,000 less the godown-less 2,000 sale and the 5,000 sent out,
    // which is 13,000.
    EXPECT_EQ(godowns(oil), (GodownStock{{1, MilliQty{13'000}}, {back, MilliQty{5'000}}}));

    // `(id = back)` sets the flag on exactly one godown and clears it on the rest.
    book.exec("UPDATE godowns SET is_default = (id = " + std::to_string(back) + ")");
    // The opening stock and the godown-less sale now land in the back room (20,000 − 2,000 +
    // 5,000), which leaves godown 1 at −5,000.
    EXPECT_EQ(godowns(oil), (GodownStock{{1, MilliQty{-5'000}}, {back, MilliQty{23'000}}}));
    // A negative figure is still stock, so godown 1 counts as holding some.
    EXPECT_TRUE(book.session([&](db::Session& s) { return godownHoldsStock(s, 1); }));

    // With the default removed, the first live godown takes its place.
    book.exec("UPDATE godowns SET deleted_at = 'x' WHERE id = " + std::to_string(back));
    EXPECT_EQ(book.session([](db::Session& s) { return defaultGodownId(s); }), 1);
}

// The undated batch is treated as latest and is filled first, then the September one takes the
// remaining 5,000.
TEST(BatchesLeft, TheBatchesExpiringFirstWereSoldFirst) {
    const std::vector<BatchReceipt> batches{{1, MilliQty{10'000}, "2025-06-01", "a"},
                                            {2, MilliQty{10'000}, "2025-09-01", "b"},
                                            {3, MilliQty{10'000}, "", "c"}};
    const auto left = batchesLeft(MilliQty{15'000}, batches);
    EXPECT_EQ(left.at(1), MilliQty{0});
    EXPECT_EQ(left.at(2), MilliQty{5'000});
    EXPECT_EQ(left.at(3), MilliQty{10'000});
    // Negative item stock leaves every batch at zero.
    EXPECT_EQ(batchesLeft(MilliQty{-4'000}, batches).at(3), MilliQty{0});
}

TEST(ExpiryState, SoonIsAWeek) {
    struct Case {
        const char* expiry;
        ExpiryState state;
        std::int64_t days;
    };
    // Today is the 14th: the 21st (7 days) is Soon, the 22nd is Ok, the same day is Soon at 0,
    // yesterday is Expired at −1, and an empty date or the 30th of February gives None.
    for (const auto& c : {Case{"2026-12-21", ExpiryState::Soon, 7}, Case{"2026-12-22", ExpiryState::Ok, 8},
                          Case{"2026-12-14", ExpiryState::Soon, 0}, Case{"2026-12-13", ExpiryState::Expired, -1},
                          Case{"", ExpiryState::None, 0}, Case{"2026-02-30", ExpiryState::None, 0}}) {
        const auto e = expiryState(c.expiry, "2026-12-14");
        EXPECT_EQ(e.state, c.state) << c.expiry;
        EXPECT_EQ(e.days, c.days) << c.expiry;
    }
}

TEST(StockStatus, OutLowOkAndTheBar) {
    struct Case {
        std::int64_t stock, min;
        StockStatus status;
        double fill;
    };
    // Each case pairs a status with a bar width. 2,000 of 2,000 is Low at a third of the bar; 1 of
    // 10,000 is Low at the 0.04 floor; zero or negative stock is Out with an empty bar.
    for (const auto& c : {Case{5'000, 0, StockStatus::Ok, 1.0}, Case{2'000, 2'000, StockStatus::Low, 1.0 / 3},
                          Case{0, 2'000, StockStatus::Out, 0}, Case{-1'000, 0, StockStatus::Out, 0},
                          Case{1, 10'000, StockStatus::Low, 0.04}, Case{90'000, 2'000, StockStatus::Ok, 1.0}}) {
        EXPECT_EQ(stockStatus(ItemKind::Goods, MilliQty{c.stock}, MilliQty{c.min}), c.status) << c.stock;
        EXPECT_DOUBLE_EQ(stockFill(MilliQty{c.stock}, MilliQty{c.min}), c.fill) << c.stock;
    }
    // A service stays Ok even at zero with no minimum.
    EXPECT_EQ(stockStatus(ItemKind::Service, MilliQty{0}, MilliQty{0}), StockStatus::Ok);
}

TEST(Margin, ComparesTheSellingRateWithoutGstWithTheBuyingRate) {
    Item i;
    i.saleRate = Paise{11'800};
    i.purchaseRate = Paise{10'000};
    i.gstRate = BasisPoints{1'800};
    i.priceInclusive = true;
    auto m = margin(i);
    ASSERT_TRUE(m);
    // Inclusive ₹118 at 18% strips to ₹100, which equals the buying rate.
    EXPECT_EQ(m->amount, Paise{0});
    EXPECT_EQ(m->percent, BasisPoints{0});
    i.priceInclusive = false;
    m = margin(i);
    // Exclusive, the whole 1,800 paise is margin, and 1,800 ÷ 11,800 rounds to 1,525 basis points.
    EXPECT_EQ(m->amount, Paise{1'800});
    EXPECT_EQ(m->percent, BasisPoints{1'525});
    i.purchaseRate = Paise{0};
    // A zero buying rate gives no margin at all.
    EXPECT_FALSE(margin(i));
}

TEST_F(StockLevelsTest, SerialsAddOnceAndTheUndoTakesOnlyWhatItAdded) {
    const auto phone = item("Phone");
    const auto add = [&](const std::string& text) {
        return book.tx([&](db::Tx& tx) { return addSerials(tx, phone, text, 1); });
    };
    // This stands for a serial that an earlier call put on the shelf.
    const auto byHand = add("999");
    const auto first = add("111, 222\n\n");
    EXPECT_EQ(first.size(), 2u);
    // A number the item already has is not added again.
    EXPECT_EQ(add("222").size(), 0u);
    book.exec("UPDATE item_serials SET status = 'sold' WHERE serial = '222'");
    book.tx([&](db::Tx& tx) { removeAddedSerials(tx, phone, first, 1); });
    // 111 goes; 222 has been sold meanwhile and 999 came from an earlier call.
    const auto left = book.session([&](db::Session& s) { return inStockSerials(s, phone); });
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].serial, "999");
    // The rows left are 999 and the sold 222.
    EXPECT_EQ(book.count("SELECT count(*) FROM item_serials"), 2);
    EXPECT_EQ(byHand.size(), 1u);
}

TEST_F(StockLevelsTest, EnsureBatchesReusesANumberAndChangesExpiryOnlyWhenGiven) {
    const auto milk = item("Milk");
    const auto ids = book.tx([&](db::Tx& tx) {
        // The first entry is made after trimming. The second has no item and the third has a blank
        // number, so neither writes anything.
        return ensureBatches(tx, {{milk, " B1 ", "2026-12-20", Paise{2'500}}, {std::nullopt, "B2", "", Paise{0}},
                                  {milk, "  ", "", Paise{0}}},
                             book.clock);
    });
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_TRUE(ids[0]);
    EXPECT_FALSE(ids[1]);
    EXPECT_FALSE(ids[2]);
    const auto again = book.tx([&](db::Tx& tx) {
        // The first entry gives no expiry, so its rate of 9 is ignored; the second replaces both
        // the expiry and the rate.
        return ensureBatches(tx, {{milk, "B1", "", Paise{9}}, {milk, "B1", "2026-12-28", Paise{2'600}}}, book.clock);
    });
    EXPECT_EQ(again[0], ids[0]);
    EXPECT_EQ(again[1], ids[0]);
    EXPECT_EQ(book.select("SELECT expiry_date FROM item_batches")[0].at(0).toText(), "2026-12-28");
    // The stored rate is the second entry's.
    EXPECT_EQ(book.count("SELECT purchase_rate FROM item_batches"), 2'600);
}

TEST_F(StockLevelsTest, LowStockIsOrderedByTheExactShare) {
    // 2 of 7 (0.29) is shorter than 1 of 3 (0.33); integer division makes both 0.
    const auto third = item("A third", 1'000, 3'000);
    const auto twoSevenths = item("Two sevenths", 2'000, 7'000);
    const auto none = item("None", 0, 1'000);
    item("Plenty", 9'000, 1'000);
    item("No minimum", 0, 0);
    item("A service", 0, 1'000, "service");
    // "None" (0 of 1,000) is first. "Plenty" is above its minimum, "No minimum" has none and the
    // service is excluded, so three rows remain.
    const auto low = book.session([](db::Session& s) { return lowStockItems(s); });
    ASSERT_EQ(low.size(), 3u);
    EXPECT_EQ(low[0].itemId, none);
    EXPECT_EQ(low[1].itemId, twoSevenths);
    EXPECT_EQ(low[2].itemId, third);
    // A limit of 1 keeps only the shortest.
    EXPECT_EQ(book.session([](db::Session& s) { return lowStockItems(s, 1); }).size(), 1u);
}

TEST_F(StockLevelsTest, TheListOrdersOutThenLowThenByNameAndSumsTheWorthOfGoodsAboveZero) {
    const auto ok = item("Apple", 5'000);
    const auto low = item("Banana", 1'000, 2'000);
    const auto out = item("Cherry", 0);
    const auto negative = item("Date", 0);
    move(negative, -2'000, "sale");
    item("Repair", 0, 0, "service");
    book.exec("UPDATE items SET purchase_rate = 1000");
    // Rows are grouped Out, then Low, then Ok, and ordered by name within a group. Cherry and Date
    // are Out, Banana is Low, and Apple and the Ok service follow.
    const auto list = book.session([](db::Session& s) { return listStockRows(s, text::Language::En); });
    const auto view = viewStock(list, std::nullopt, {});
    std::vector<std::int64_t> ids;
    for (const auto i : view.rows) ids.push_back(list.rows[i].id);
    ASSERT_EQ(ids.size(), 5u);
    EXPECT_EQ(ids[0], out);
    EXPECT_EQ(ids[1], negative);
    EXPECT_EQ(ids[2], low);
    EXPECT_EQ(ids[3], ok);
    EXPECT_EQ(view.tiles.goods, 4);
    EXPECT_EQ(view.tiles.services, 1);
    // Banana, Cherry and Date need buying, and only the last two are at zero.
    EXPECT_EQ(view.tiles.needBuying, 3);
    EXPECT_EQ(view.tiles.atZero, 2);
    EXPECT_EQ(view.tiles.worth, Paise{6'000});  // 5 + 1 at ₹10; services and the short one count nothing

    // Showing zero keeps only the Out rows; the service is Ok and is left out.
    const auto lowOnly = viewStock(list, std::nullopt, {std::nullopt, std::nullopt, StockShow::Zero});
    EXPECT_EQ(lowOnly.rows.size(), 2u);
}

TEST(MovementLabel, FollowsKindThenVoucher) {
    // Each case gives a movement kind, a voucher type, a third string and a signed quantity. The
    // sign tells making from using in production.
    EXPECT_EQ(movementLabel("sale", "sale", "", MilliQty{-1}), MovementLabel::Sold);
    EXPECT_EQ(movementLabel("transfer_in", "stock_journal", "", MilliQty{1}), MovementLabel::CameFrom);
    EXPECT_EQ(movementLabel("adjust", "physical_stock", "", MilliQty{1}), MovementLabel::Counted);
    EXPECT_EQ(movementLabel("adjust", "stock_journal", "production", MilliQty{1}), MovementLabel::Made);
    EXPECT_EQ(movementLabel("adjust", "stock_journal", "production", MilliQty{-1}), MovementLabel::UsedToMake);
    EXPECT_EQ(movementLabel("adjust", "stock_journal", "", MilliQty{-1}), MovementLabel::Corrected);
}

}  // namespace
}  // namespace app::stock
