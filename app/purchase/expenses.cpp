/*
 * Records the shop's expenses as payment vouchers against ledgers under the expense groups, and
 * holds large staff expenses as pending drafts until someone with money.out approves or rejects
 * them. saveExpense checks the request, then does one of two things: it writes a draft of kind
 * expense.pending when needsApproval says so, or it posts the voucher through moneyOut.
 * approveExpense and rejectExpense take the draft out again, and undoApprove and putBackPending
 * write it back under its old key. kExpenseLedgers is a WITH prefix that each ledger query here
 * appends its own SELECT to, so they all agree on what an expense ledger is.
 */
#include "app/purchase/expenses.h"

#include "app/company/chart.h"
#include "app/company/settings.h"
#include "app/core/errors.h"
#include "app/core/keys.h"
#include "app/core/utf8.h"
#include "app/posting/voucher_posting.h"
#include "app/safety/activity_log.h"
#include "app/sale/drafts.h"
#include "app/users/users.h"

namespace app::purchase {

namespace {

using nlohmann::json;

// Draft kind that marks a pending expense; takePending refuses any draft of another kind, so
// another draft's key can't be approved as money out.
constexpr std::string_view kPendingKind = "expense.pending";
// Key of the company setting that approvalRule reads and setApprovalRule writes.
constexpr std::string_view kSettingKey = "purchase.expense_approval";

// The groups below direct and indirect expenses, however deep; UNION (not
// UNION ALL) ends a parent loop in the data.
constexpr std::string_view kExpenseLedgers = R"(
    WITH RECURSIVE expense_groups(id) AS (
        SELECT id
        FROM ledger_groups
        WHERE code IN ('indirect_expenses', 'direct_expenses')
        UNION
        SELECT c.id
        FROM ledger_groups c
        JOIN expense_groups g ON c.parent_id = g.id
    ),
    expense_ledgers AS (
        SELECT l.id, l.name, l.name_local
        FROM ledgers l
        WHERE l.group_id IN (SELECT id FROM expense_groups)
          AND l.deleted_at IS NULL
          AND (l.code IS NULL OR l.code NOT IN ('round_off', 'discount_allowed'))
    ))";

// Passes the PIN through unchanged, as the view that requirePermission is given in saveExpense.
std::optional<std::string_view> pinView(std::optional<std::string_view> pin) { return pin; }

// Copies the PIN view into an owned string for CreateOptions, keeping an absent PIN absent.
std::optional<std::string> pinText(std::optional<std::string_view> pin) {
    return pin ? std::optional<std::string>(std::string(*pin)) : std::nullopt;
}

// Each write here calls this first, so a missing or inactive user is refused with notAllowed
// before any other check; the user is returned so saveExpense can put their name on a pending
// request.
users::User actingUser(db::Conn& book, std::int64_t userId) {
    const auto user = users::findUser(book, userId);
    if (!user || !user->isActive) throw AppError("notAllowed");
    // A CA looks at the books; spending the shop's money is not theirs to
    // record, not even with an owner standing by.
    if (user->role == users::Role::Ca) throw AppError("notAllowed");
    return *user;
}

// Checks that a ledger is an expense type and fetches its name: the id must be a live ledger under
// the expense groups, other than round off and discount allowed, or pickExpenseType is thrown,
// which is how a cash ledger is refused.
std::string expenseName(db::Conn& book, std::int64_t ledgerId) {
    std::string sql(kExpenseLedgers);
    sql += R"(
        SELECT name
        FROM expense_ledgers
        WHERE id = ?)";
    const auto rows = book.select(sql, {ledgerId});
    if (rows.empty()) throw AppError("pickExpenseType");
    return rows[0]["name"].toText();
}

// Reads one code point at a time, with utf8::next moving pos past each, and answers whether any
// lies in the Devanagari block U+0900 to U+097F.
bool hasDevanagari(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = utf8::next(text, pos);
        if (c >= 0x0900 && c <= 0x097F) return true;
    }
    return false;
}

