/*
 * Handles the shop's money writes and lookups: receipts and payments with an optional cheque,
 * contra moves between money accounts, new bank ledgers, and lists of money accounts, expense
 * ledgers and recent vouchers. Each write checks the permission and its input first, then posts or
 * cancels through the posting engine inside the caller's Tx, so any refusal rolls back every row
 * written before it. A cheque row is inserted before its voucher and linked to it afterwards.
 * Money accounts are found by walking the ledger group tree down from cash_in_hand and
 * bank_accounts.
 */
#include "app/money/money.h"

#include <algorithm>
#include <cctype>

#include "app/company/chart.h"
#include "app/company/financial_year.h"
#include "app/company/settings.h"
#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/money/cheques.h"
#include "app/posting/posting_rules.h"
#include "app/safety/activity_log.h"
#include "app/users/users.h"

namespace app::money {

namespace {

using posting::PaymentMode;

// Copies the view into an owned string for the engine's options; an absent PIN stays absent.
std::optional<std::string> pinText(std::optional<std::string_view> pin) {
    return pin ? std::optional<std::string>(std::string(*pin)) : std::nullopt;
}

// Ids of the live ledgers under a group, by id.
std::vector<std::int64_t> ledgersUnder(db::Conn& book, std::string_view groupCode) {
    // The recursive CTE starts at the group with this code and adds children through parent_id.
    // UNION drops repeated ids, so the walk stops. Ledgers with deleted_at set are skipped, and an
    // unknown code gives an empty vector.
    std::vector<std::int64_t> out;
    for (const auto& r : book.select(R"(
            WITH RECURSIVE tree(id) AS (
                SELECT id FROM ledger_groups WHERE code = ?
                UNION
                SELECT g.id FROM ledger_groups g JOIN tree t ON g.parent_id = t.id
            )
            SELECT l.id
            FROM ledgers l
            WHERE l.group_id IN (SELECT id FROM tree)
              AND l.deleted_at IS NULL
            ORDER BY l.id)",
                                     {groupCode}))
        out.push_back(r["id"].toInt());
    return out;
}

// Gives nullopt when no live ledger has the code.
std::optional<std::int64_t> liveLedgerWithCode(db::Conn& book, std::string_view code) {
    const auto rows = book.select(R"(
        SELECT id
        FROM ledgers
        WHERE code = ?
          AND deleted_at IS NULL)",
                                  {code});
    if (rows.empty()) return std::nullopt;
    return rows[0]["id"].toInt();
}

// A missing system ledger is thrown as a runtime_error, not as an AppError refusal code.
std::int64_t systemLedger(db::Conn& book, std::string_view code) {
    if (auto id = liveLedgerWithCode(book, code)) return *id;
    throw std::runtime_error("system ledger missing: " + std::string(code));
}

// Walks each of the two groups in turn and searches its ids linearly. A deleted ledger never
// matches, because ledgersUnder leaves it out.
bool isMoneyAccount(db::Conn& book, std::int64_t ledgerId) {
    for (const auto group : {"cash_in_hand", "bank_accounts"}) {
        const auto ids = ledgersUnder(book, group);
        if (std::find(ids.begin(), ids.end(), ledgerId) != ids.end()) return true;
    }
    return false;
}

}  // namespace

// Cash-in-hand ledgers come first, then bank ledgers, each by id. The balance is the opening plus
// every entry, with no date filter. Overdraft groups are not walked at all.
std::vector<MoneyAccount> listMoneyAccounts(db::Conn& book) {
    std::vector<MoneyAccount> out;
    for (const auto& [group, kind] : {std::pair{"cash_in_hand", AccountKind::Cash},
                                      std::pair{"bank_accounts", AccountKind::Bank}}) {
        for (const auto& r : book.select(R"(
                WITH RECURSIVE tree(id) AS (
                    SELECT id FROM ledger_groups WHERE code = ?
                    UNION
                    SELECT g.id FROM ledger_groups g JOIN tree t ON g.parent_id = t.id
                )
                SELECT l.id, l.code, l.name, l.name_local, l.bank_account_no, l.bank_name,
                       l.opening_balance
                       + (SELECT coalesce(sum(e.amount), 0) FROM ledger_entries e WHERE e.ledger_id = l.id) AS balance
                FROM ledgers l
                WHERE l.group_id IN (SELECT id FROM tree)
                  AND l.deleted_at IS NULL
                ORDER BY l.id)",
                                         {group})) {
            // A ledger the shop added has no code, so textOr gives empty. An empty code can never
            // match "cash" or "bank", so isDefault stays false for it.
            const std::string code = r["code"].textOr("");
            out.push_back({.id = r["id"].toInt(),
                           .code = code,
                           .name = r["name"].toText(),
                           .nameLocal = r["name_local"].textOr(""),
                           .kind = kind,
                           .balance = Paise{r["balance"].toInt()},
                           .accountNo = r["bank_account_no"].textOr(""),
                           .bankName = r["bank_name"].textOr(""),
                           .isDefault = code == "cash" || code == "bank"});
        }
    }
    return out;
}

