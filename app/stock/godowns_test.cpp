/*
 * Exercises the godown list edits against a freshly created company book. Each test runs the edit
 * functions inside book transactions and checks the outcome three ways: through listGodowns,
 * through direct counts on the godowns table, and through the activity rows for entity 'godown'.
 * The fixture's refusal helper turns a thrown AppError into its key, so refused and accepted edits
 * compare as plain strings. The tests cover trimmed and empty names, how the default moves and
 * passes to the first live godown by id, the stock checks that block a removal, and the refusal of
 * every edit to a staff user.
 */
#include "app/stock/godowns.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/users/users.h"
#include "tests/support/company_book.h"

namespace app::stock {
namespace {

// A new book has one godown, "Shop" (id 1), the default; the owner is user 1.
class GodownsTest : public ::testing::Test {
protected:
    void SetUp() override { book.create(); }

    // The errors key the work was refused with; empty when it went through.
    std::string refusal(const std::function<void(db::Tx&)>& work) {
        // Only AppError is caught, so any other exception from the work still fails the test; the
        // empty string is what stands for an edit that went through.
        try {
            book.tx(work);
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    }
    std::int64_t add(const std::string& name) {
        // The lambda returns the new id, and book.tx hands that value back, so add gives the id of
        // the godown it made.
        return book.tx([&](db::Tx& tx) { return addGodown(tx, name, owner, book.clock); });
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        // The order is the one listGodowns gives (default first, then by id), which is why the
        // tests compare whole sequences.
        for (const auto& g : book.session([](db::Session& s) { return listGodowns(s); }))
            out.push_back(g.name);
        return out;
    }
    std::vector<std::string> activity() {
        std::vector<std::string> out;
        // Ordering by log id makes the vector read in the order the edits happened, each entry
        // being the action and the summary joined by a space.
        for (const auto& r : book.select(
                 "SELECT action, summary FROM activity_log WHERE entity = 'godown' ORDER BY id"))
            out.push_back(r["action"].toText() + " " + r["summary"].toText());
        return out;
    }

    tarlo::test::CompanyBook book;
    std::int64_t owner = 1;
};

TEST_F(GodownsTest, AddRenameAndMakeDefault) {
    // A name of only spaces and a tab counts as empty once trimmed, so it is refused the same way
    // as an empty name.
    EXPECT_EQ(refusal([&](db::Tx& tx) { addGodown(tx, " \t ", owner, book.clock); }),
              "nameRequired");
    const auto back = add("  Back store ");
    EXPECT_EQ(names(), (std::vector<std::string>{"Shop", "Back store"}));
    // Shop is still a live godown, so the new one is not marked default; the list above also shows
    // the surrounding spaces of its name were trimmed.
    EXPECT_EQ(book.count("SELECT is_default FROM godowns WHERE id = ?", {back}), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM godowns WHERE branch_id IS NOT NULL"),
              0);  // no branches yet

    // The local name was of the old name, so it goes with it.
    book.tx([&](db::Tx& tx) { renameGodown(tx, 1, "Counter", owner, book.clock); });
    EXPECT_EQ(book.count("SELECT count(*) FROM godowns WHERE id = 1 AND name = 'Counter' AND "
                         "name_local IS NULL"),
              1);
    EXPECT_EQ(refusal([&](db::Tx& tx) { renameGodown(tx, 1, "", owner, book.clock); }),
              "nameRequired");

    // After this, exactly one row carries the mark, and Back store moves ahead of Counter (id 1)
    // in the list because the default comes first.
    book.tx([&](db::Tx& tx) { makeDefaultGodown(tx, back, owner, book.clock); });
    EXPECT_EQ(book.count("SELECT count(*) FROM godowns WHERE is_default = 1"), 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"Back store", "Counter"}));

    // With branches, a new godown belongs to the first live one.
    book.exec(R"(INSERT INTO branches (id, name, deleted_at, created_at)
                 VALUES (4, 'Old', 'x', 'x'), (5, 'Main road', NULL, 'x'), (6, 'Station', NULL, 'x'))");
    const auto third = add("Cold room");
    EXPECT_EQ(book.count("SELECT branch_id FROM godowns WHERE id = ?", {third}), 5);
    EXPECT_EQ(book.count("SELECT is_default FROM godowns WHERE id = ?", {third}), 0);

