/*
 * Checks rate lookup, repricing, remembering rates, and daily-rate save, undo and listing against
 * a CompanyBook fixture. SetUp adds a staff user and an owner-role user. It also adds sugar with a
 * "Hotel rate" list row made through the item form, plain rice, and tomato and onion as daily-rate
 * items. Each helper runs its work in its own book.tx, and refusal turns a thrown AppError into
 * its key.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/stock/items.h"
#include "app/stock/rates.h"
#include "app/users/users.h"
#include "tests/support/company_book.h"

namespace app::stock {
namespace {

// The tests pass these days explicitly. kToday is also the day that chain and setRate use by
// default, and kYesterday lies strictly before it, so it counts as a previous rate.
constexpr auto kToday = "2026-12-14";
constexpr auto kYesterday = "2026-12-13";

class RatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        // Meena is a staff user whose own PIN is used later to show that it does not unlock an
        // owner-only write.
        staff = book.tx([&](db::Tx& tx) {
            return users::createUser(tx, owner, "Meena", users::Role::Staff, "5555", users::DetailedView::No,
                                     book.clock);
        });
        // Ravi has the Owner role. A test uses him as a second setter to show that set_by follows
        // the latest write.
        manager = book.tx([&](db::Tx& tx) {
            return users::createUser(tx, owner, "Ravi", users::Role::Owner, "7777", users::DetailedView::Yes,
                                     book.clock);
        });
        // Sugar ₹42 with ₹38 in the "Hotel rate" list; rice ₹60 on no list.
        ItemForm f = book.session([](db::Session& s) { return newItemForm(s); });
        f.name = "Sugar";
        f.saleRate = Paise{4'200};
        f.newPriceList = NewPriceList{"Hotel rate", Paise{3'800}};
        sugar = save(f);
        // The form created exactly one list, so its id is read back by name.
        hotel = book.count("SELECT id FROM price_lists WHERE name = 'Hotel rate'");
        rice = item("Rice", 6'000);
        // The third argument marks tomato and onion as daily-rate items, which are the only ones
        // listDailyRateItems returns.
        tomato = item("Tomato", 2'500, true);
        onion = item("Onion", 4'000, true);
    }

    std::int64_t save(const ItemForm& f) {
        return book.tx([&](db::Tx& tx) { return saveItem(tx, f, std::nullopt, owner, book.clock).itemId; });
    }
    std::int64_t item(const std::string& name, std::int64_t rate, bool daily = false) {
        ItemForm f = book.session([](db::Session& s) { return newItemForm(s); });
        f.name = name;
        f.saleRate = Paise{rate};
        f.dailyRate = daily;
        return save(f);
    }
    // An empty string means the work committed; any other value is the key of the AppError that
    // rolled it back.
    std::string refusal(const std::function<void(db::Tx&)>& work) {
        try {
            book.tx(work);
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    }
    // The user defaults to 1, the owner, who holds stock.edit.
    DailyRateChange setRate(std::int64_t id, std::int64_t rate, const char* date = kToday, std::int64_t user = 1) {
        return book.tx([&](db::Tx& tx) { return setDailyRate(tx, id, Paise{rate}, date, user, book.clock); });
    }
    // The rate is read straight from the table, so assertions see exactly what the writers stored.
    std::int64_t saleRate(std::int64_t id) { return book.count("SELECT sale_rate FROM items WHERE id = ?", {id}); }
    RateChain chain(std::optional<std::int64_t> list) {
        return book.session([&](db::Session& s) { return RateChain::load(s, list, kToday); });
    }

    tarlo::test::CompanyBook book;
    std::int64_t owner = 1;
    std::int64_t staff = 0, manager = 0;
    std::int64_t sugar = 0, rice = 0, tomato = 0, onion = 0, hotel = 0;
};

TEST_F(RatesTest, ChainTakesTheListRowThenTodaysRateThenTheSellingRate) {
    // Each setRate also copies its rate onto the item, so after these three calls onion sells at
    // 3600 and tomato at 3000.
    setRate(tomato, 2'800, kYesterday);
    setRate(onion, 3'600, kYesterday);
    setRate(tomato, 3'000);
    // The selling rate moved on after the morning's rate; the day's rate still wins.
    book.tx([&](db::Tx& tx) { rememberRate(tx, tomato, Paise{2'900}, std::nullopt, owner, std::nullopt, book.clock); });
    // The list row is inserted with raw SQL, leaving tomato's sale rate at 2900.
    book.exec("INSERT INTO price_list_items (price_list_id, item_id, rate) VALUES (" + std::to_string(hotel) + ", " +
              std::to_string(tomato) + ", 2600)");

    const auto walkIn = chain(std::nullopt);
    const auto hotelGuest = chain(hotel);
    const struct {
        const char* what;
        const RateChain& chain;
        std::int64_t item;
        ChainRate expected;
    } cases[] = {
        {"hotel sugar", hotelGuest, sugar, {Paise{3'800}, RateSource::PriceList}},
        {"walk-in sugar", walkIn, sugar, {Paise{4'200}, RateSource::ItemRate}},
        {"hotel rice, not on the list", hotelGuest, rice, {Paise{6'000}, RateSource::ItemRate}},
        {"hotel tomato, list over today's rate", hotelGuest, tomato, {Paise{2'600}, RateSource::PriceList}},
        {"walk-in tomato, today's rate", walkIn, tomato, {Paise{3'000}, RateSource::DailyRate}},
        {"onion, only yesterday's rate", walkIn, onion, {Paise{3'600}, RateSource::ItemRate}},
    };
    // Each lookup passes the current sale_rate from the table, standing in for the rate a bill
    // line would carry.
    for (const auto& c : cases)
        EXPECT_EQ(c.chain.rateOf(c.item, Paise{saleRate(c.item)}), c.expected) << c.what;

    // A list that is gone prices nothing.
    book.exec("UPDATE price_lists SET deleted_at = '2026-12-14T06:00:00Z'");
    // The deleted list's map is empty and sugar has no daily rate, so the passed 4200 comes back.
    EXPECT_EQ(chain(hotel).rateOf(sugar, Paise{4'200}).rate, Paise{4'200});
}

TEST_F(RatesTest, AChangeOfPartyRepricesOnlyUntouchedLines) {
    // These are an untouched sugar line, a rice line lowered by hand from 6000 to 5500, and a
    // text-only line with no item.
    std::vector<LineRate> lines{
        {sugar, Paise{4'200}, Paise{4'200}, Paise{4'200}},
        {rice, Paise{6'000}, Paise{5'500}, Paise{6'000}},  // typed by hand
        {std::nullopt, Paise{0}, Paise{1'000}, Paise{1'000}},
    };
    repriceForParty(lines, chain(hotel));
    // Sugar takes the list's 3800 as both rate and base, so it is still not marked as typed.
    EXPECT_EQ(lines[0].rate, Paise{3'800});
    EXPECT_FALSE(lines[0].changedByHand());
    EXPECT_EQ(lines[1].rate, Paise{5'500});
    EXPECT_TRUE(lines[1].changedByHand());
    EXPECT_EQ(lines[2].rate, Paise{1'000});

    // Back to a walk-in: the list rate goes with the party, the typed rate stays.
    repriceForParty(lines, chain(std::nullopt));
    // With no list, sugar falls back to its own 4200.
    EXPECT_EQ(lines[0].rate, Paise{4'200});
    EXPECT_EQ(lines[1].rate, Paise{5'500});
}

TEST_F(RatesTest, RememberRateWritesTheListRowOrTheSellingRate) {
    // This reads rice's updated_at to show that only the no-list branch touches the item row.
    const auto updatedAt = [&] { return book.select("SELECT updated_at FROM items WHERE id = ?", {rice})[0]["updated_at"].toText(); };
    const auto before = updatedAt();
    const auto remember = [&](std::int64_t id, std::int64_t rate, std::optional<std::int64_t> list) {
        book.tx([&](db::Tx& tx) { rememberRate(tx, id, Paise{rate}, list, owner, std::nullopt, book.clock); });
    };
    // Sugar already has a list row from SetUp, so this call updates it; rice has none, so the next
    // call inserts one.
    remember(sugar, 3'700, hotel);  // replaces the row
    remember(rice, 5'800, hotel);   // a new row
    const auto rates = book.session([&](db::Session& s) { return priceListRates(s, hotel); });
    EXPECT_EQ(rates.size(), 2u);
    EXPECT_EQ(rates.at(sugar), Paise{3'700});
    EXPECT_EQ(rates.at(rice), Paise{5'800});
    // List writes leave both items' own selling rates unchanged.
    EXPECT_EQ(saleRate(sugar), 4'200);
    EXPECT_EQ(saleRate(rice), 6'000);

    // The clock moves forward so the new updated_at text differs from the earlier one.
    book.clock.advance(std::chrono::minutes{5});
    remember(rice, 6'200, std::nullopt);
    EXPECT_EQ(saleRate(rice), 6'200);
    EXPECT_NE(updatedAt(), before);
    // With no list id, priceListRates returns an empty map without querying.
    EXPECT_EQ(book.session([&](db::Session& s) { return priceListRates(s, std::nullopt); }).size(), 0u);
}

TEST_F(RatesTest, RememberRateNeedsTheEditRightOrTheOwnersPin) {
    // The owner holds stock.edit and staff does not.
    EXPECT_TRUE(book.session([&](db::Session& s) { return mayRememberRates(s, owner); }));
    EXPECT_FALSE(book.session([&](db::Session& s) { return mayRememberRates(s, staff); }));

    const auto asStaff = [&](std::optional<std::string_view> pin, std::optional<std::int64_t> list) {
        return refusal([&](db::Tx& tx) { rememberRate(tx, rice, Paise{5'000}, list, staff, pin, book.clock); });
    };
    // Without a PIN, staff are refused on both the list and the no-list branch.
    EXPECT_EQ(asStaff(std::nullopt, std::nullopt), "notAllowed");
    EXPECT_EQ(asStaff(std::nullopt, hotel), "notAllowed");
    EXPECT_EQ(asStaff("5555", std::nullopt), "notAllowed");  // the cashier's own PIN is no owner's
    // After the three refusals, neither the item nor the list holds any rice change.
    EXPECT_EQ(saleRate(rice), 6'000);
    EXPECT_EQ(book.count("SELECT count(*) FROM price_list_items WHERE item_id = ?", {rice}), 0);

    // With the PIN "1234" the write commits; the next two checks show the stored row and the one
    // log entry.
    EXPECT_EQ(asStaff("1234", hotel), "");
    EXPECT_EQ(book.count("SELECT rate FROM price_list_items WHERE item_id = ?", {rice}), 5'000);
    EXPECT_EQ(book.count("SELECT count(*) FROM activity_log WHERE action = 'item.rate'"), 1);

    // The owner passes the permission check, so the missing list 999 is what fails.
    EXPECT_EQ(refusal([&](db::Tx& tx) { rememberRate(tx, rice, Paise{1}, 999, owner, std::nullopt, book.clock); }),
              "priceListGone");
    // A negative rate fails after the permission check.
    EXPECT_EQ(refusal([&](db::Tx& tx) { rememberRate(tx, rice, Paise{-1}, std::nullopt, owner, std::nullopt, book.clock); }),
              "rateBelowZero");
}

TEST_F(RatesTest, ASecondRateTheSameDayReplacesTheFirstAndKeepsWhenItWasWritten) {
    const auto first = setRate(tomato, 2'800);
    // There is no earlier row today, so before is empty; saleBefore is tomato's 2500 from SetUp.
    EXPECT_EQ(first, (DailyRateChange{tomato, std::nullopt, Paise{2'500}}));
    const auto row = [&] {
        return book.select("SELECT rate, set_by, created_at FROM daily_rates WHERE item_id = ? AND date = ?",
                           {tomato, kToday});
    };
    const auto createdAt = row()[0]["created_at"].toText();

    // The clock moves forward two hours so a rewritten created_at would show up.
    book.clock.advance(std::chrono::hours{2});
    const auto second = setRate(tomato, 3'000, kToday, manager);
    // Both before values are 2800: the day's earlier row and the sale rate the first call copied
    // onto the item.
    EXPECT_EQ(second, (DailyRateChange{tomato, Paise{2'800}, Paise{2'800}}));
    const auto rows = row();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["rate"].toInt(), 3'000);
    EXPECT_EQ(rows[0]["set_by"].toInt(), manager);
    // created_at still holds the first write's time even though the rate and set_by changed.
    EXPECT_EQ(rows[0]["created_at"].toText(), createdAt);
    EXPECT_EQ(saleRate(tomato), 3'000);

    // Staff get no PIN path here, so they are refused.
    EXPECT_EQ(refusal([&](db::Tx& tx) { setDailyRate(tx, tomato, Paise{1}, kToday, staff, book.clock); }), "notAllowed");
    // The owner passes, but 2026-02-30 is not a real day.
    EXPECT_EQ(refusal([&](db::Tx& tx) { setDailyRate(tx, tomato, Paise{1}, "2026-02-30", owner, book.clock); }),
              "dateNotReal");
}

TEST_F(RatesTest, UndoPutsBackTheDaysRowsAndTheSellingRates) {
    // Because of this earlier row, the batch's tomato change carries before 2800, while onion's
    // carries none.
    setRate(tomato, 2'800);
    const auto changes = book.tx([&](db::Tx& tx) {
        return saveDailyRates(tx, {{tomato, Paise{3'000}}, {onion, Paise{3'500}}}, kToday, owner, book.clock);
    });
    EXPECT_EQ(saleRate(tomato), 3'000);
    EXPECT_EQ(saleRate(onion), 3'500);
    // Two rates produce a single stock.rates entry.
    EXPECT_EQ(book.count("SELECT count(*) FROM activity_log WHERE action = 'stock.rates'"), 1);

    book.tx([&](db::Tx& tx) { undoDailyRates(tx, changes, kToday, owner, book.clock); });
    // Tomato's row returns to 2800 and onion's new row is deleted.
    EXPECT_EQ(book.count("SELECT rate FROM daily_rates WHERE item_id = ? AND date = ?", {tomato, kToday}), 2'800);
    EXPECT_EQ(book.count("SELECT count(*) FROM daily_rates WHERE item_id = ?", {onion}), 0);
    EXPECT_EQ(saleRate(tomato), 2'800);
    // Onion's sale rate returns to its SetUp value of 4000.
    EXPECT_EQ(saleRate(onion), 4'000);

    // One bad rate and none of the morning's rates is stored.
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  saveDailyRates(tx, {{onion, Paise{3'900}}, {999, Paise{100}}}, kToday, owner, book.clock);
              }),
              "itemGone");
    // Item 999 fails after onion's write in the same transaction, and onion still sells at 4000,
    // so nothing from the batch was kept.
    EXPECT_EQ(saleRate(onion), 4'000);
}

TEST_F(RatesTest, DailyRateItemsComeMostUsedFirstWithTheirLatestEarlierRate) {
    const auto potato = item("Potato", 2'000, true);
    // Milk is soft-deleted below, so the list has three items, not four.
    item("Milk", 6'000, true);
    // Onion and Tomato tie on use_count 5, so the name orders them, and potato comes last.
    book.exec("UPDATE items SET use_count = 5 WHERE name IN ('Onion', 'Tomato')");
    book.exec("UPDATE items SET deleted_at = '2026-12-01T00:00:00Z' WHERE name = 'Milk'");
    setRate(tomato, 2'600, "2026-12-10");
    setRate(tomato, 2'800, "2026-12-12");
    // The 12-15 row is after kToday, so it is neither today's rate nor the previous one.
    setRate(tomato, 3'100, "2026-12-15");  // tomorrow's, typed ahead
    setRate(tomato, 3'000);
    setRate(onion, 3'900, "2026-12-11");

    const auto list = book.session([](db::Session& s) { return listDailyRateItems(s, kToday); });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "Onion");
    EXPECT_EQ(list[0].todayRate, std::nullopt);
    EXPECT_EQ(list[0].previousRate, Paise{3'900});
    EXPECT_EQ(list[0].previousDate, "2026-12-11");
    EXPECT_EQ(list[1].name, "Tomato");
    EXPECT_EQ(list[1].todayRate, Paise{3'000});
    // The previous rate is the latest row before today, 12-12, not the older 12-10.
    EXPECT_EQ(list[1].previousRate, Paise{2'800});
    EXPECT_EQ(list[1].previousDate, "2026-12-12");
    EXPECT_EQ(list[1].unit, "pcs");
    EXPECT_EQ(list[2].itemId, potato);
    // Potato has no daily rows, so it has no previous rate and an empty date.
    EXPECT_EQ(list[2].previousRate, std::nullopt);
    EXPECT_EQ(list[2].previousDate, "");
}

}  // namespace
}  // namespace app::stock
