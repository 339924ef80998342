/*
 * Checks the practice shop that seedPracticeShop builds in a fresh test company book: category and
 * item counts, barcodes, stock states, opening balances, dairy batches and serials, parties with
 * udhaar, the hotel rate list and a running offer. It also checks that two books seeded from their
 * own clocks come out row for row the same. The fixture seeds once per test in SetUp, and each
 * test reads the result through SQL counts or the stock module's queries.
 */
#include "app/books/practice_items.h"

#include <gtest/gtest.h>

#include <string>

#include "app/books/lifecycle.h"
#include "app/stock/stock_levels.h"
#include "tests/support/company_book.h"

namespace app::books {
namespace {

// Every row of the tables the seeding writes, as text, in id order.
std::string dumpStock(tarlo::test::CompanyBook& book) {
    // Renders each listed table under its name, one line per row, with every value followed by
    // "|", so two books can be compared as one string.
    std::string out;
    for (const char* table :
         {"item_categories", "items", "unit_conversions", "item_batches", "item_serials", "godowns",
          "stock_movements", "vouchers", "ledger_entries", "ledgers", "parties", "party_addresses",
          "price_list_items", "offers"}) {
        out += std::string(table) + "\n";
        // ORDER BY 1 sorts on the first column, normally the id, so rows come out in the same
        // order in both books whatever order the engine returns them in.
        for (const auto& row : book.select(std::string("SELECT * FROM ") + table + " ORDER BY 1")) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                const auto& v = row.at(c);
                // NULL is spelled out, so a null and an empty text value still give different
                // dumps.
                out += v.isNull() ? "NULL" : v.isInt() ? std::to_string(v.toInt()) : v.toText();
                out += "|";
            }
            out += "\n";
        }
    }
    return out;
}

class PracticeItems : public ::testing::Test {
protected:
    void SetUp() override {
        // Seeding runs inside a session with the book's own clock, so every test starts from the
        // same shop.
        book.session([&](db::Session& s) { seedPracticeShop(s, book.clock); });
    }
    // Reads the id from the first row the SKU matches.
    std::int64_t itemId(const std::string& sku) {
        return book.select("SELECT id FROM items WHERE sku = ?", {sku})[0]["id"].toInt();
    }
    tarlo::test::CompanyBook book;
};

TEST_F(PracticeItems, ShopHasNamedCategoriesAndItemsInEveryStockState) {
    EXPECT_EQ(book.count("SELECT count(*) FROM item_categories WHERE name_local IS NOT NULL"), 10);
    EXPECT_EQ(book.count("SELECT count(*) FROM item_categories"), 10);
    const auto items = book.count("SELECT count(*) FROM items WHERE deleted_at IS NULL");
    EXPECT_GE(items, 60);
    EXPECT_LE(items, 90);
    EXPECT_EQ(book.count("SELECT count(*) FROM items WHERE name_local IS NULL OR aliases IS NULL "
                         "OR hsn IS NULL"),
              0);
    // Only loose goods and services go without a barcode, and none is printed twice.
    EXPECT_EQ(book.count(
                  "SELECT count(*) FROM items WHERE barcode IS NOT NULL AND length(barcode) <> 13"),
              0);
    // count(barcode) counts only non-null barcodes, while count(DISTINCT barcode) counts each
    // value once; for A, A, B that is 3 - 2 = 1, so zero means no barcode repeats.
    EXPECT_EQ(book.count("SELECT count(barcode) - count(DISTINCT barcode) FROM items"), 0);
    EXPECT_GT(book.count("SELECT count(*) FROM items WHERE barcode IS NOT NULL"), 40);

    // allItemStock maps item id to quantity; an item with no entry counts as zero stock below.
    const auto levels = book.session([](db::Session& s) { return stock::allItemStock(s); });
    int out = 0, low = 0;
    for (const auto& r :
         book.select("SELECT id, kind, min_stock FROM items WHERE deleted_at IS NULL")) {
        const auto kind = stock::itemKindFromCode(r["kind"].toText());
        const auto it = levels.find(r["id"].toInt());
        const auto status = stock::stockStatus(kind, it == levels.end() ? MilliQty{0} : it->second,
                                               MilliQty{r["min_stock"].toInt()});
        // Adding a bool to an int adds 1 when it is true, so these lines count the out-of-stock
        // and low items.
        out += status == stock::StockStatus::Out;
        low += status == stock::StockStatus::Low;
    }
    EXPECT_GE(out, 1);
    EXPECT_LE(out, 3);
    EXPECT_GE(low, 3);
    EXPECT_GE(book.count("SELECT count(*) FROM items WHERE kind = 'service'"), 1);
    // The search ranks everyday goods first.
    EXPECT_GT(book.count("SELECT use_count FROM items WHERE sku = 'STT01'"),
              book.count("SELECT use_count FROM items WHERE sku = 'HHD10'"));
}