// Posts a payment voucher with the expense ledger as its counter ledger; the note is trimmed into
// the narration and the PIN is handed to createVoucher as an owned string.
posting::CreateResult moneyOut(db::Tx& tx, std::int64_t ledgerId, Paise amount,
                               posting::PaymentMode mode, const std::string& date,
                               const std::string& note, std::int64_t userId,
                               std::optional<std::string_view> ownerPin, const Clock& clock) {
    posting::MoneyInput in;
    in.type = posting::VoucherType::Payment;
    in.date = date;
    in.counterLedgerId = ledgerId;
    in.mode = mode;
    in.amount = amount;
    in.narration = utf8::trimmed(note);
    posting::CreateOptions options;
    options.userId = userId;
    options.ownerPin = pinText(ownerPin);
    return posting::createVoucher(tx, in, options, clock);
}

// Builds the draft payload; the amount goes in as its plain paise count and the mode as its code
// string, which pendingOf reads back.
json pendingJson(const PendingExpense& p) {
    return {{"ledgerId", p.ledgerId}, {"ledgerName", p.ledgerName}, {"amount", p.amount.count()},
            {"mode", p.mode},         {"date", p.date},             {"note", p.note},
            {"byUserId", p.byUserId}, {"byName", p.byName},         {"key", p.key},
            {"at", p.at}};
}

// Rebuilds a pending expense from a draft payload; a field that is missing or of the wrong JSON
// type becomes an empty string or zero rather than an error.
PendingExpense pendingOf(const std::string& key, const json& j) {
    PendingExpense p;
    p.key = key;
    const auto text = [&](const char* name) {
        const auto it = j.find(name);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto number = [&](const char* name) {
        const auto it = j.find(name);
        return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    };
    p.ledgerId = number("ledgerId");
    p.ledgerName = text("ledgerName");
    p.amount = Paise{number("amount")};
    p.mode = text("mode");
    p.date = text("date");
    p.note = text("note");
    p.byUserId = number("byUserId");
    p.byName = text("byName");
    p.at = text("at");
    return p;
}

// Stores the request as a draft under its own key, labelled with the ledger name; writing an
// existing key again is how putBackPending restores a request.
void writePending(db::Tx& tx, const PendingExpense& p, const Clock& clock) {
    sale::DraftRecord r;
    r.key = p.key;
    r.kind = std::string(kPendingKind);
    r.route = sale::StoredRoute{"purchase.expenses", json::object()};
    r.label = p.ledgerName;
    r.payload = pendingJson(p);
    sale::writeDraft(tx, r, clock);
}

// Reads and then deletes the draft; a missing key or a draft of another kind throws expenseGone,
// so a request already approved or rejected can't be decided twice.
PendingExpense takePending(db::Tx& tx, std::string_view key) {
    const auto stored = sale::readDraft(tx, key);
    if (!stored || stored->kind != kPendingKind) throw AppError("expenseGone");
    sale::deleteDraft(tx, key);
    return pendingOf(stored->key, stored->payload);
}

}  // namespace

// month_total sums only entries whose date starts with the given month, while entries counts every
// entry ever, so a ledger used in other months still sorts high. Example: tea entries of 2000 and
// 3000 paise this month give month_total 5000 and entries 2. The LEFT JOIN keeps unused ledgers
// with 0 of each.
std::vector<ExpenseType> listExpenseTypes(db::Conn& book, std::string_view month) {
    std::vector<ExpenseType> out;
    for (const auto& r : book.select(std::string(kExpenseLedgers) + R"(
            SELECT l.id, l.name, l.name_local,
                   COALESCE(sum(CASE WHEN substr(e.date, 1, 7) = ? THEN e.amount END), 0) AS month_total,
                   count(e.id) AS entries
            FROM expense_ledgers l
            LEFT JOIN ledger_entries e ON e.ledger_id = l.id
            GROUP BY l.id
            ORDER BY entries DESC, l.name, l.id)",
                                     {month}))
        out.push_back({r["id"].toInt(), r["name"].toText(), r["name_local"].textOr(""),
                       Paise{r["month_total"].toInt()}, r["entries"].toInt()});
    return out;
}

