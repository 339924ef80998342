/*
 * Exercises the branch and department functions against a fresh company book per test: placeName's
 * trimming, the list order and single main mark through add, make-main, remove and bring-back, the
 * activity lines each accepted edit writes, departments and the branch a department or godown
 * belongs to, and the notAllowed refusal for a staff user. Every change runs inside book.tx, and
 * refusal turns an AppError into its key so a refused case can be compared with a string.
 */
#include "app/company/branches.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/users/users.h"
#include "tests/support/company_book.h"

namespace app::company {
namespace {

class BranchesTest : public ::testing::Test {
protected:
    void SetUp() override { book.create(); }

    // Runs the work in a transaction and gives the AppError key it raised, or an empty string when
    // it went through; any other exception escapes and fails the test.
    std::string refusal(const std::function<void(db::Tx&)>& work) {
        try {
            book.tx(work);
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    }
    // Names as listed, the main one marked with a star.
    std::vector<std::string> branches() {
        std::vector<std::string> out;
        for (const auto& b : book.session([](db::Session& s) { return listBranches(s); }))
            out.push_back(b.name + (b.isMain ? "*" : ""));
        return out;
    }
    // Adds a branch as owner, the user every permitted edit in these tests acts as.
    std::int64_t addB(const std::string& name) {
        return book.tx([&](db::Tx& tx) { return addBranch(tx, name, owner, book.clock); });
    }

    tarlo::test::CompanyBook book;
    std::int64_t owner = 1;
};

TEST(PlaceName, TrimsAndRefusesEmpty) {
    EXPECT_EQ(placeName("  Station road\n"), "Station road");
    EXPECT_EQ(placeName("गोदाम"), "गोदाम");
    // Nothing at all, spaces alone and tab, CR and LF alone must each throw nameRequired; a call
    // that returns is a failure.
    for (const char* empty : {"", "   ", "\t\r\n"}) {
        try {
            placeName(empty);
            ADD_FAILURE() << "accepted an empty name";
        } catch (const AppError& e) {
            EXPECT_EQ(e.key(), "nameRequired");
        }
    }
}

// The first branch is the main one; the others follow by name whatever
// their letter case; removing the main one leaves none marked and the first
// by id heads the list, until it is brought back and made main again.
TEST_F(BranchesTest, MainFirstThenByName) {
    EXPECT_TRUE(branches().empty());
    const auto zoo = addB("Zoo road");
    const auto market = addB("market");
    // Stored trimmed as Bazaar; Zoo road is starred only because it was added to an empty list.
    const auto bazaar = addB(" Bazaar ");
    EXPECT_EQ(branches(), (std::vector<std::string>{"Zoo road*", "Bazaar", "market"}));

    book.tx([&](db::Tx& tx) { makeMainBranch(tx, market, owner, book.clock); });
    EXPECT_EQ(branches(), (std::vector<std::string>{"market*", "Bazaar", "Zoo road"}));
    // Exactly one row is marked default, so making market main took the mark off Zoo road.
    EXPECT_EQ(book.count("SELECT count(*) FROM branches WHERE is_default = 1"), 1);

    book.tx([&](db::Tx& tx) { removeBranch(tx, market, owner, book.clock); });
    // Zoo road heads the list and is starred through isMain even though no row is marked, as the
    // lowest live id.
    EXPECT_EQ(book.count("SELECT count(*) FROM branches WHERE is_default = 1"), 0);
    EXPECT_EQ(branches(), (std::vector<std::string>{"Zoo road*", "Bazaar"}));
    EXPECT_EQ(refusal([&](db::Tx& tx) { makeMainBranch(tx, market, owner, book.clock); }),
              "changedMeanwhile");
    // Bringing a branch back does not restore its main mark, so the test asks for it again in the
    // same transaction.
    book.tx([&](db::Tx& tx) {
        bringBackBranch(tx, market, owner, book.clock);
        makeMainBranch(tx, market, owner, book.clock);
    });
    EXPECT_EQ(branches(), (std::vector<std::string>{"market*", "Bazaar", "Zoo road"}));

    book.tx([&](db::Tx& tx) { renameBranch(tx, bazaar, "Anand nagar", owner, book.clock); });
    EXPECT_EQ(branches(), (std::vector<std::string>{"market*", "Anand nagar", "Zoo road"}));
    EXPECT_EQ(refusal([&](db::Tx& tx) { renameBranch(tx, zoo, " ", owner, book.clock); }),
              "nameRequired");

    // Eight lines in id order: the refused make-main and the refused blank rename left none, and a
    // rename's summary names both the old and the new name.
    std::vector<std::string> lines;
    for (const auto& r : book.select(
             "SELECT action, summary FROM activity_log WHERE entity = 'branch' ORDER BY id"))
        lines.push_back(r["action"].toText() + " " + r["summary"].toText());
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "settings.add Added Zoo road", "settings.add Added market",
                         "settings.add Added Bazaar", "settings.save Made market the main branch",
                         "settings.remove Removed market", "settings.restore Brought back market",
                         "settings.save Made market the main branch",
                         "settings.rename Renamed Bazaar to Anand nagar"}));
}