    // The refused add and refused rename above left no line, and neither did the raw branch
    // insert, so only the four edits that went through appear.
    EXPECT_EQ(activity(), (std::vector<std::string>{"settings.add Added Back store",
                                                    "settings.rename Renamed Shop to Counter",
                                                    "settings.save Made Back store the main godown",
                                                    "settings.add Added Cold room"}));
}

// Removing the default leaves none marked; the first live godown by id is the
// default then, and the stock without a godown counts in it.
TEST_F(GodownsTest, RemovedDefaultPassesToTheFirstByIdAndUndoes) {
    const auto back = add("Back store");
    const auto front = add("Front");
    // Removing the marked default leaves no row with is_default = 1; listGodowns then leads with
    // back, the live godown with the lowest id.
    book.tx([&](db::Tx& tx) { removeGodown(tx, 1, owner, book.clock); });
    EXPECT_EQ(book.count("SELECT count(*) FROM godowns WHERE is_default = 1"), 0);
    const auto live = book.session([](db::Session& s) { return listGodowns(s); });
    ASSERT_EQ(live.size(), 2u);
    EXPECT_EQ(live[0].id, back);

    book.exec(
        R"(INSERT INTO items (id, name, unit_id, created_at, updated_at) VALUES (9, 'Sugar', 1, 'x', 'x'))");
    // This movement has no godown, so it counts in the first live godown by id, back; that is why
    // back is refused below and front is not.
    book.exec(R"(INSERT INTO stock_movements (item_id, godown_id, date, qty, kind)
                 VALUES (9, NULL, '2026-12-01', 3000, 'purchase'))");
    EXPECT_EQ(refusal([&](db::Tx& tx) { removeGodown(tx, back, owner, book.clock); }),
              "godownHasStock");
    EXPECT_EQ(refusal([&](db::Tx& tx) { removeGodown(tx, front, owner, book.clock); }), "");

    // Removed twice, or brought back while live: someone else got there first.
    EXPECT_EQ(refusal([&](db::Tx& tx) { removeGodown(tx, 1, owner, book.clock); }),
              "changedMeanwhile");
    EXPECT_EQ(refusal([&](db::Tx& tx) { bringBackGodown(tx, back, owner, book.clock); }),
              "changedMeanwhile");
    // Bringing Shop back does not mark it default again, but its id 1 is the lowest, so it leads
    // the list and the stock without a godown now sits in it.
    book.tx([&](db::Tx& tx) { bringBackGodown(tx, 1, owner, book.clock); });
    EXPECT_EQ(names(), (std::vector<std::string>{"Shop", "Back store"}));
    // Shop is first by id again, so the stock without a godown is in it now.
    EXPECT_EQ(refusal([&](db::Tx& tx) { removeGodown(tx, 1, owner, book.clock); }),
              "godownHasStock");
    // With the godown-less stock now counted in Shop, back holds nothing and may go.
    EXPECT_EQ(refusal([&](db::Tx& tx) { removeGodown(tx, back, owner, book.clock); }), "");

    // The last one gone, the next one added is the default.
    book.exec("UPDATE godowns SET deleted_at = 'x'");
    const auto fresh = add("New shop");
    EXPECT_EQ(book.count("SELECT is_default FROM godowns WHERE id = ?", {fresh}), 1);
}

TEST_F(GodownsTest, RefusesToRemoveAGodownThatHoldsStock) {
    const auto back = add("Back store");
    book.exec(
        R"(INSERT INTO items (id, kind, name, unit_id, opening_stock, deleted_at, created_at, updated_at)
                 VALUES (1, 'goods', 'Rice', 1, 0, NULL, 'x', 'x'),
                        (2, 'goods', 'Dal', 1, 0, NULL, 'x', 'x'),
                        (3, 'goods', 'Old soap', 1, 0, 'x', 'x', 'x'),
                        (4, 'service', 'Delivery', 1, 0, NULL, 'x', 'x'))");
    // shopRefused and backRefused give the expected answer for godown 1 and for back under the
    // same fixture.
    struct Case {
        const char* name;
        const char* fixture;
        bool shopRefused, backRefused;
    };
    // Stock is judged per item and only for live goods: a zero sum per item is empty, any nonzero
    // sum (even below zero) holds stock, and opening stock and godown-less movements count in
    // Shop; for example 2000 opening minus a 2000 sale leaves Shop empty.
    const Case cases[] = {
        {"nothing anywhere", "", false, false},
        {"in the back",
         "INSERT INTO stock_movements (item_id, godown_id, date, qty, kind) VALUES (1, 2, 'd', "
         "500, 'purchase')",
         false, true},
        {"in and out again",
         "INSERT INTO stock_movements (item_id, godown_id, date, qty, kind) VALUES (1, 2, 'd', "
         "500, 'purchase'), "
         "(1, 2, 'd', -500, 'sale')",
         false, false},
        // One item's plus does not hide another's minus.
        {"two items that add to zero",
         "INSERT INTO stock_movements (item_id, godown_id, date, qty, kind) VALUES (1, 2, 'd', "
         "500, 'purchase'), "
         "(2, 2, 'd', -500, 'sale')",
         false, true},
        {"below zero",
         "INSERT INTO stock_movements (item_id, godown_id, date, qty, kind) VALUES (1, 2, 'd', -1, "
         "'sale')",
         false, true},
        {"of an item in the trash",
         "INSERT INTO stock_movements (item_id, godown_id, date, qty, kind) VALUES (3, 2, 'd', "
         "500, 'purchase')",
         false, false},
        {"without a godown",
         "INSERT INTO stock_movements (item_id, date, qty, kind) VALUES (1, 'd', 500, 'purchase')",
         true, false},
        {"opening stock of goods", "UPDATE items SET opening_stock = 2000 WHERE id = 2", true,
         false},
        {"opening stock of the trash", "UPDATE items SET opening_stock = 2000 WHERE id = 3", false,
         false},
        {"opening stock of a service", "UPDATE items SET opening_stock = 2000 WHERE id = 4", false,
         false},
        // The opening stock sold off the default leaves it empty.
        {"opening stock sold",
         "UPDATE items SET opening_stock = 2000 WHERE id = 2; "
         "INSERT INTO stock_movements (item_id, date, qty, kind) VALUES (2, 'd', -2000, 'sale')",
         false, false},
    };
    // Throwing this local type out of the work makes book.tx undo the fixture and any removal;
    // catching it outside lets the loop go on.
    struct Rollback {};
    for (const auto& c : cases) {
        for (const std::int64_t godown : {std::int64_t{1}, back}) {
            std::string key;
            // Each case in a transaction that is rolled back, so the next starts clean.
            try {
                book.tx([&](db::Tx& tx) {
                    if (*c.fixture) tx.script(c.fixture);
                    try {
                        removeGodown(tx, godown, owner, book.clock);
                    } catch (const AppError& e) {
                        // The key is saved before the Rollback throw, so it survives the undo.
                        key = e.key();
                    }
                    throw Rollback{};
                });
            } catch (const Rollback&) {
            }
            const bool refused = godown == 1 ? c.shopRefused : c.backRefused;
            // The streamed name and godown id say which of the 22 checks failed.
            EXPECT_EQ(key, refused ? "godownHasStock" : "") << c.name << ", godown " << godown;
        }
    }
    // The refusal names the godown, for the message.
    book.exec(
        "INSERT INTO stock_movements (item_id, godown_id, date, qty, kind) VALUES (1, 2, 'd', 500, "
        "'purchase')");
    try {
        book.tx([&](db::Tx& tx) { removeGodown(tx, back, owner, book.clock); });
        FAIL() << "removed a godown holding stock";
    } catch (const AppError& e) {
        EXPECT_EQ(e.key(), "godownHasStock");
        // The refusal carries the godown's name under "name" for the message text.
        EXPECT_EQ(e.args().at("name"), TextArg(std::string("Back store")));
    }
    // Both godowns are still live after the refused removal.
    EXPECT_EQ(book.count("SELECT count(*) FROM godowns WHERE deleted_at IS NULL"), 2);
}

TEST_F(GodownsTest, StaffMayNotChangeTheList) {
    const auto staff = book.tx([&](db::Tx& tx) {
        return users::createUser(tx, owner, "Meena", users::Role::Staff, "5555",
                                 users::DetailedView::No, book.clock);
    });
    const std::function<void(db::Tx&)> edits[] = {
        [&](db::Tx& tx) { addGodown(tx, "Back", staff, book.clock); },
        [&](db::Tx& tx) { renameGodown(tx, 1, "Back", staff, book.clock); },
        [&](db::Tx& tx) { removeGodown(tx, 1, staff, book.clock); },
        [&](db::Tx& tx) { bringBackGodown(tx, 1, staff, book.clock); },
        [&](db::Tx& tx) { makeDefaultGodown(tx, 1, staff, book.clock); },
    };
    // Each of the five edits is refused with the same key for a staff user.
    for (const auto& edit : edits) EXPECT_EQ(refusal(edit), "notAllowed");
    EXPECT_EQ(names(), (std::vector<std::string>{"Shop"}));
    // None of the refused edits wrote an activity line.
    EXPECT_EQ(activity(), std::vector<std::string>{});
}

}  // namespace
}  // namespace app::stock
