/*
 * Checks runMigrations on real books: migrations apply in the order of their names whatever order
 * the list comes in, each is recorded so a second run applies none, a failing one is undone alone
 * and ends the run, a single missing version is filled in on an older book, and a full company
 * book has the expected foreign-key actions, column and indexes. Each test works in its own
 * temporary directory and DbHost and waits on book->run with get().
 */
#include "app/schema/migrations.h"

#include <gtest/gtest.h>

#include "app/db/db_error.h"
#include "tests/support/company_book.h"

namespace app::schema {
namespace {

using tarlo::test::CompanyBook;

// Copies companyMigrations() minus the entry named version; a name not in the list gives back the
// whole list. Used to build a book as it stood before that one migration existed.
std::vector<EmbeddedFile> without(std::string_view version) {
    std::vector<EmbeddedFile> out;
    for (const auto& m : companyMigrations())
        if (m.name != version) out.push_back(m);
    return out;
}

TEST(Migrations, RunInTextOrderOnceEach) {
    tarlo::test::TempDir dir;
    host::db::DbHost host(dir.path());
    FixedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 1 / 1});
    auto book = db::Book::open(host, "company-1.db");
    // Hand the list over reversed: the order must come from the names.
    std::vector<EmbeddedFile> reversed(companyMigrations().rbegin(), companyMigrations().rend());
    const auto applied =
        book->run([&](db::Session& s) { return runMigrations(s, reversed, clock); }).get();
    // The expected order is plain text order of the names, so the three 0002 names sort by what
    // follows the shared prefix: sale, then shop, then stock.
    EXPECT_EQ(applied, (std::vector<std::string>{"0001_init", "0002_sale", "0002_shop_staff_reminders",
                                                 "0002_stock_parties", "0003_restaurant",
                                                 "0004_month_totals", "0005_bill_list"}));
    // The second run returns no names: the first recorded every version, so nothing is applied
    // twice.
    EXPECT_TRUE(book->run([&](db::Session& s) { return runMigrations(s, reversed, clock); }).get().empty());
    book->close().get();
}

TEST(Migrations, AFailingMigrationRollsBackAloneAndStopsTheRun) {
    tarlo::test::TempDir dir;
    host::db::DbHost host(dir.path());
    FixedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 1 / 1});
    auto book = db::Book::open(host, "x.db");
    const std::vector<EmbeddedFile> list = {
        {"0001_a", "CREATE TABLE a (x);"},
        {"0002_b", "CREATE TABLE b (x); INSERT INTO nowhere VALUES (1);"},
        {"0003_c", "CREATE TABLE c (x);"},
    };
    EXPECT_THROW(book->run([&](db::Session& s) { return runMigrations(s, list, clock); }).get(),
                 db::DbError);
    const auto tables = book->select("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").get();
    std::vector<std::string> names;
    for (const auto& r : tables) names.push_back(r["name"].toText());
    // Only a survives beside the bookkeeping table: b's CREATE was undone with its failed INSERT,
    // and c never ran because the error ended the run.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "schema_migrations"}));
    EXPECT_EQ(book->select("SELECT version FROM schema_migrations").get().size(), 1u);
    book->close().get();
}

// A book made before the restaurant tables existed: the last migration adds
// them and the switch, on only for a restaurant; a missing shop type is no restaurant.
TEST(Migrations, RestaurantSwitchForOlderBooks) {
    struct Case {
        const char* name;
        std::optional<std::string> shopType;  // nullopt: no company row at all
        std::optional<bool> switchOn;          // nullopt: no switch row
    };
    // An empty shopType is inserted below as SQL NULL, to stand for a company row with no shop
    // type.
    const Case cases[] = {
        {"restaurant", "restaurant", true},
        {"kirana", "kirana", false},
        {"no shop type", "", false},
        {"no company row", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        tarlo::test::TempDir dir;
        host::db::DbHost host(dir.path());
        FixedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 1 / 1});
        auto book = db::Book::open(host, "old.db");
        // Runs every migration but 0003_restaurant, so 0004 and 0005 are recorded while 0003 is
        // not.
        book->run([&](db::Session& s) { runMigrations(s, without("0003_restaurant"), clock); }).get();
        if (c.shopType) {
            book->execute(R"(INSERT INTO company (id, name, state_code, shop_type, books_begin, created_at, updated_at)
                             VALUES (1, 'Old', '27', ?, '2024-04-01', 'x', 'x'))",
                          {c.shopType->empty() ? db::Value() : db::Value(*c.shopType)})
                .get();
        }
        const auto applied = book->run([&](db::Session& s) {
                                     return runMigrations(s, companyMigrations(), clock);
                                 }).get();
        // Only the gap is applied although later versions are already recorded, so the runner
        // checks each name rather than starting after the highest.
        EXPECT_EQ(applied, std::vector<std::string>{"0003_restaurant"}) << c.name;
        const auto sw = book->select("SELECT enabled FROM feature_switches WHERE key = 'restaurant_tables'").get();
        // The switch row follows the company row: none without one, and enabled is 1 only when
        // shop_type is restaurant.
        if (c.switchOn) {
            ASSERT_EQ(sw.size(), 1u) << c.name;
            EXPECT_EQ(sw[0]["enabled"].toInt(), *c.switchOn ? 1 : 0) << c.name;
        } else {
            EXPECT_TRUE(sw.empty()) << c.name;
        }
        // The six restaurant tables are made in every case, whatever the shop type.
        EXPECT_EQ(book->select("SELECT count(*) AS n FROM sqlite_master WHERE name IN "
                               "('restaurant_areas','restaurant_tables','table_orders','table_order_lines','kots','kot_lines')")
                      .get()[0]["n"]
                      .toInt(),
                  6)
            << c.name;
        book->close().get();
    }
}

TEST(Migrations, SchemaMendsHold) {
    CompanyBook book;
    // Gives the on_delete action of the foreign key that starts at column, or none when the table
    // has no foreign key from it.
    const auto fkAction = [&](const char* table, const char* column) {
        for (const auto& r : book.select(std::string("PRAGMA foreign_key_list(") + table + ")"))
            if (r["from"].toText() == column) return r["on_delete"].toText();
        return std::string("none");
    };
    EXPECT_EQ(fkAction("item_serials", "in_line_id"), "SET NULL");
    EXPECT_EQ(fkAction("item_serials", "out_line_id"), "SET NULL");
    EXPECT_EQ(fkAction("bank_statement_lines", "matched_entry_id"), "SET NULL");
    // This insert has to go through: backups takes a day_close row given only at, kind and status.
    book.exec("INSERT INTO backups (at, kind, status) VALUES ('x', 'day_close', 'ok')");
    EXPECT_EQ(book.count("SELECT count(*) FROM pragma_table_info('voucher_lines') WHERE name = 'cess_rate'"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                         "('ledger_entries_books', 'stock_movements_books', 'vouchers_books', 'voucher_lines_cost')"),
              4);
}

}  // namespace
}  // namespace app::schema