TEST_F(BranchesTest, DepartmentsAndTheirBranch) {
    const auto main = addB("Main road");
    const auto counter =
        book.tx([&](db::Tx& tx) { return addDepartment(tx, "Counter", owner, book.clock); });
    const auto delivery =
        book.tx([&](db::Tx& tx) { return addDepartment(tx, "delivery", owner, book.clock); });
    book.tx([&](db::Tx& tx) { setDepartmentBranch(tx, delivery, main, owner, book.clock); });
    auto list = book.session([](db::Session& s) { return listDepartments(s); });
    // Counter has no branch, meaning every branch; by name, Counter comes before delivery.
    EXPECT_EQ(list, (std::vector<Department>{{counter, "Counter", std::nullopt},
                                             {delivery, "delivery", main}}));

    // Three edits in one transaction; afterwards Counter is gone from the list and delivery's
    // branch is cleared back to every branch.
    book.tx([&](db::Tx& tx) {
        removeDepartment(tx, counter, owner, book.clock);
        renameDepartment(tx, delivery, "Home delivery", owner, book.clock);
        setDepartmentBranch(tx, delivery, std::nullopt, owner, book.clock);
    });
    list = book.session([](db::Session& s) { return listDepartments(s); });
    EXPECT_EQ(list, (std::vector<Department>{{delivery, "Home delivery", std::nullopt}}));
    book.tx([&](db::Tx& tx) { bringBackDepartment(tx, counter, owner, book.clock); });
    EXPECT_EQ(book.session([](db::Session& s) { return listDepartments(s); }).size(), 2u);

    // A godown or department cannot go to a branch that is gone.
    book.tx([&](db::Tx& tx) { setGodownBranch(tx, 1, main, owner, book.clock); });
    // count gives the single value the query returns, here the godown's branch id.
    EXPECT_EQ(book.count("SELECT branch_id FROM godowns WHERE id = 1"), main);
    book.tx([&](db::Tx& tx) { removeBranch(tx, main, owner, book.clock); });
    EXPECT_EQ(refusal([&](db::Tx& tx) { setGodownBranch(tx, 1, main, owner, book.clock); }),
              "changedMeanwhile");
    EXPECT_EQ(
        refusal([&](db::Tx& tx) { setDepartmentBranch(tx, counter, main, owner, book.clock); }),
        "changedMeanwhile");
    // Exactly one line with this summary after godown 1 was assigned once and then refused once.
    EXPECT_EQ(
        book.count("SELECT count(*) FROM activity_log WHERE summary = 'Shop belongs to Main road'"),
        1);
}

TEST_F(BranchesTest, StaffMayNotChangeThem) {
    const auto branch = addB("Main road");
    const auto team =
        book.tx([&](db::Tx& tx) { return addDepartment(tx, "Counter", owner, book.clock); });
    // A staff-role user, created by the owner; its id is then passed as the acting user.
    const auto staff = book.tx([&](db::Tx& tx) {
        return users::createUser(tx, owner, "Meena", users::Role::Staff, "5555",
                                 users::DetailedView::No, book.clock);
    });
    const std::function<void(db::Tx&)> edits[] = {
        [&](db::Tx& tx) { addBranch(tx, "Second", staff, book.clock); },
        [&](db::Tx& tx) { renameBranch(tx, branch, "Second", staff, book.clock); },
        [&](db::Tx& tx) { removeBranch(tx, branch, staff, book.clock); },
        [&](db::Tx& tx) { makeMainBranch(tx, branch, staff, book.clock); },
        [&](db::Tx& tx) { addDepartment(tx, "Store", staff, book.clock); },
        [&](db::Tx& tx) { removeDepartment(tx, team, staff, book.clock); },
        [&](db::Tx& tx) { setDepartmentBranch(tx, team, branch, staff, book.clock); },
        [&](db::Tx& tx) { setGodownBranch(tx, 1, branch, staff, book.clock); },
    };
    // Each of the eight edits is refused with notAllowed, and none leaves an activity line under
    // the staff user's id.
    for (const auto& edit : edits) EXPECT_EQ(refusal(edit), "notAllowed");
    EXPECT_EQ(book.count("SELECT count(*) FROM activity_log WHERE user_id = ?", {staff}), 0);
}

}  // namespace
}  // namespace app::company