std::int64_t addExpenseType(db::Tx& tx, std::string_view name, std::int64_t userId,
                            const Clock& clock) {
    // Called for its checks only, so a CA or inactive user is refused before any ledger is made.
    actingUser(tx, userId);
    const std::string trimmed = utf8::trimmed(name);
    // The Devanagari test decides whether the trimmed name also becomes the local name; a plain
    // ASCII name leaves the local name empty.
    const std::int64_t id = company::createLedger(
        tx, {trimmed, hasDevanagari(trimmed) ? trimmed : std::string(), "indirect_expenses"}, clock);
    safety::logActivity(tx,
                        {.userId = userId,
                         .action = "ledger.create",
                         .entity = "ledger",
                         .entityId = id,
                         .summary = trimmed,
                         .details = std::nullopt},
                        clock);
    return id;
}

// Starts from the struct defaults (off, limit 50000 paise) and overrides a field only when the
// setting is an object and that field has the right JSON type.
ApprovalRule approvalRule(db::Conn& book) {
    ApprovalRule rule;
    const auto stored = company::readSetting(book, kSettingKey);
    if (!stored || !stored->is_object()) return rule;
    if (const auto it = stored->find("enabled"); it != stored->end() && it->is_boolean())
        rule.enabled = it->get<bool>();
    if (const auto it = stored->find("limit"); it != stored->end() && it->is_number_integer())
        rule.limit = Paise{it->get<std::int64_t>()};
    return rule;
}

// The permission check comes first so a refused user writes nothing; the limit is stored as its
// paise count.
void setApprovalRule(db::Tx& tx, const ApprovalRule& rule, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, "settings.manage");
    company::writeSetting(tx, kSettingKey, {{"enabled", rule.enabled}, {"limit", rule.limit.count()}},
                          clock);
}

// An owner never needs approval; any other user, or an id with no user, needs it only when the
// rule is on and the amount is strictly above the limit. With limit 50000, 50000 gives false and
// 50001 gives true.
bool needsApproval(db::Conn& book, std::int64_t userId, Paise amount) {
    const auto user = users::findUser(book, userId);
    if (user && user->role == users::Role::Owner) return false;
    const ApprovalRule rule = approvalRule(book);
    return rule.enabled && amount > rule.limit;
}

SavedExpense saveExpense(db::Tx& tx, const Expense& expense, std::int64_t userId,
                         std::optional<std::string_view> ownerPin, const Clock& clock) {
    // Checks run in this order: type chosen, positive amount, allowed user, then an expense
    // ledger, so the error names the first problem found.
    if (!expense.ledgerId) throw AppError("pickExpenseType");
    if (expense.amount.count() <= 0) throw AppError("typeAmount");
    const users::User user = actingUser(tx, userId);
    SavedExpense out;
    out.ledgerName = expenseName(tx, *expense.ledgerId);

    // The approval branch comes before the money.out check, so staff without that right can still
    // send a large expense to the owner.
    if (needsApproval(tx, userId, expense.amount)) {
        PendingExpense p;
        // Random characters after the time: two requests in one millisecond
        // must not overwrite each other.
        do {
            // Each candidate key is checked against stored drafts of any kind, not only pending
            // ones.
            p.key = timedKey("expense.pending:", clock);
        } while (sale::readDraft(tx, p.key));
        p.ledgerId = *expense.ledgerId;
        p.ledgerName = out.ledgerName;
        p.amount = expense.amount;
        p.mode = std::string(posting::paymentModeCode(expense.mode));
        p.date = expense.date;
        p.note = utf8::trimmed(expense.note);
        p.byUserId = userId;
        p.byName = user.name;
        p.at = nowIso(clock);
        writePending(tx, p, clock);
        out.outcome = SavedExpense::Outcome::SentToOwner;
        out.pendingKey = p.key;
        return out;
    }

    // Below the limit staff still spend only with the right to pay money out.
    users::requirePermission(tx, userId, "money.out", pinView(ownerPin), clock);
    const auto made = moneyOut(tx, *expense.ledgerId, expense.amount, expense.mode, expense.date,
                               expense.note, userId, ownerPin, clock);
    out.outcome = SavedExpense::Outcome::Recorded;
    out.voucherId = made.id;
    out.number = made.number;
    return out;
}

