/*
 * Keeps cheques received from and issued to parties, and moves them from pending or deposited to
 * cleared, bounced or cancelled. Each deposit, clear or bounce returns a ChequeUndo holding the
 * prior status and dates, which the matching undo writes back only if the cheque still shows that
 * action. Every status move tests the current status in the same UPDATE, so a repeated or stale
 * action fails instead of applying twice. Bouncing also posts a journal that reverses the money,
 * and links it to the cheque so its undo can cancel it. Cheques are tied to the voucher that
 * carried them; vouchers code elsewhere uses insert, link, cancel, reopen and put-back while
 * cheques are listed and due lists are read.
 */
#include "app/money/cheques.h"

#include <stdexcept>

#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/posting/posting_rules.h"
#include "app/posting/voucher_posting.h"
#include "app/safety/activity_log.h"
#include "app/users/users.h"

namespace app::money {

namespace {

// SQL list of the open statuses, spliced into queries; it must name the same two statuses
// isOpenStatus tests.
constexpr std::string_view kOpen = "('pending', 'deposited')";

// Snapshot of one cheque and its voucher's state, read before an action so permission, checks and
// the returned undo can use it.
struct StoredCheque {
    ChequeDirection direction = ChequeDirection::Received;
    std::optional<std::int64_t> partyId;
    std::optional<std::int64_t> voucherId;
    std::string number;
    Paise amount{0};
    std::string status;
    std::optional<std::string> clearedOn;
    std::optional<std::string> depositDate;
    std::optional<std::int64_t> bankLedgerId;
    std::optional<std::int64_t> bounceVoucherId;
    std::string voucherStatus;  // empty when it has none
};

// Throws chequeGone when no cheque has the id. Because of the LEFT JOIN, a cheque with no voucher
// gets an empty voucherStatus, and a trashed voucher reads as "deleted" whatever its status.
StoredCheque readCheque(db::Conn& book, std::int64_t chequeId) {
    const auto rows = book.select(R"(
        SELECT c.direction, c.party_id, c.voucher_id, c.number, c.amount, c.status, c.cleared_on,
               c.deposit_date, c.bank_ledger_id, c.bounce_voucher_id, v.status AS voucher_status,
               v.deleted_at AS voucher_deleted
        FROM cheques c
        LEFT JOIN vouchers v ON v.id = c.voucher_id
        WHERE c.id = ?)",
                                  {chequeId});
    if (rows.empty()) throw AppError("chequeGone");
    const auto r = rows[0];
    StoredCheque c;
    c.direction =
        r["direction"].toText() == "issued" ? ChequeDirection::Issued : ChequeDirection::Received;
    c.partyId = r["party_id"].optInt();
    c.voucherId = r["voucher_id"].optInt();
    c.number = r["number"].toText();
    c.amount = Paise{r["amount"].toInt()};
    c.status = r["status"].toText();
    c.clearedOn = r["cleared_on"].optText();
    c.depositDate = r["deposit_date"].optText();
    c.bankLedgerId = r["bank_ledger_id"].optInt();
    c.bounceVoucherId = r["bounce_voucher_id"].optInt();
    c.voucherStatus = r["voucher_deleted"].isNull() ? r["voucher_status"].textOr("") : "deleted";
    return c;
}

// A cheque whose receipt, payment or bill was cancelled or trashed has no
// money behind it any more: bouncing it would post a reversal of nothing.
StoredCheque readLiveCheque(db::Conn& book, std::int64_t chequeId) {
    StoredCheque c = readCheque(book, chequeId);
    if (c.status == "cancelled") throw AppError("chequeGone");
    // A cheque not tied to any voucher passes; one whose voucher is cancelled or trashed does not.
    if (c.voucherId && c.voucherStatus != "active") throw AppError("chequeGone");
    return c;
}

// Deposit, clear and their undos need the money-in right for received cheques and money-out for
// issued ones.
std::string_view handlingRight(ChequeDirection direction) {
    return direction == ChequeDirection::Received ? "money.in" : "money.out";
}

// Moves an open cheque on. The status is tested in the same statement that
// changes it, so two clicks on one cheque cannot both go through.
void leaveOpen(db::Tx& tx, std::int64_t chequeId, std::string_view status,
               const std::optional<std::string>& clearedOn,
               const std::optional<std::string>& depositDate, const Clock& clock) {
    const auto done = tx.execute(std::string(R"(
        UPDATE cheques
        SET status = ?, cleared_on = ?, deposit_date = ?, updated_at = ?
        WHERE id = ?
          AND status IN )") + std::string(kOpen),
                                 {status, clearedOn, depositDate, nowIso(clock), chequeId});
    // No row is changed when the id is unknown or the cheque is already cleared, bounced or
    // cancelled; both cases report chequeNotOpen.
    if (done.rowsAffected != 1) throw AppError("chequeNotOpen");
}

// Puts back what an action changed, while the cheque still shows that action.
void putStatusBack(db::Tx& tx, const ChequeUndo& undo, std::string_view expected,
                   const Clock& clock) {
    // An empty prior status is written back as pending. Every undo clears bounce_voucher_id, which
    // is only set by a bounce. The status guard makes an undo fail once the cheque has moved on to
    // another action.
    const auto done =
        tx.execute(R"(
        UPDATE cheques
        SET status = ?, cleared_on = ?, deposit_date = ?, bounce_voucher_id = NULL, updated_at = ?
        WHERE id = ?
          AND status = ?)",
                   {undo.status.empty() ? std::string("pending") : undo.status, undo.clearedOn,
                    undo.depositDate, nowIso(clock), undo.chequeId, expected});
    if (done.rowsAffected != 1) throw AppError("chequeNotOpen");
}