TEST_F(PracticeItems, OpeningValuesAreInTheOpeningBalances) {
    const auto total = book.count("SELECT sum(opening_value) FROM items WHERE deleted_at IS NULL");
    EXPECT_GT(total, 0);
    // The stock ledger carries the total opening value, and capital carries the same amount
    // negated, so the opening balances still net to zero.
    EXPECT_EQ(book.count("SELECT opening_balance FROM ledgers WHERE code = 'stock'"), total);
    EXPECT_EQ(book.count("SELECT opening_balance FROM ledgers WHERE code = 'capital'"), -total);
}

// A batch shows a quantity only when a movement carries it; the expired one
// must still be on the shelf for the expiry warning to mean anything.
TEST_F(PracticeItems, DairyBatchesHoldStockAroundToday) {
    const auto milk = itemId("DRY01");
    const auto batches = book.session([&](db::Session& s) { return stock::saleBatches(s, milk); });
    ASSERT_EQ(batches.size(), 2u);
    const std::string today = app::today(book.clock);
    // saleBatches lists the expired batch first and the soon-to-expire batch second; both must
    // hold stock.
    EXPECT_EQ(stock::expiryState(batches[0].expiry, today).state, stock::ExpiryState::Expired);
    // MilliQty counts thousandths, so 4000 is four units still on the shelf.
    EXPECT_EQ(batches[0].stock, MilliQty{4000});
    EXPECT_EQ(stock::expiryState(batches[1].expiry, today).state, stock::ExpiryState::Soon);
    EXPECT_GT(batches[1].stock.count(), 0);
    // No movement of a batch-tracked item may lack a batch, or its stock would not show against
    // any batch.
    EXPECT_EQ(book.count(R"(
        SELECT count(*)
        FROM stock_movements m
        JOIN items i ON i.id = m.item_id
        WHERE i.track_batches = 1 AND m.batch_id IS NULL)"),
              0);

    // Serial goods have one number on the shelf for each piece.
    for (const auto& r :
         book.select("SELECT id, opening_stock FROM items WHERE track_serials = 1")) {
        const auto serials =
            book.session([&](db::Session& s) { return stock::inStockSerials(s, r["id"].toInt()); });
        // One serial is one piece, which is 1000 in milli units of opening stock.
        EXPECT_EQ(static_cast<std::int64_t>(serials.size()) * 1000, r["opening_stock"].toInt());
    }

    const auto godown = book.count("SELECT id FROM godowns WHERE name = 'Godown'");
    EXPECT_TRUE(book.session([&](db::Session& s) { return stock::godownHoldsStock(s, godown); }));
    // The default godown is expected to be the first one made, so the second godown must be the
    // one named 'Godown'.
    EXPECT_EQ(book.session([](db::Session& s) { return stock::defaultGodownId(s); }), 1);
}

TEST_F(PracticeItems, PartiesWithUdhaarAHotelRateListAndARunningOffer) {
    // Customers with udhaar from the old khata book sit on the debit side of
    // the debtors; suppliers the shop owes, on the credit side.
    EXPECT_GE(book.count(R"(
        SELECT count(*) FROM parties p JOIN ledgers l ON l.id = p.ledger_id
        JOIN ledger_groups g ON g.id = l.group_id
        WHERE p.kind = 'customer' AND g.code = 'sundry_debtors' AND l.opening_balance > 0)"),
              5);
    EXPECT_GE(book.count(R"(
        SELECT count(*) FROM parties p JOIN ledgers l ON l.id = p.ledger_id
        JOIN ledger_groups g ON g.id = l.group_id
        WHERE p.kind = 'supplier' AND g.code = 'sundry_creditors' AND l.opening_balance < 0)"),
              2);
    // One supplier from another state, so its bills take IGST.
    EXPECT_EQ(book.count("SELECT count(*) FROM parties WHERE state_code <> '27' AND gstin LIKE '24%'"), 1);
    // Every party has a state code, which the address state fields of the party seeding fill.
    EXPECT_EQ(book.count("SELECT count(*) FROM parties WHERE state_code IS NULL"), 0);

    // The same fixed date is bound to both placeholders, so exactly one active offer must cover
    // it.
    EXPECT_EQ(book.count("SELECT count(*) FROM offers WHERE is_active = 1 AND starts_on <= ? AND ends_on >= ?",
                         {"2026-12-14", "2026-12-14"}),
              1);

    const auto sugar = itemId("STT01");
    // The hotel's rate-list price for sugar must be below the counter sale rate.
    EXPECT_LT(book.count(R"(
        SELECT r.rate FROM parties p JOIN price_list_items r ON r.price_list_id = p.price_list_id
        WHERE p.name = 'Hotel Sai Krupa' AND r.item_id = ?)",
                         {sugar}),
              book.count("SELECT sale_rate FROM items WHERE id = ?", {sugar}));
}

TEST_F(PracticeItems, SameClockMakesTheSameShop) {
    // A second, separate book with its own clock; equal dumps show the seeding depends on nothing
    // but the clock.
    tarlo::test::CompanyBook again;
    again.session([&](db::Session& s) { seedPracticeShop(s, again.clock); });
    EXPECT_EQ(dumpStock(again), dumpStock(book));
}

}  // namespace
}  // namespace app::books