std::vector<ExpenseLedger> expenseLedgers(db::Conn& book, const Clock& clock) {
    // The bounds are the first eight characters of today's ISO date (year, month and dash) with
    // "01" and "31" appended. Day 31 works as the upper bound for every month: BETWEEN compares
    // text, and no real day is above 31.
    const std::string monthStart = today(clock).substr(0, 8) + "01";
    const std::string monthEnd = today(clock).substr(0, 8) + "31";
    std::vector<ExpenseLedger> out;
    // uses counts a ledger's entries from all time and orders the list; month_total sums only the
    // entries inside the bounds. coalesce matters here: a NULL code in NOT IN gives NULL, which
    // would drop every ledger the shop added.
    for (const auto& r : book.select(R"(
            WITH RECURSIVE tree(id) AS (
                SELECT id FROM ledger_groups WHERE code IN ('indirect_expenses', 'direct_expenses')
                UNION
                SELECT g.id FROM ledger_groups g JOIN tree t ON g.parent_id = t.id
            )
            SELECT l.id, l.code, l.name, l.name_local,
                   (SELECT count(*) FROM ledger_entries e WHERE e.ledger_id = l.id) AS uses,
                   (SELECT coalesce(sum(e.amount), 0)
                    FROM ledger_entries e
                    WHERE e.ledger_id = l.id
                      AND e.date BETWEEN ? AND ?) AS month_total
            FROM ledgers l
            WHERE l.group_id IN (SELECT id FROM tree)
              AND l.deleted_at IS NULL
              AND coalesce(l.code, '') NOT IN ('round_off', 'discount_allowed')
            ORDER BY uses DESC, l.name, l.id)",
                                     {monthStart, monthEnd}))
        out.push_back({.id = r["id"].toInt(),
                       .code = r["code"].textOr(""),
                       .name = r["name"].toText(),
                       .nameLocal = r["name_local"].textOr(""),
                       .monthTotal = Paise{r["month_total"].toInt()}});
    return out;
}

// Cash is tested first, so a chosen bank is ignored for a cash movement. For any other mode the
// chosen bank wins over the UPI setting.
std::int64_t moneyLedgerFor(db::Conn& book, PaymentMode mode,
                            std::optional<std::int64_t> chosenBank) {
    if (mode == PaymentMode::Cash) return systemLedger(book, "cash");
    if (chosenBank) return *chosenBank;
    if (mode == PaymentMode::Upi) {
        // The setting must be a non-empty string naming a live ledger. Anything else falls through
        // to the system bank.
        const auto code = company::readSetting(book, "billing.upi_ledger_code");
        if (code && code->is_string() && !code->get<std::string>().empty()) {
            if (auto id = liveLedgerWithCode(book, code->get<std::string>())) return *id;
        }
    }
    return systemLedger(book, "bank");
}