// The log summary is the cheque number.
void logCheque(db::Tx& tx, std::string action, std::int64_t chequeId, const std::string& number,
               std::int64_t userId, const Clock& clock) {
    safety::logActivity(tx,
                        {.userId = userId,
                         .action = std::move(action),
                         .entity = "cheque",
                         .entityId = chequeId,
                         .summary = number,
                         .details = std::nullopt},
                        clock);
}

// Missing party name, bank name or cleared date become empty strings, while party, voucher and
// bounce ids stay optional.
ChequeListRow listRow(const db::Row& r) {
    ChequeListRow c;
    c.id = r["id"].toInt();
    c.direction =
        r["direction"].toText() == "issued" ? ChequeDirection::Issued : ChequeDirection::Received;
    c.partyId = r["party_id"].optInt();
    c.party = r["party"].textOr("");
    c.number = r["number"].toText();
    c.bankName = r["bank_name"].textOr("");
    c.amount = Paise{r["amount"].toInt()};
    c.chequeDate = r["cheque_date"].toText();
    c.status = r["status"].toText();
    c.clearedOn = r["cleared_on"].textOr("");
    c.voucherId = r["voucher_id"].optInt();
    c.bounceVoucherId = r["bounce_voucher_id"].optInt();
    return c;
}

}  // namespace

std::string_view chequeDirectionCode(ChequeDirection direction) {
    return direction == ChequeDirection::Issued ? "issued" : "received";
}

bool isOpenStatus(std::string_view status) {
    return status == "pending" || status == "deposited";
}

// An unknown cheque id passes without error; only an existing cheque that is not open throws.
void requireChequeOpen(db::Conn& book, std::int64_t chequeId) {
    const auto rows = book.select("SELECT status FROM cheques WHERE id = ?", {chequeId});
    if (!rows.empty() && !isOpenStatus(rows[0]["status"].toText())) throw AppError("chequeNotOpen");
}

// The number is trimmed and must not be empty; the cheque date and any deposit date must pass the
// book-date check. A new cheque always starts pending, with created and updated times equal, and
// the new row's id is returned.
std::int64_t insertCheque(db::Tx& tx, const NewCheque& cheque, const Clock& clock) {
    const std::string number = utf8::trimmed(cheque.number);
    if (number.empty()) throw AppError("chequeNumberNeeded");
    checkBookDate(cheque.chequeDate);
    if (cheque.depositDate) checkBookDate(*cheque.depositDate);
    const std::string now = nowIso(clock);
    return tx
        .execute(
            R"(
            INSERT INTO cheques (direction, party_id, number, bank_name, amount, cheque_date, deposit_date, status, bank_ledger_id, notes, created_at, updated_at)
            VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?, ?, ?))",
            {chequeDirectionCode(cheque.direction), cheque.partyId, number,
             db::trimmedOrNull(cheque.bankName), cheque.amount.count(), cheque.chequeDate,
             cheque.depositDate, cheque.bankLedgerId, db::trimmedOrNull(cheque.notes), now, now})
        .lastInsertId;
}

