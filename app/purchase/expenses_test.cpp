/*
 * Tests the expense flow against a freshly created company book: each test gets an owner, a staff
 * user, a CA and two expense types, Rent and a tea type with a Devanagari name. Writes go through
 * book.tx and reads through book.session. errorKey turns an AppError into its key so a refusal can
 * be compared as a string.
 */
#include "app/purchase/expenses.h"

#include <gtest/gtest.h>

#include "app/company/chart.h"
#include "app/core/errors.h"
#include "app/users/users.h"
#include "tests/support/company_book.h"

namespace app::purchase {
namespace {

class Expenses : public ::testing::Test {
protected:
    // The owner id is read from the new book's users; staff and CA get their own PINs, and the
    // owner makes both expense types so no permission needs setting up.
    void SetUp() override {
        book.create();
        owner = book.count("SELECT id FROM users");
        book.tx([&](db::Tx& tx) {
            staff = users::createUser(tx, owner, "Ravi", users::Role::Staff, "2222",
                                      users::DetailedView::No, book.clock);
            ca = users::createUser(tx, owner, "Mehta CA", users::Role::Ca, "3333",
                                   users::DetailedView::No, book.clock);
            rent = addExpenseType(tx, "Rent", owner, book.clock);
            tea = addExpenseType(tx, "चाय", owner, book.clock);
        });
    }

    // Saves one expense in its own transaction, at a fixed date inside the month the listing test
    // asks for; pin is passed as the owner's PIN.
    SavedExpense spend(std::int64_t ledger, std::int64_t paise, std::int64_t user,
                       std::optional<std::string_view> pin = std::nullopt) {
        return book.tx([&](db::Tx& tx) {
            return saveExpense(tx, {.ledgerId = ledger, .amount = Paise{paise}, .date = "2026-12-14"},
                               user, pin, book.clock);
        });
    }

    // Gives the key of a thrown AppError, or an empty string when f doesn't throw; other
    // exceptions pass through.
    std::string errorKey(const std::function<void()>& f) {
        try {
            f();
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    }


    tarlo::test::CompanyBook book;
    std::int64_t owner = 0, staff = 0, ca = 0, rent = 0, tea = 0;
};

// Tea gets two entries this month (2000 + 3000 = 5000 paise) and rent one entry in the month
// before, so tea sorts first on entries and rent's month total is zero.
TEST_F(Expenses, TypesComeMostUsedFirstWithTheirMonth) {
    spend(tea, 2000, owner);
    spend(tea, 3000, owner);
    book.tx([&](db::Tx& tx) {
        saveExpense(tx, {.ledgerId = rent, .amount = Paise{900000}, .date = "2026-11-30"}, owner,
                    std::nullopt, book.clock);
    });
    const auto types = book.session([&](db::Conn& c) { return listExpenseTypes(c, "2026-12"); });
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types[0].ledgerId, tea);
    EXPECT_EQ(types[0].entries, 2);
    EXPECT_EQ(types[0].monthTotal, Paise{5000});
    EXPECT_EQ(types[0].nameLocal, "चाय") << "a Devanagari name is its own Hindi name";
    EXPECT_EQ(types[1].ledgerId, rent);
    EXPECT_EQ(types[1].monthTotal, Paise{0}) << "November's rent is not December's";
    EXPECT_TRUE(types[1].nameLocal.empty());
    // Round off and discount allowed must be left out of every listed type.
    for (const auto& t : types) {
        EXPECT_NE(t.name, "Round Off");
        EXPECT_NE(t.ledgerId, book.session([](db::Conn& c) { return company::ledgerIdByCode(c, "discount_allowed"); }));
    }
}

// With a 50000 paise limit, staff at exactly the limit record, one paisa over goes to the owner,
// and the owner records any amount, so only the 50001 request ends up pending.
TEST_F(Expenses, ApprovalIsNeededStrictlyAboveTheLimit) {
    book.tx([&](db::Tx& tx) {
        setApprovalRule(tx, {.enabled = true, .limit = Paise{50000}}, owner, book.clock);
    });
    struct Case {
        std::int64_t user;
        std::int64_t amount;
        SavedExpense::Outcome outcome;
    };
    const Case cases[] = {
        {staff, 50000, SavedExpense::Outcome::Recorded},
        {staff, 50001, SavedExpense::Outcome::SentToOwner},
        {owner, 900000, SavedExpense::Outcome::Recorded},
    };
    for (const auto& c : cases) {
        // Each case passes 1234, which the test book accepts as the owner's PIN for money.out, so
        // only the approval rule decides the outcome.
        const auto saved = spend(rent, c.amount, c.user, "1234");
        EXPECT_EQ(saved.outcome, c.outcome) << c.amount;
    }
    const auto pending = book.session([&](db::Conn& c) { return pendingExpenses(c); });
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].amount, Paise{50001});
    EXPECT_EQ(pending[0].byUserId, staff);
    EXPECT_EQ(pending[0].byName, "Ravi");
}

