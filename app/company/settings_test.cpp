/*
 * Checks that settings reads fall back to built-in defaults or to a caller's fallback, that an
 * undecodable stored value reads as its default, and that repeated writes keep one row holding the
 * latest value and clock time. Also checks that switches can be set and read back by key, and that
 * an unknown key throws.
 */
#include "app/company/settings.h"

#include <gtest/gtest.h>

#include "tests/support/company_book.h"

namespace app::company {
namespace {

using nlohmann::json;

TEST(Settings, DefaultsFallbacksAndUpsert) {
    tarlo::test::CompanyBook book;
    book.session([&](db::Session& s) {
        // No row exists yet, so the built-in default comes back.
        EXPECT_EQ(readSetting(s, "billing.walkin_name"), json("Walk-in"));
        EXPECT_EQ(readSetting(s, "no.such.key"), std::nullopt);
        EXPECT_EQ(readSetting(s, "no.such.key", json(5)), json(5));
        // Nested defaults come back as whole objects, so their fields can be read.
        EXPECT_EQ(readSetting(s, "purchase.expense_approval")->at("limit"), 50000);

        // Stores undecodable JSON under a key that has a default; the read that follows must fall
        // back instead of throwing.
        s.execute("INSERT INTO settings VALUES ('billing.walkin_name', '{broken', 'x')");
        EXPECT_EQ(readSetting(s, "billing.walkin_name"), json("Walk-in"));

        writeSetting(s, "print.copies", 2, book.clock);
        // Moving the clock between the two writes shows that updated_at follows the second write.
        book.clock.advance(std::chrono::seconds(1));
        writeSetting(s, "print.copies", 3, book.clock);
        const auto rows = s.select("SELECT value, updated_at FROM settings WHERE key = 'print.copies'");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["value"].toText(), "3");
        EXPECT_EQ(rows[0]["updated_at"].toText(), "2026-12-14T06:00:01.000Z");
        EXPECT_EQ(readSetting(s, "print.copies"), json(3));
    });
}

TEST(Settings, SwitchesByKey) {
    tarlo::test::CompanyBook book;
    book.create();
    book.session([&](db::Session& s) {
        EXPECT_FALSE(readSwitches(s).at("tds"));
        setSwitch(s, "tds", true, book.clock);
        EXPECT_TRUE(readSwitches(s).at("tds"));
        // The unknown key is rejected before any UPDATE runs.
        EXPECT_THROW(setSwitch(s, "no_such_switch", true, book.clock), std::invalid_argument);
    });
}

}  // namespace
}  // namespace app::company