// A pending request is dropped by its key; a recorded one is cancelled as an undo of its save,
// which relies on voucherId being set as it is for Recorded.
void undoExpense(db::Tx& tx, const SavedExpense& saved, std::int64_t userId, const Clock& clock) {
    if (saved.outcome == SavedExpense::Outcome::SentToOwner) {
        sale::deleteDraft(tx, saved.pendingKey);
        return;
    }
    posting::cancelVoucher(tx, *saved.voucherId,
                           {.reason = "Undone right after saving",
                            .userId = userId,
                            .as = posting::CancelAs::UndoOfSave},
                           clock);
}

std::vector<PendingExpense> pendingExpenses(db::Conn& book) {
    std::vector<PendingExpense> out;
    // The list is then reversed from the order listDrafts returns.
    for (const auto& d : sale::listDrafts(book, kPendingKind)) out.push_back(pendingOf(d.key, d.payload));
    std::reverse(out.begin(), out.end());
    return out;
}

ApprovedExpense approveExpense(db::Tx& tx, std::string_view key, std::int64_t userId,
                               std::optional<std::string_view> ownerPin, const Clock& clock) {
    actingUser(tx, userId);
    users::requirePermission(tx, userId, "money.out", ownerPin, clock);
    ApprovedExpense out;
    // User and permission are checked before the draft is taken; the ledger is checked again
    // after, as it may have stopped being an expense type while the request waited.
    out.pending = takePending(tx, key);
    const auto& p = out.pending;
    expenseName(tx, p.ledgerId);
    // A mode code that no longer parses falls back to cash.
    const auto mode = posting::paymentModeFromCode(p.mode).value_or(posting::PaymentMode::Cash);
    // The voucher is the approver's: they said yes to the money going out,
    // and only the maker may take a save back. Who asked stays in the log.
    out.voucherId =
        moneyOut(tx, p.ledgerId, p.amount, mode, p.date, p.note, userId, ownerPin, clock).id;
    safety::logActivity(tx,
                        {.userId = userId,
                         .action = "expense.approve",
                         .entity = "voucher",
                         .entityId = out.voucherId,
                         .summary = p.ledgerName,
                         .details = json{{"byUserId", p.byUserId}, {"byName", p.byName}}},
                        clock);
    return out;
}

// Cancels the approved voucher, then writes the request back under its old key, so it lists again
// among the pending with the same fields.
void undoApprove(db::Tx& tx, const ApprovedExpense& approved, std::int64_t userId,
                 const Clock& clock) {
    posting::cancelVoucher(tx, approved.voucherId,
                           {.reason = "Undone right after saving",
                            .userId = userId,
                            .as = posting::CancelAs::UndoOfSave},
                           clock);
    putBackPending(tx, approved.pending, clock);
}

// Uses the same checks as approval and returns the dropped request so putBackPending can restore
// it.
PendingExpense rejectExpense(db::Tx& tx, std::string_view key, std::int64_t userId,
                             std::optional<std::string_view> ownerPin, const Clock& clock) {
    actingUser(tx, userId);
    users::requirePermission(tx, userId, "money.out", ownerPin, clock);
    return takePending(tx, key);
}

void putBackPending(db::Tx& tx, const PendingExpense& pending, const Clock& clock) {
    writePending(tx, pending, clock);
}

// Lists active payment vouchers with a positive entry on an expense ledger, newest date then
// newest id first, up to limit rows; cancelling a voucher, as undo does, takes it off this list.
std::vector<RecentExpense> recentExpenses(db::Conn& book, std::int64_t limit) {
    std::vector<RecentExpense> out;
    for (const auto& r : book.select(std::string(kExpenseLedgers) + R"(
            SELECT v.id, v.number, v.date, l.name, l.name_local, e.amount, v.payment_mode, v.narration
            FROM vouchers v
            JOIN ledger_entries e ON e.voucher_id = v.id
            JOIN expense_ledgers l ON l.id = e.ledger_id
            WHERE v.type = 'payment'
              AND v.status = 'active'
              AND v.deleted_at IS NULL
              AND e.amount > 0
            ORDER BY v.date DESC, v.id DESC
            LIMIT ?)",
                                     {limit}))
        out.push_back({r["id"].toInt(), r["number"].toText(), r["date"].toText(),
                       r["name"].toText(), r["name_local"].textOr(""), Paise{r["amount"].toInt()},
                       r["payment_mode"].textOr(""), r["narration"].textOr("")});
    return out;
}

}  // namespace app::purchase