// Staff with no PIN lack money.out but record with the owner's PIN; a CA is refused even with it,
// and a zero amount, no ledger and the cash ledger each give their own key.
TEST_F(Expenses, AtOrBelowTheLimitStaffNeedMoneyOutAndACaNeverSpends) {
    EXPECT_EQ(errorKey([&] { spend(rent, 100, staff); }), "notAllowed");
    EXPECT_EQ(spend(rent, 100, staff, "1234").outcome, SavedExpense::Outcome::Recorded);
    EXPECT_EQ(errorKey([&] { spend(rent, 100, ca, "1234"); }), "notAllowed");
    EXPECT_EQ(errorKey([&] { spend(rent, 0, owner); }), "typeAmount");
    EXPECT_EQ(errorKey([&] {
                  book.tx([&](db::Tx& tx) {
                      saveExpense(tx, {.amount = Paise{100}, .date = "2026-12-14"}, owner,
                                  std::nullopt, book.clock);
                  });
              }),
              "pickExpenseType");
    const auto cash = book.session([](db::Conn& c) { return company::ledgerIdByCode(c, "cash"); });
    EXPECT_EQ(errorKey([&] { spend(cash, 100, owner); }), "pickExpenseType")
        << "only an expense ledger takes an expense";
}

// Two staff requests above the limit wait; staff can't approve, the owner approves the older rent
// one, and undoing that removes the voucher and restores both requests.
TEST_F(Expenses, OwnerApprovesOrRejectsAndUndoPutsTheRequestBack) {
    book.tx([&](db::Tx& tx) {
        setApprovalRule(tx, {.enabled = true, .limit = Paise{50000}}, owner, book.clock);
    });
    spend(rent, 70000, staff);
    spend(tea, 80000, staff);
    auto pending = book.session([&](db::Conn& c) { return pendingExpenses(c); });
    ASSERT_EQ(pending.size(), 2u);

    EXPECT_EQ(errorKey([&] {
                  book.tx([&](db::Tx& tx) { approveExpense(tx, pending[0].key, staff, std::nullopt, book.clock); });
              }),
              "notAllowed");
    const auto approved = book.tx(
        [&](db::Tx& tx) { return approveExpense(tx, pending[0].key, owner, std::nullopt, book.clock); });
    auto recent = book.session([&](db::Conn& c) { return recentExpenses(c, 8); });
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].amount, Paise{70000});
    EXPECT_EQ(recent[0].ledgerName, "Rent");

    book.tx([&](db::Tx& tx) { undoApprove(tx, approved, owner, book.clock); });
    EXPECT_TRUE(book.session([&](db::Conn& c) { return recentExpenses(c, 8); }).empty());
    EXPECT_EQ(book.session([&](db::Conn& c) { return pendingExpenses(c); }).size(), 2u);

    // Rejecting and putting back restores an equal request, key and sent time included, in second
    // place.
    const auto rejected = book.tx(
        [&](db::Tx& tx) { return rejectExpense(tx, pending[1].key, owner, std::nullopt, book.clock); });
    EXPECT_EQ(book.session([&](db::Conn& c) { return pendingExpenses(c); }).size(), 1u);
    book.tx([&](db::Tx& tx) { putBackPending(tx, rejected, book.clock); });
    pending = book.session([&](db::Conn& c) { return pendingExpenses(c); });
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending[1], rejected);
    // A key with no draft fails as a request already decided.
    EXPECT_EQ(errorKey([&] {
                  book.tx([&](db::Tx& tx) {
                      rejectExpense(tx, "expense.pending:none", owner, std::nullopt, book.clock);
                  });
              }),
              "expenseGone");
}

// Undoing a recorded save cancels its voucher so it leaves the recent list; adding " rent " again
// is expected to be refused as a taken name, since the name is trimmed before createLedger sees
// it.
TEST_F(Expenses, UndoTakesTheMoneyBack) {
    const auto saved = spend(rent, 12000, owner);
    book.tx([&](db::Tx& tx) { undoExpense(tx, saved, owner, book.clock); });
    EXPECT_TRUE(book.session([&](db::Conn& c) { return recentExpenses(c, 8); }).empty());
    EXPECT_EQ(errorKey([&] {
                  book.tx([&](db::Tx& tx) { addExpenseType(tx, " rent ", owner, book.clock); });
              }),
              "ledgerNameTaken");
}

}  // namespace
}  // namespace app::purchase