// Neither status nor whether the row exists is checked here.
void linkCheque(db::Tx& tx, std::int64_t chequeId, std::int64_t voucherId, const Clock& clock) {
    tx.execute(R"(
        UPDATE cheques
        SET voucher_id = ?, updated_at = ?
        WHERE id = ?)",
               {voucherId, nowIso(clock), chequeId});
}

// Finds the newest cheque by id that is not cancelled for the voucher; a snapshot from here can
// later be handed to putChequeBack.
std::optional<ChequeRow> chequeOfVoucher(db::Conn& book, std::int64_t voucherId) {
    const auto rows = book.select(R"(
        SELECT id, party_id, voucher_id, number, bank_name, amount, cheque_date, status,
               bank_ledger_id, updated_at
        FROM cheques
        WHERE voucher_id = ?
          AND status <> 'cancelled'
        ORDER BY id DESC
        LIMIT 1)",
                                  {voucherId});
    if (rows.empty()) return std::nullopt;
    const auto r = rows[0];
    return ChequeRow{.id = r["id"].toInt(),
                     .partyId = r["party_id"].optInt(),
                     .voucherId = r["voucher_id"].optInt(),
                     .number = r["number"].toText(),
                     .bankName = r["bank_name"].optText(),
                     .amount = r["amount"].toInt(),
                     .chequeDate = r["cheque_date"].toText(),
                     .status = r["status"].toText(),
                     .bankLedgerId = r["bank_ledger_id"].optInt(),
                     .updatedAt = r["updated_at"].toText()};
}

// Writes every snapshot field back, updated_at included, so the row looks as it did when read.
// Cleared date, deposit date and bounce voucher are not touched.
void putChequeBack(db::Tx& tx, const ChequeRow& c) {
    tx.execute(R"(
        UPDATE cheques
        SET party_id = ?, voucher_id = ?, number = ?, bank_name = ?, amount = ?, cheque_date = ?,
            status = ?, bank_ledger_id = ?, updated_at = ?
        WHERE id = ?)",
               {c.partyId, c.voucherId, c.number, c.bankName, c.amount, c.chequeDate, c.status,
                c.bankLedgerId, c.updatedAt, c.id});
}

// Cancels whatever the current status is; callers decide when that is allowed.
void cancelCheque(db::Tx& tx, std::int64_t chequeId, const Clock& clock) {
    tx.execute(R"(
        UPDATE cheques
        SET status = 'cancelled', updated_at = ?
        WHERE id = ?)",
               {nowIso(clock), chequeId});
}

// Ids are collected before cancelling so the list can be returned and later passed to
// reopenCheques. Cheques already cleared or bounced are left as they are.
std::vector<std::int64_t> cancelOpenChequesOf(db::Tx& tx, std::int64_t voucherId,
                                              const Clock& clock) {
    std::vector<std::int64_t> ids;
    for (const auto& r : tx.select(std::string(R"(
            SELECT id
            FROM cheques
            WHERE voucher_id = ?
              AND status IN )") + std::string(kOpen),
                                   {voucherId}))
        ids.push_back(r["id"].toInt());
    for (const auto id : ids) cancelCheque(tx, id, clock);
    return ids;
}

// Only cheques still cancelled are reopened, and always as pending, so one that was deposited
// before comes back pending.
void reopenCheques(db::Tx& tx, const std::vector<std::int64_t>& chequeIds, const Clock& clock) {
    for (const auto id : chequeIds)
        tx.execute(R"(
            UPDATE cheques
            SET status = 'pending', updated_at = ?
            WHERE id = ?
              AND status = 'cancelled')",
                   {nowIso(clock), id});
}