RecordedMoney recordMoney(db::Tx& tx, const MoneyMovement& m, std::int64_t userId,
                          std::optional<std::string_view> ownerPin, const Clock& clock) {
    const bool in = m.direction == Direction::In;
    // Checked before anything is written, for the acting user: the engine
    // checks it again, but only once the cheque is already in the table.
    users::requirePermission(tx, userId, in ? "money.in" : "money.out", ownerPin, clock);
    // Refusals come in this order: amount, party or ledger, chosen bank not a money account, then
    // a blank cheque number. None of them writes anything.
    if (m.amount.count() <= 0) throw AppError("amountNeeded");
    if (!m.partyId && !m.ledgerId) throw AppError("partyNeeded");
    if (m.bankLedgerId && !isMoneyAccount(tx, *m.bankLedgerId)) throw AppError("notMoneyAccount");
    const bool byCheque = m.mode == PaymentMode::Cheque;
    // The trimmed number is the one checked, stored on the cheque and put in the narration.
    const std::string chequeNumber = utf8::trimmed(m.cheque.number);
    if (byCheque && chequeNumber.empty()) throw AppError("chequeNumberNeeded");

    // Resolved before the cheque is written, so the cheque stores the same ledger the voucher
    // posts to. A bounce later credits or debits that ledger.
    const std::int64_t moneyLedger = moneyLedgerFor(tx, m.mode, m.bankLedgerId);
    const std::string note = utf8::trimmed(m.note);

    RecordedMoney out;
    if (byCheque) {
        // A blank cheque date falls back to the movement's date. The same value becomes the
        // deposit date.
        const std::string date =
            utf8::trimmed(m.cheque.date).empty() ? m.date : utf8::trimmed(m.cheque.date);
        out.chequeId =
            insertCheque(tx,
                         {.direction = in ? ChequeDirection::Received : ChequeDirection::Issued,
                          .partyId = m.partyId,
                          .number = chequeNumber,
                          .bankName = m.cheque.bankName,
                          .amount = m.amount,
                          .chequeDate = date,
                          .depositDate = date,
                          .bankLedgerId = moneyLedger,
                          .notes = note},
                         clock);
    }
    // When a party is given, the expense ledger is dropped, so the party wins if both are set.
    posting::MoneyInput input{
        .type = in ? posting::VoucherType::Receipt : posting::VoucherType::Payment,
        .date = m.date,
        .partyId = m.partyId,
        .counterLedgerId = m.partyId ? std::nullopt : m.ledgerId,
        .cashLedgerId = moneyLedger,
        .mode = m.mode,
        .amount = m.amount,
        .chequeId = out.chequeId,
        .narration = !note.empty() ? note
                     : byCheque    ? "Cheque " + chequeNumber
                                   : std::string()};
    // A refusal here throws through the caller's transaction, taking the
    // cheque row written above with it.
    const auto posted =
        posting::createVoucher(tx, input, {.userId = userId, .ownerPin = pinText(ownerPin)}, clock);
    out.voucherId = posted.id;
    out.number = posted.number;
    // The cheque can name its voucher only now that the voucher has an id.
    if (out.chequeId) linkCheque(tx, *out.chequeId, posted.id, clock);
    return out;
}

void undoMoney(db::Tx& tx, const RecordedMoney& recorded, std::int64_t userId,
               std::optional<std::string_view> ownerPin, const Clock& clock) {
    // Checked before anything is cancelled, so a cleared or bounced cheque blocks the whole undo.
    if (recorded.chequeId) requireChequeOpen(tx, *recorded.chequeId);
    const auto maker =
        tx.select("SELECT created_by FROM vouchers WHERE id = ?", {recorded.voucherId});
    if (maker.empty()) throw AppError("entryGone");
    // An optional compared with a number is equal only when it holds that number. A NULL
    // created_by therefore never matches, and the undo is treated as a plain cancel.
    const bool own = maker[0]["created_by"].optInt() == userId;
    posting::cancelVoucher(tx, recorded.voucherId,
                           {.reason = "undo",
                            .userId = userId,
                            .ownerPin = pinText(ownerPin),
                            .as = own ? posting::CancelAs::UndoOfSave : posting::CancelAs::Cancel},
                           clock);
    // The cheque is cancelled after its voucher, so if cancelVoucher throws, the cheque is left as
    // it was.
    if (recorded.chequeId) cancelCheque(tx, *recorded.chequeId, clock);
}

posting::CreateResult recordContra(db::Tx& tx, const ContraMove& move, std::int64_t userId,
                                   std::optional<std::string_view> ownerPin, const Clock& clock) {
    // A contra always needs money.out, in either direction.
    users::requirePermission(tx, userId, "money.out", ownerPin, clock);
    if (move.amount.count() <= 0) throw AppError("amountNeeded");
    // The same-account test runs before the two group walks.
    if (move.fromLedgerId == move.toLedgerId) throw AppError("sameAccount");
    if (!isMoneyAccount(tx, move.fromLedgerId) || !isMoneyAccount(tx, move.toLedgerId))
        throw AppError("notMoneyAccount");
    return posting::createVoucher(tx,
                                  posting::ContraInput{.date = move.date,
                                                       .fromLedgerId = move.fromLedgerId,
                                                       .toLedgerId = move.toLedgerId,
                                                       .amount = move.amount,
                                                       .narration = utf8::trimmed(move.note)},
                                  {.userId = userId, .ownerPin = pinText(ownerPin)}, clock);
}

