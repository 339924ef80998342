#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/posting/voucher_types.h"
#include "app/units/money.h"

// The shop's own spending (rent, tea, electricity): money out against an
// expense ledger, and the owner's yes for large amounts typed by staff.
namespace app::purchase {

struct ExpenseType {
    std::int64_t ledgerId = 0;
    std::string name{};
    std::string nameLocal{};
    Paise monthTotal{0};  // its entries dated in the month asked for
    std::int64_t entries = 0;
    bool operator==(const ExpenseType&) const = default;
};
// The live ledgers under direct and indirect expenses (round off and
// discount allowed are the program's own), most used first, then by name.
// `month` is "YYYY-MM".
std::vector<ExpenseType> listExpenseTypes(db::Conn& book, std::string_view month);

// A new ledger under indirect expenses; a name with Devanagari in it is its
// own Hindi name too. A CA is refused.
std::int64_t addExpenseType(db::Tx& tx, std::string_view name, std::int64_t userId,
                            const Clock& clock);

// The company setting purchase.expense_approval.
struct ApprovalRule {
    bool enabled = false;
    Paise limit{50000};
    bool operator==(const ApprovalRule&) const = default;
};
ApprovalRule approvalRule(db::Conn& book);
// Needs `settings.manage`.
void setApprovalRule(db::Tx& tx, const ApprovalRule& rule, std::int64_t userId, const Clock& clock);
// Strictly above the limit: a staff expense of exactly the limit goes through.
bool needsApproval(db::Conn& book, std::int64_t userId, Paise amount);

struct Expense {
    std::optional<std::int64_t> ledgerId{};
    Paise amount{0};
    posting::PaymentMode mode = posting::PaymentMode::Cash;
    std::string date{};
    std::string note{};
};

struct SavedExpense {
    enum class Outcome { Recorded, SentToOwner };
    Outcome outcome = Outcome::Recorded;
    std::optional<std::int64_t> voucherId{};  // Recorded
    std::string number{};
    std::string pendingKey{};  // SentToOwner
    std::string ledgerName{};
};

// Refuses no type (`pickExpenseType`), no amount (`typeAmount`), a ledger that
// is not an expense type and a CA. When the owner must say yes, the expense
// waits as a pending one; otherwise it needs `money.out` (or an owner's PIN)
// and is recorded as money out.
SavedExpense saveExpense(db::Tx& tx, const Expense& expense, std::int64_t userId,
                         std::optional<std::string_view> ownerPin, const Clock& clock);
// Money out taken back, or the pending expense dropped.
void undoExpense(db::Tx& tx, const SavedExpense& saved, std::int64_t userId, const Clock& clock);

struct PendingExpense {
    std::string key{};
    std::int64_t ledgerId = 0;
    std::string ledgerName{};
    Paise amount{0};
    std::string mode{};
    std::string date{};
    std::string note{};
    std::int64_t byUserId = 0;
    std::string byName{};
    std::string at{};  // when it was sent
    bool operator==(const PendingExpense&) const = default;
};
// Oldest first.
std::vector<PendingExpense> pendingExpenses(db::Conn& book);

struct ApprovedExpense {
    std::int64_t voucherId = 0;
    PendingExpense pending{};
};
// Needs `money.out`: the money goes out as the staff asked, and the request
// is dropped. Fails with `expenseGone` when it was already decided.
ApprovedExpense approveExpense(db::Tx& tx, std::string_view key, std::int64_t userId,
                               std::optional<std::string_view> ownerPin, const Clock& clock);
void undoApprove(db::Tx& tx, const ApprovedExpense& approved, std::int64_t userId,
                 const Clock& clock);
// Needs `money.out`. Gives what was dropped, for its undo.
PendingExpense rejectExpense(db::Tx& tx, std::string_view key, std::int64_t userId,
                             std::optional<std::string_view> ownerPin, const Clock& clock);
void putBackPending(db::Tx& tx, const PendingExpense& pending, const Clock& clock);

struct RecentExpense {
    std::int64_t voucherId = 0;
    std::string number{}, date{}, ledgerName{}, ledgerNameLocal{};
    Paise amount{0};
    std::string mode{}, narration{};
};
// Active money-out vouchers on an expense type, newest date first.
std::vector<RecentExpense> recentExpenses(db::Conn& book, std::int64_t limit = 12);

}  // namespace app::purchase