// An open cheque whose voucher was cancelled or trashed some other way than
// through this module has no money behind it: it is left out like a
// cancelled one, and comes back if the voucher does.
std::vector<ChequeListRow> listCheques(db::Conn& book) {
    std::vector<ChequeListRow> out;
    // Open cheques come first, then the latest cheque date, then the highest id. `IS NOT 'active'`
    // also catches a voucher id whose voucher row is missing, since the joined status is then
    // NULL.
    for (const auto& r : book.select(R"(
            SELECT c.id, c.direction, c.party_id, p.name AS party, c.number, c.bank_name, c.amount,
                   c.cheque_date, c.status, c.cleared_on, c.voucher_id, c.bounce_voucher_id
            FROM cheques c
            LEFT JOIN parties p ON p.id = c.party_id
            LEFT JOIN vouchers v ON v.id = c.voucher_id
            WHERE c.status <> 'cancelled'
              AND NOT (c.status IN ('pending', 'deposited')
                       AND c.voucher_id IS NOT NULL
                       AND (v.status IS NOT 'active' OR v.deleted_at IS NOT NULL))
            ORDER BY c.status IN ('pending', 'deposited') DESC, c.cheque_date DESC, c.id DESC)"))
        out.push_back(listRow(r));
    return out;
}

// Returns open cheques dated on or before date whose voucher, if any, is active and not trashed,
// oldest first, at most limit rows. Unless direction is All, only received cheques are included.
std::vector<ChequeListRow> chequesDue(db::Conn& book, std::string_view date, DueDirection direction,
                                      std::int64_t limit) {
    std::vector<ChequeListRow> out;
    for (const auto& r :
         book.select(R"(
            SELECT c.id, c.direction, c.party_id, p.name AS party, c.number, c.bank_name, c.amount,
                   c.cheque_date, c.status, c.cleared_on, c.voucher_id, c.bounce_voucher_id
            FROM cheques c
            LEFT JOIN parties p ON p.id = c.party_id
            LEFT JOIN vouchers v ON v.id = c.voucher_id
            WHERE c.status IN ('pending', 'deposited')
              AND (c.voucher_id IS NULL OR (v.status = 'active' AND v.deleted_at IS NULL))
              AND c.cheque_date <= ?
              AND (? = 'all' OR c.direction = 'received')
            ORDER BY c.cheque_date, c.id
            LIMIT ?)",
                     {date, direction == DueDirection::All ? "all" : "received", limit}))
        out.push_back(listRow(r));
    return out;
}

ChequeUndo markChequeDeposited(db::Tx& tx, std::int64_t chequeId, std::string_view depositDate,
                               std::int64_t userId, const Clock& clock) {
    // Depositing a cheque that is already deposited is allowed and only moves its deposit date;
    // the cleared date is kept as it was.
    const StoredCheque c = readLiveCheque(tx, chequeId);
    users::requirePermission(tx, userId, handlingRight(c.direction));
    checkBookDate(depositDate);
    leaveOpen(tx, chequeId, "deposited", c.clearedOn, std::string(depositDate), clock);
    logCheque(tx, "cheque.deposit", chequeId, c.number, userId, clock);
    // The undo carries the state before this action, not after it.
    return {.chequeId = chequeId,
            .status = c.status,
            .clearedOn = c.clearedOn,
            .depositDate = c.depositDate};
}

void undoChequeDeposited(db::Tx& tx, const ChequeUndo& undo, std::int64_t userId,
                         const Clock& clock) {
    // The live check is skipped so an undo still works after the voucher was cancelled; the status
    // guard in putStatusBack is what protects it.
    const StoredCheque c = readCheque(tx, undo.chequeId);
    users::requirePermission(tx, userId, handlingRight(c.direction));
    putStatusBack(tx, undo, "deposited", clock);
    logCheque(tx, "cheque.deposit.undo", undo.chequeId, c.number, userId, clock);
}

ChequeUndo markChequeCleared(db::Tx& tx, std::int64_t chequeId, std::int64_t userId,
                             const Clock& clock) {
    const StoredCheque c = readLiveCheque(tx, chequeId);
    users::requirePermission(tx, userId, handlingRight(c.direction));
    // The cleared date is always today by the clock, not a date the caller gives.
    leaveOpen(tx, chequeId, "cleared", today(clock), c.depositDate, clock);
    logCheque(tx, "cheque.clear", chequeId, c.number, userId, clock);
    return {.chequeId = chequeId,
            .status = c.status,
            .clearedOn = c.clearedOn,
            .depositDate = c.depositDate};
}

void undoChequeCleared(db::Tx& tx, const ChequeUndo& undo, std::int64_t userId,
                       const Clock& clock) {
    const StoredCheque c = readCheque(tx, undo.chequeId);
    users::requirePermission(tx, userId, handlingRight(c.direction));
    putStatusBack(tx, undo, "cleared", clock);
    logCheque(tx, "cheque.clear.undo", undo.chequeId, c.number, userId, clock);
}

