/*
 * Tests saving, editing, deleting and restoring items against a freshly created company book, with
 * results read back by SQL. A fixture builds the book and a staff user, and its helpers run one
 * call each in its own transaction. A refused call shows up as the AppError key it throws. Several
 * tests recompute the live items' opening values after every step and require the stock and
 * capital openings to match, so any path that adds, edits, removes or restores an item must move
 * both ledgers together.
 */
#include <gtest/gtest.h>

#include "app/safety/bring_back.h"
#include "app/stock/items.h"
#include "app/users/users.h"
#include "tests/support/company_book.h"

namespace app::stock {
namespace {

class ItemsTest : public ::testing::Test {
protected:
    // The owner is taken as user 1. The staff user made here is refused `saveItem` (notAllowed
    // below) but may quick-create items.
    void SetUp() override {
        book.create();
        staff = book.tx([&](db::Tx& tx) {
            return users::createUser(tx, owner, "Meena", users::Role::Staff, "5555", users::DetailedView::No, book.clock);
        });
    }

    // Starts from `newItemForm` so units and defaults come from the book itself; only the name is
    // set, left untrimmed so trimming can be tested.
    ItemForm form(const std::string& name) {
        ItemForm f = book.session([](db::Session& s) { return newItemForm(s); });
        f.name = name;
        return f;
    }
    // The default user 1 is the owner, so saves pass the `stock.edit` check unless a test passes
    // the staff id.
    SavedItem save(const ItemForm& f, std::optional<std::int64_t> id = std::nullopt, std::int64_t user = 1) {
        return book.tx([&](db::Tx& tx) { return saveItem(tx, f, id, user, book.clock); });
    }
    // Gives the thrown AppError's key, or empty text when the work succeeds; any other exception
    // escapes and fails the test.
    std::string refusal(const std::function<void(db::Tx&)>& work) {
        try {
            book.tx(work);
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    }
    // Opening balances are whole paise read as one integer.
    std::int64_t ledgerOpening(const std::string& code) {
        return book.count("SELECT opening_balance FROM ledgers WHERE code = ?", {code});
    }
    // The opening balances carry exactly the live items' opening values.
    void expectOpeningsMatchItems(const std::string& when) {
        // coalesce turns the sum of no rows into 0, so the check still holds once every item is
        // gone.
        const auto live = book.count("SELECT coalesce(sum(opening_value), 0) FROM items WHERE deleted_at IS NULL");
        EXPECT_EQ(ledgerOpening("stock"), live) << when;
        EXPECT_EQ(ledgerOpening("capital"), -live) << when;
    }
    std::int64_t unitId(const std::string& code) { return book.count("SELECT id FROM units WHERE code = ?", {code}); }

    tarlo::test::CompanyBook book;
    std::int64_t owner = 1;
    std::int64_t staff = 0;
};

// 10.5 kg is 10'500 milli-units; 10'500 × 4'000 paise ÷ 1000 = 42'000 paise, booked +42'000 to
// stock and −42'000 to capital.
TEST_F(ItemsTest, OpeningStockIsBookedAgainstCapitalAndMovesWithEveryChange) {
    ItemForm f = form("  Sugar ");
    f.unitId = unitId("kg");
    f.openingStock = MilliQty{10'500};
    f.openingRate = Paise{4'000};
    const auto saved = save(f);
    EXPECT_TRUE(saved.created);
    EXPECT_EQ(book.count("SELECT opening_value FROM items WHERE id = ?", {saved.itemId}), 42'000);
    EXPECT_EQ(book.select("SELECT name FROM items WHERE id = ?", {saved.itemId})[0]["name"].toText(), "Sugar");
    EXPECT_EQ(ledgerOpening("stock"), 42'000);
    EXPECT_EQ(ledgerOpening("capital"), -42'000);

    // The form of the stored item reads the opening rate back from its value.
    const auto back = book.session([&](db::Session& s) { return itemForm(s, *loadItem(s, saved.itemId)); });
    // The rate comes back from the value: 42'000 × 1000 ÷ 10'500 = 4'000.
    EXPECT_EQ(back.openingRate, Paise{4'000});

    // Editing the stock to zero must take the whole 42'000 back out of both ledgers.
    f.openingStock = MilliQty{0};
    save(f, saved.itemId);
    EXPECT_EQ(ledgerOpening("stock"), 0);
    EXPECT_EQ(ledgerOpening("capital"), 0);

    // Goods with opening stock turned into a service lose it, and the books with them.
    f.openingStock = MilliQty{2'000};
    save(f, saved.itemId);
    // Only the sum of the three columns is checked, and it is expected to be zero.
    f.kind = ItemKind::Service;
    save(f, saved.itemId);
    EXPECT_EQ(book.count("SELECT opening_stock + opening_value + min_stock FROM items WHERE id = ?", {saved.itemId}), 0);
    expectOpeningsMatchItems("service");
}

// Opening values: rice 5 × 6'000 = 30'000, dal 2 × 12'000 = 24'000, oil 3 × 15'000 = 45'000.
TEST_F(ItemsTest, OpeningValuesStayEqualToTheLiveItemsWhicheverWayItemsLeaveAndComeBack) {
    auto withStock = [&](const std::string& name, std::int64_t qty, std::int64_t rate) {
        ItemForm f = form(name);
        f.openingStock = MilliQty{qty};
        f.openingRate = Paise{rate};
        return f;
    };
    const auto rice = save(withStock("Rice", 5'000, 6'000)).itemId;
    const auto dal = save(withStock("Toor dal", 2'000, 12'000)).itemId;
    const auto oil = save(withStock("Oil", 3'000, 15'000)).itemId;
    expectOpeningsMatchItems("created");

    // Taken before the edit to 8 × 6'500 = 52'000, so the restore must shift both ledgers back by
    // 22'000.
    const auto snapshot = book.session([&](db::Session& s) { return snapshotItem(s, rice); });
    save(withStock("Rice", 8'000, 6'500), rice);
    expectOpeningsMatchItems("edited");
    book.tx([&](db::Tx& tx) { restoreItem(tx, rice, snapshot, owner); });
    EXPECT_EQ(book.count("SELECT opening_value FROM items WHERE id = ?", {rice}), 30'000);
    expectOpeningsMatchItems("edit undone");

    const auto trashId = book.tx([&](db::Tx& tx) { return deleteItem(tx, rice, "Rice", owner, std::nullopt, book.clock); });
    expectOpeningsMatchItems("one deleted");
    // 999 names no item and is skipped without a refusal; afterwards no live item is left.
    book.tx([&](db::Tx& tx) { deleteItems(tx, {dal, oil, 999}, owner, book.clock); });
    expectOpeningsMatchItems("many deleted");
    EXPECT_EQ(ledgerOpening("stock"), 0);

    // Bringing rice back books its 30'000 again, and sending it back to the trash removes it.
    book.tx([&](db::Tx& tx) { safety::bringBack(tx, trashId, owner, std::nullopt, book.clock); });
    expectOpeningsMatchItems("brought back");
    book.tx([&](db::Tx& tx) {
        safety::sendBackToTrash(tx, safety::TrashEntity::Item, rice, "Rice", owner, std::nullopt, book.clock);
    });
    expectOpeningsMatchItems("bring-back undone");
    // Dal has its own trash entry even though it was deleted in a batch, so bringing it back
    // restores only dal's 24'000 while rice and oil stay in the trash.
    const auto dalTrash = book.count("SELECT id FROM trash WHERE entity = 'item' AND entity_id = ?", {dal});
    book.tx([&](db::Tx& tx) { safety::bringBack(tx, dalTrash, owner, std::nullopt, book.clock); });
    expectOpeningsMatchItems("one of many back");
    EXPECT_EQ(ledgerOpening("stock"), 24'000);
}

TEST_F(ItemsTest, BarcodesAreUniqueAmongLiveItemsOnly) {
    ItemForm f = form("Biscuit");
    // The spaces are trimmed before storing, and the trimmed code is what later saves clash with.
    f.barcode = " 8901234567890 ";
    const auto first = save(f).itemId;
    EXPECT_EQ(book.select("SELECT barcode FROM items WHERE id = ?", {first})[0]["barcode"].toText(), "8901234567890");
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveItem(tx, f, std::nullopt, owner, book.clock); }), "duplicateBarcode");
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  QuickItem q;
                  q.name = "Other biscuit";
                  q.barcode = "8901234567890";
                  quickCreateItem(tx, q, owner, book.clock);
              }),
              "duplicateBarcode");
    // Two items saved without a barcode do not clash with each other; the count at the end shows
    // blank barcodes are stored as NULL.
    save(f, first);  // its own barcode is no clash
    ItemForm none1 = form("Loose rice"), none2 = form("Loose wheat");
    save(none1);
    save(none2);

    // Once the first item is in the trash, its barcode is free for a new live item.
    book.tx([&](db::Tx& tx) { deleteItem(tx, first, "Biscuit", owner, std::nullopt, book.clock); });
    f.name = "Biscuit new pack";
    save(f);
    // The old item cannot come back while the new one has its barcode; it says why.
    const auto trashId = book.count("SELECT id FROM trash WHERE entity_id = ?", {first});
    EXPECT_EQ(refusal([&](db::Tx& tx) { safety::bringBack(tx, trashId, owner, std::nullopt, book.clock); }),
              "barcodeTakenOnBringBack");
    EXPECT_EQ(book.count("SELECT count(*) FROM items WHERE deleted_at IS NULL AND barcode IS NOT NULL"), 1);
}

TEST_F(ItemsTest, FormRulesRefuseBeforeWriting) {
    // A name of spaces alone counts as no name.
    ItemForm f = form("   ");
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveItem(tx, f, std::nullopt, owner, book.clock); }), "itemNameNeeded");
    f = form("Ghee");
    f.openingStock = MilliQty{-1'000};
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveItem(tx, f, std::nullopt, owner, book.clock); }), "negativeOpeningStock");
    f.openingStock = MilliQty{0};
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveItem(tx, f, std::nullopt, staff, book.clock); }), "notAllowed");
    // None of the three refusals wrote an item.
    EXPECT_EQ(book.count("SELECT count(*) FROM items"), 0);
}