void undoContra(db::Tx& tx, std::int64_t voucherId, std::int64_t userId,
                std::optional<std::string_view> ownerPin, const Clock& clock) {
    // The maker rule is the same as in undoMoney; there is no cheque to check or cancel.
    const auto maker = tx.select("SELECT created_by FROM vouchers WHERE id = ?", {voucherId});
    if (maker.empty()) throw AppError("entryGone");
    const bool own = maker[0]["created_by"].optInt() == userId;
    posting::cancelVoucher(tx, voucherId,
                           {.reason = "undo",
                            .userId = userId,
                            .ownerPin = pinText(ownerPin),
                            .as = own ? posting::CancelAs::UndoOfSave : posting::CancelAs::Cancel},
                           clock);
}

std::int64_t addBankAccount(db::Tx& tx, const NewBankAccount& account, std::int64_t userId,
                            std::optional<std::string_view> ownerPin, const Clock& clock) {
    users::requirePermission(tx, userId, "money.out", ownerPin, clock);
    const std::string name = utf8::trimmed(account.name);
    if (name.empty()) throw AppError("bankNameNeeded");
    // The balance today stands as the ledger's opening, a figure of the day
    // the books begin; once that year is closed its balance sheet is final.
    if (account.opening.count() != 0) {
        // The year check runs only for a nonzero opening and only when company row 1 exists; a
        // zero opening skips it entirely.
        const auto begin = tx.select("SELECT books_begin FROM company WHERE id = 1");
        if (!begin.empty()) company::checkYearOpen(tx, begin[0]["books_begin"].toText());
    }
    std::string ifsc = utf8::trimmed(account.ifsc);
    // The cast through unsigned char keeps toupper defined for bytes above 127; only ASCII letters
    // change.
    std::transform(ifsc.begin(), ifsc.end(), ifsc.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The trimmed name is stored both as the ledger name and as bank_name. No code is set, so the
    // ledger is never listed as a default account.
    const std::int64_t id =
        tx.execute(
              R"(
            INSERT INTO ledgers (name, group_id, opening_balance, bank_name, bank_account_no, ifsc, created_at)
            VALUES (?, ?, ?, ?, ?, ?, ?))",
              {name, company::groupIdByCode(tx, "bank_accounts"), account.opening.count(), name,
               db::trimmedOrNull(account.accountNo), db::trimmedOrNull(ifsc), nowIso(clock)})
            .lastInsertId;
    // The activity is logged inside the same Tx, so it rolls back with the insert.
    safety::logActivity(tx, {userId, "bank.add", "ledger", id, name, std::nullopt}, clock);
    return id;
}

std::vector<RecentVoucher> recentVouchers(db::Conn& book,
                                          const std::vector<posting::VoucherType>& types,
                                          std::int64_t limit) {
    std::vector<RecentVoucher> out;
    // One query runs per type, each capped at limit. The rows are then merged, sorted and cut. For
    // example, two types with limit 8 give up to 16 rows, cut back to 8.
    for (const auto type : types) {
        // ledger is the first entry on the counter side: for a receipt, the earliest credit entry
        // (amount below 0); for every other type, the earliest debit.
        for (const auto& r : book.select(R"(
                SELECT v.id, v.type, v.number, v.date, coalesce(p.name, v.party_name) AS party,
                       v.total, v.payment_mode, v.narration, v.created_at,
                       (SELECT l.name
                        FROM ledger_entries e
                        JOIN ledgers l ON l.id = e.ledger_id
                        WHERE e.voucher_id = v.id
                          AND (CASE WHEN v.type = 'receipt' THEN e.amount < 0 ELSE e.amount > 0 END)
                        ORDER BY e.id
                        LIMIT 1) AS ledger
                FROM vouchers v
                LEFT JOIN parties p ON p.id = v.party_id
                WHERE v.type = ?
                  AND v.status = 'active'
                  AND v.deleted_at IS NULL
                ORDER BY v.date DESC, v.id DESC
                LIMIT ?)",
                                         {posting::voucherTypeCode(type), limit}))
            out.push_back({.id = r["id"].toInt(),
                           .type = r["type"].toText(),
                           .number = r["number"].toText(),
                           .date = r["date"].toText(),
                           .party = r["party"].textOr(""),
                           .total = Paise{r["total"].toInt()},
                           .mode = r["payment_mode"].textOr(""),
                           .narration = r["narration"].textOr(""),
                           .createdAt = r["created_at"].toText(),
                           .ledger = r["ledger"].textOr("")});
    }
    // Dates are compared as text, which orders ISO dates correctly; ties fall back to the higher
    // id first.
    std::sort(out.begin(), out.end(), [](const RecentVoucher& a, const RecentVoucher& b) {
        return a.date != b.date ? a.date > b.date : a.id > b.id;
    });
    if (out.size() > static_cast<std::size_t>(limit)) out.resize(static_cast<std::size_t>(limit));
    return out;
}

}  // namespace app::money
