/*
 * Checks item loading, search documents and code lookup against a company book. The fixture holds
 * sugar (codes, aliases, two daily rates, stock movements), soap (whose SKU equals sugar's
 * barcode), a service item, and a trashed item. A last test compares stock and barcode lookup with
 * the stock pages on a seeded practice shop.
 */
#include "app/sale/billing_items.h"

#include <gtest/gtest.h>

#include "app/books/lifecycle.h"
#include "app/stock/stock_levels.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::sale {
namespace {

class BillingItems : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        book.tx([&](db::Tx& tx) {
            // An opening stock of 10000 thousandths is 10 kg.
            sugar = tarlo::test::addItem(tx, {.name = "Sugar",
                                              .unitCode = "kg",
                                              .gstRate = 500,
                                              .cessRate = 100,
                                              .openingStock = 10000});
            // The aliases carry outer spaces and an empty piece to exercise trimming and dropping.
            tx.execute(R"(
                UPDATE items
                SET name_local = 'चीनी', aliases = ' cheeni, ,shakkar ', sku = 'SUG1', barcode = '8901',
                    sale_rate = 4400, purchase_rate = 4000, use_count = 9, last_used_at = '2026-12-13'
                WHERE id = ?)",
                       {sugar});
            // Rates exist for two days, so loading on 12-14 must pick 4600 and loading on 12-15
            // must fall back to the sale rate of 4400.
            tx.execute(
                "INSERT INTO daily_rates (item_id, date, rate, created_at) VALUES (?, "
                "'2026-12-13', 4100, 'x')",
                {sugar});
            tx.execute(
                "INSERT INTO daily_rates (item_id, date, rate, created_at) VALUES (?, "
                "'2026-12-14', 4600, 'x')",
                {sugar});
            // −2.5 and +1 kg, which the test expects in the loaded stock as 8500.
            tx.execute(R"(
                INSERT INTO stock_movements (item_id, date, qty, kind)
                VALUES (?, '2026-12-10', -2500, 'sale'), (?, '2026-12-11', 1000, 'purchase'))",
                       {sugar, sugar});
            // Soap's SKU 8901 equals sugar's barcode, and its barcode 89012345 starts with it.
            // This tests both barcode-before-SKU order and whole-string matching.
            soap = tarlo::test::addItem(tx, {.name = "Soap"});
            tx.execute(
                "UPDATE items SET sku = '8901', barcode = '89012345', sale_rate = 3000 WHERE id = "
                "?",
                {soap});
            repair = tarlo::test::addItem(tx, {.name = "Repair"});
            tx.execute("UPDATE items SET kind = 'service', track_serials = 1 WHERE id = ?",
                       {repair});
            // Its barcode 555 must not be found, because trashed items are never loaded.
            const auto gone = tarlo::test::addItem(tx, {.name = "Old soap"});
            tx.execute("UPDATE items SET deleted_at = 'x', barcode = '555' WHERE id = ?", {gone});
        });
    }

    // The load runs inside a book session, the same way the bill reads it.
    std::vector<BillingItem> load(const std::string& today) {
        return book.session([&](db::Session& s) { return loadBillingItems(s, today); });
    }

    tarlo::test::CompanyBook book;
    std::int64_t sugar = 0, soap = 0, repair = 0;
};

TEST_F(BillingItems, CarryWhatALineTakesPricedForToday) {
    const auto items = load("2026-12-14");
    ASSERT_EQ(items.size(), 3U) << "items in the trash are not offered";
    // Sugar is first because it was added first and the items come back ordered by id. Repair is
    // third.
    const BillingItem& s = items[0];
    EXPECT_EQ(s.id, sugar);
    EXPECT_EQ(s.nameLocal, "चीनी");
    EXPECT_EQ(s.aliases, (std::vector<std::string>{"cheeni", "shakkar"}));
    EXPECT_EQ(s.unit, "kg");
    EXPECT_EQ(s.unitNameHi, "किलो");
    EXPECT_EQ(s.unitDecimals, 3);
    EXPECT_EQ(s.gstRate, BasisPoints{500});
    EXPECT_EQ(s.cessRate, BasisPoints{100});
    EXPECT_EQ(s.saleRate, Paise{4600}) << "today's daily rate";
    EXPECT_EQ(s.costRate, Paise{4000});
    // 10000 − 2500 + 1000.
    EXPECT_EQ(s.stock, MilliQty{8500}) << "opening 10 − 2.5 + 1";
    EXPECT_FALSE(s.isService);
    EXPECT_TRUE(items[2].isService);
    EXPECT_TRUE(items[2].trackSerials);

    EXPECT_EQ(load("2026-12-15")[0].saleRate, Paise{4400})
        << "no rate for that day: the item's own";

    const auto docs = billingSearchDocuments(items);
    ASSERT_EQ(docs.size(), 3U);
    EXPECT_EQ(docs[0].names, (std::vector<std::string>{"Sugar", "चीनी"}));
    EXPECT_EQ(docs[0].codes, (std::vector<std::string>{"SUG1", "8901"}));
    EXPECT_EQ(docs[0].useCount, 9);
    EXPECT_EQ(docs[0].kind, "item");
    EXPECT_EQ(docs[1].id, soap);
    // "shakkar" exists only as an alias. The hit's position indexes items because the documents
    // keep the item order.
    const search::SearchIndex index(docs, book.clock.now());
    search::SearchOptions options;
    options.limit = 7;
    const auto hits = index.search("shakkar", options);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(items[hits[0].position].id, sugar);
}

TEST_F(BillingItems, CodesMatchWholeBarcodesBeforeSkus) {
    const auto items = load("2026-12-14");
    struct Case {
        const char* code;
        std::int64_t expected;  // 0: none
    };
    // The whole-string comparison rejects the substrings "890123" and "901". The lowercase "sug1"
    // fails because matching is case-sensitive.
    const Case cases[] = {
        {"8901", sugar},  // soap's SKU is also 8901, but a barcode wins
        {" 89012345 ", soap},
        {"890123", 0},  // inside soap's barcode: not a match
        {"901", 0},
        {"SUG1", sugar},
        {"sug1", 0},
        {"555", 0},  // the trashed item's
        {"", 0},
    };
    for (const auto& c : cases) {
        const BillingItem* found = findByCode(items, c.code);
        EXPECT_EQ(found != nullptr ? found->id : 0, c.expected) << c.code;
    }
    EXPECT_EQ(findItem(items, soap)->name, "Soap");
    EXPECT_EQ(findItem(items, 999), nullptr);
}

// Every loaded item's stock must equal the stock pages' figure. Every non-empty barcode must lead
// back to its own item, so the seeded barcodes must not collide. stock.at throws if an item is
// missing from the stock figures.
TEST(BillingItemsOfAShop, AgreeWithTheStockPagesAndFindEveryBarcode) {
    tarlo::test::CompanyBook book;
    book.session([&](db::Session& s) { books::seedPracticeShop(s, book.clock); });
    const auto [items, stock] = book.session([&](db::Session& s) {
        return std::pair{loadBillingItems(s, today(book.clock)), stock::allItemStock(s)};
    });
    ASSERT_FALSE(items.empty());
    for (const auto& item : items) {
        EXPECT_EQ(item.stock, stock.at(item.id)) << item.name;
        if (!item.barcode.empty()) {
            EXPECT_EQ(findByCode(items, item.barcode)->id, item.id) << item.name;
        }
    }
}

}  // namespace
}  // namespace app::sale