// Bouncing needs the bill-cancel right with an optional owner PIN, unlike deposit and clear, since
// it posts a new voucher.
ChequeUndo markChequeBounced(db::Tx& tx, std::int64_t chequeId, std::int64_t userId,
                             std::optional<std::string_view> ownerPin, const Clock& clock) {
    const StoredCheque c = readLiveCheque(tx, chequeId);
    users::requirePermission(tx, userId, "bill.cancel", ownerPin, clock);

    const auto ledgers = posting::readSystemLedgers(tx);
    // The money went to the ledger of the payment row that carried the
    // cheque (a bill's cheque may have gone to the UPI account); the bounce
    // takes it back out of that same ledger.
    std::optional<std::int64_t> moneyLedger;
    if (c.voucherId) {
        const auto paid = tx.select(R"(
            SELECT ledger_id
            FROM voucher_payments
            WHERE voucher_id = ?
              AND cheque_id = ?
            ORDER BY id
            LIMIT 1)",
                                    {*c.voucherId, chequeId});
        if (!paid.empty()) moneyLedger = paid[0]["ledger_id"].optInt();
    }
    // The ledger falls back from the payment row's ledger, to the bank ledger stored on the
    // cheque, to the book's system bank ledger.
    const std::int64_t bank = moneyLedger.value_or(c.bankLedgerId.value_or(ledgers.bank));
    // Without a party, or when the party has no ledger, the bounce goes to the system suspense
    // ledger.
    std::int64_t partyLedger = ledgers.suspense;
    if (c.partyId) {
        const auto p = tx.select("SELECT ledger_id FROM parties WHERE id = ?", {*c.partyId});
        if (!p.empty() && !p[0]["ledger_id"].isNull()) partyLedger = p[0]["ledger_id"].toInt();
    }

    // The status moves first, so a second bounce of the same cheque fails here before any journal
    // is posted.
    leaveOpen(tx, chequeId, "bounced", c.clearedOn, c.depositDate, clock);
    const bool received = c.direction == ChequeDirection::Received;
    // For a received cheque of 5000 the party ledger gets +5000 and the money ledger -5000; for an
    // issued cheque the two signs swap. The entries always sum to zero.
    posting::JournalInput journal{.date = today(clock),
                                  .entries = {{received ? partyLedger : bank, c.amount},
                                              {received ? bank : partyLedger, -c.amount}},
                                  .narration = "Cheque " + c.number + " bounced"};
    const auto posted = posting::createVoucher(tx, journal, {.userId = userId}, clock);
    // Storing the journal id lets undoChequeBounced confirm that it cancels the journal this
    // bounce posted.
    tx.execute(R"(
        UPDATE cheques
        SET bounce_voucher_id = ?
        WHERE id = ?)",
               {posted.id, chequeId});
    logCheque(tx, "cheque.bounce", chequeId, c.number, userId, clock);
    return {.chequeId = chequeId,
            .status = c.status,
            .clearedOn = c.clearedOn,
            .depositDate = c.depositDate,
            .journalId = posted.id};
}

void undoChequeBounced(db::Tx& tx, const ChequeUndo& undo, std::int64_t userId,
                       std::optional<std::string_view> ownerPin, const Clock& clock) {
    const StoredCheque c = readCheque(tx, undo.chequeId);
    // Fails when the cheque is no longer bounced or carries a different bounce journal than the
    // undo names, such as after a later bounce and undo.
    if (c.status != "bounced" || c.bounceVoucherId != undo.journalId)
        throw AppError("chequeNotOpen");
    // The PIN is copied into an owned string because the cancel request takes a
    // std::optional<std::string>.
    const auto pin = ownerPin ? std::optional<std::string>(*ownerPin) : std::nullopt;
    // The journal is cancelled before the status goes back; an undo without a journal id only
    // restores the status.
    if (undo.journalId)
        posting::cancelVoucher(tx, *undo.journalId,
                               {.reason = "undo", .userId = userId, .ownerPin = pin}, clock);
    putStatusBack(tx, undo, "bounced", clock);
    logCheque(tx, "cheque.bounce.undo", undo.chequeId, c.number, userId, clock);
}

}  // namespace app::money