TEST_F(ItemsTest, SaveWritesCategorySecondUnitsAndRateListsAndUndoPutsThemBack) {
    ItemForm f = form("Soap");
    f.newCategory = "Bath";
    // Only the box row is stored: the zero factor and the item's own unit (pcs from `newItemForm`)
    // are dropped.
    f.conversions = {{unitId("box"), MilliQty{12'000}, {}},
                     {unitId("dozen"), MilliQty{0}, {}},    // no factor
                     {unitId("pcs"), MilliQty{5'000}, {}}};  // its own unit
    // The new list's name is given with spaces, and the item's rate of 3'500 is written into that
    // list.
    f.newPriceList = NewPriceList{" Hotel ", Paise{3'500}};
    const auto id = save(f).itemId;
    EXPECT_EQ(book.count("SELECT count(*) FROM unit_conversions WHERE item_id = ?", {id}), 1);
    EXPECT_EQ(book.count("SELECT rate FROM price_list_items WHERE item_id = ?", {id}), 3'500);

    // A second item in "bath" reuses the category, whatever its letter case.
    ItemForm g = form("Shampoo");
    // The category is matched letter case aside, so "BATH" reuses "Bath" instead of making a
    // second one.
    g.newCategory = "BATH";
    save(g);
    EXPECT_EQ(book.count("SELECT count(*) FROM item_categories"), 1);

    const auto before = book.session([&](db::Session& s) { return snapshotItem(s, id); });
    ItemForm edit = book.session([&](db::Session& s) { return itemForm(s, *loadItem(s, id)); });
    ASSERT_EQ(edit.priceRates.size(), 1u);
    // A rate reset to none removes the item's row from the rate list rather than storing a copy of
    // the selling rate.
    edit.priceRates[0].rate.reset();  // back to the selling rate
    edit.conversions.clear();
    edit.saleRate = Paise{4'000};
    save(edit, id);
    EXPECT_EQ(book.count("SELECT count(*) FROM price_list_items WHERE item_id = ?", {id}), 0);
    // The restore puts back the rate-list rate, the box factor and the old selling rate of 0.
    book.tx([&](db::Tx& tx) { restoreItem(tx, id, before, owner); });
    EXPECT_EQ(book.count("SELECT rate FROM price_list_items WHERE item_id = ?", {id}), 3'500);
    EXPECT_EQ(book.count("SELECT factor FROM unit_conversions WHERE item_id = ?", {id}), 12'000);
    EXPECT_EQ(book.count("SELECT sale_rate FROM items WHERE id = ?", {id}), 0);
}

TEST_F(ItemsTest, VariantsAreNamedAfterTheirParentAndCopyItsRates) {
    ItemForm f = form("Shirt");
    f.nameLocal = "कमीज़";
    f.saleRate = Paise{49'900};
    f.sku = "SH-1";
    f.openingStock = MilliQty{4'000};
    const auto shirt = save(f).itemId;
    struct Case {
        VariantAttrs attrs;
        const char* name;
        const char* attrsJson;
    };
    // The stored JSON puts colour before size and leaves out the empty size; values are trimmed,
    // and the name joins the parent's name with the filled attributes, separated by spaces.
    for (const auto& c : {Case{{"M", "Red"}, "Shirt M Red", R"({"colour":"Red","size":"M"})"},
                          Case{{"", " Red "}, "Shirt Red", R"({"colour":"Red"})"}}) {
        const auto id = book.tx([&](db::Tx& tx) { return createVariant(tx, shirt, c.attrs, owner, book.clock); });
        const auto row = book.select("SELECT * FROM items WHERE id = ?", {id});
        EXPECT_EQ(row[0]["name"].toText(), c.name);
        EXPECT_EQ(row[0]["variant_attrs"].toText(), c.attrsJson);
        // A variant copies the parent's selling rate but not its SKU or opening stock.
        EXPECT_EQ(row[0]["sale_rate"].toInt(), 49'900);
        EXPECT_TRUE(row[0]["sku"].isNull());
        EXPECT_EQ(row[0]["opening_stock"].toInt(), 0);
        EXPECT_EQ(row[0]["parent_item_id"].toInt(), shirt);
    }
    // The local name gets the same suffix as the English one.
    EXPECT_EQ(book.count("SELECT count(*) FROM items WHERE name_local = 'कमीज़ M Red'"), 1);
    // Empty attributes are refused before any item is made.
    EXPECT_EQ(refusal([&](db::Tx& tx) { createVariant(tx, shirt, {}, owner, book.clock); }), "variantNeedsSizeOrColour");
}

TEST_F(ItemsTest, QuickCreateTakesANameAloneAndIsOpenToTheCashier) {
    QuickItem q;
    q.name = "Matchbox";
    // An unknown unit code falls back to pieces; the blank alias is dropped and the rest are
    // joined with ", ".
    q.unitCode = "no-such-unit";
    q.aliases = {"maachis", " ", "tili"};
    const auto id = book.tx([&](db::Tx& tx) { return quickCreateItem(tx, q, staff, book.clock); });
    const auto row = book.select("SELECT unit_id, aliases, opening_stock FROM items WHERE id = ?", {id});
    EXPECT_EQ(row[0]["unit_id"].toInt(), unitId("pcs"));
    EXPECT_EQ(row[0]["aliases"].toText(), "maachis, tili");
    // The cashier's quick create adds no `item.`-prefixed entry to the activity log.
    EXPECT_EQ(book.count("SELECT count(*) FROM activity_log WHERE action LIKE 'item.%'"), 0);
}

// The check digit for item 42 comes from 200000000042 with weights 1, 3, 1, 3 and so on: 2 + 4 + 2
// × 3 = 12, giving (10 − 2) mod 10 = 8. An id of 10 digits does not fit in 9 and throws.
TEST(InternalBarcode, IsAnEan13StartingWith200) {
    EXPECT_EQ(internalBarcode(1), "2000000000015");
    EXPECT_EQ(internalBarcode(42), "2000000000428");
    EXPECT_EQ(internalBarcode(123456789).size(), 13u);
    EXPECT_THROW(internalBarcode(1'000'000'000), std::out_of_range);
}

}  // namespace
}  // namespace app::stock
