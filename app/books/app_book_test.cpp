/*
 * Tests the app book against a real database host in a temporary directory, with a fixed clock.
 * Covers the picker's ordering and filtering, settings reads with fallbacks, and that setUpCompany
 * leaves neither a row nor a file behind when createCompany or the setup callback fails. Also
 * checks that deleteCompany removes both the row and the file.
 */
#include "app/books/app_book.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/errors.h"
#include "host/db/db_host.h"
#include "tests/support/company_book.h"

namespace app::books {
namespace {

using namespace std::chrono;

// Each test gets a fresh, migrated app book in its own directory. TearDown closes it.
class AppBookTest : public ::testing::Test {
protected:
    void SetUp() override { app = openAppBook(host, clock); }
    void TearDown() override { app->close().get(); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& c : app->run([](db::Session& s) { return listCompanies(s); }).get())
            out.push_back(c.name);
        return out;
    }
    bool fileExists(const std::string& f) { return std::filesystem::exists(dir.path() / f); }

    // Members are built in declaration order, and host needs dir.path(), so dir must stay declared
    // first.
    tarlo::test::TempDir dir;
    host::db::DbHost host{dir.path()};
    // Fixed at 06:00 on 14 December 2026, so stamps and created_at values are predictable.
    FixedClock clock{sys_days{year{2026} / 12 / 14} + hours{6}};
    std::shared_ptr<db::Book> app;
};

TEST_F(AppBookTest, PickerListsRecentlyOpenedFirstThenById) {
    for (const char* n : {"A", "B", "C"}) {
        // Names are padded with spaces to show that addCompany trims them.
        auto added = addCompany(host, *app, std::string("  ") + n + " ", clock);
        EXPECT_EQ(added.row.file, companyFileName(added.row.id));
        added.book->close().get();
    }
    // No company has been opened yet, so every last_opened_at is NULL and the order falls back to
    // id.
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "C"}));
    // The stamp is a day earlier than creation time, but any non-NULL stamp still sorts before the
    // NULLs, which moves C to the front.
    clock.advance(hours{-24});
    app->run([&](db::Session& s) { stampOpened(s, 3, clock); }).get();
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "A", "B"}));
    // Any non-NULL closed_at hides the company from the list.
    app->execute("UPDATE companies SET closed_at = 'x' WHERE id = 1").get();
    EXPECT_EQ(names(), (std::vector<std::string>{"C", "B"}));
}

TEST_F(AppBookTest, AppSettingsReadWithDefault) {
    app->run([&](db::Session& s) {
           EXPECT_EQ(readAppSetting(s, "prefs", {{"scale", 1}}), nlohmann::json({{"scale", 1}}));
           writeAppSetting(s, "prefs", {{"scale", 1.25}}, clock);
           writeAppSetting(s, "prefs", {{"scale", 1.5}}, clock);
           EXPECT_EQ(readAppSetting(s, "prefs", nullptr)["scale"], 1.5);
           // A stored value that is not valid JSON makes the read return the given fallback.
           s.execute("UPDATE app_settings SET value = 'nope' WHERE key = 'prefs'");
           EXPECT_EQ(readAppSetting(s, "prefs", "fallback"), "fallback");
       })
        .get();
}

TEST_F(AppBookTest, FailedSetupLeavesNoRowAndNoFile) {
    auto d = tarlo::test::CompanyBook::sampleDetails();
    d.ownerPin = "12";  // refused by createCompany, after the row and file exist
    EXPECT_THROW(setUpCompany(host, *app, d, {}, clock), AppError);
    EXPECT_TRUE(names().empty());
    // Neither the book file nor its write-ahead log may remain.
    EXPECT_FALSE(fileExists("company-1.db"));
    EXPECT_FALSE(fileExists("company-1.db-wal"));

    // A failure in the shop-type setup rolls back createCompany too.
    d.ownerPin = "1234";
    // The failure comes from the apply callback after createCompany has already run in the same
    // transaction.
    EXPECT_THROW(setUpCompany(host, *app, d, [](db::Tx&) { throw std::runtime_error("apply"); }, clock),
                 std::runtime_error);
    EXPECT_TRUE(names().empty());

    const auto row = setUpCompany(host, *app, d, {}, clock);
    EXPECT_EQ(names(), std::vector<std::string>{"Sharma General Store"});
    EXPECT_TRUE(fileExists(row.file));
    EXPECT_FALSE(host.dbIsOpen("sqlite:" + row.file));  // closed after setup
    deleteCompany(host, *app, row.id);
    EXPECT_TRUE(names().empty());
    EXPECT_FALSE(fileExists(row.file));
}

}  // namespace
}  // namespace app::books
