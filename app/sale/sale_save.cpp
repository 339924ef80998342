/*
 * Saves a sale document from the bill screen and undoes such a save, each inside the caller's
 * transaction. saveSale checks the user's right and, for a change, the stored version. It then
 * records the cheque, writes or edits the voucher, extras and serial marks, links the cheque,
 * marks a converted source or moves a repeat date on, and removes the draft. Everything the save
 * displaced is gathered into SaveUndo. undoSaleSave reads only that record: a change is rolled
 * back to the kept version, and a new document is cancelled and written to a fresh draft.
 */
#include "app/sale/sale_save.h"

#include <stdexcept>

#include "app/company/settings.h"
#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/money/cheques.h"
#include "app/posting/posting_rules.h"
#include "app/posting/voucher_posting.h"
#include "app/sale/held_bills.h"
#include "app/sale/serial_marks.h"
#include "app/users/users.h"

namespace app::sale {

namespace {

using posting::PaymentMode;

struct StoredBill {
    std::string date, status, type;
    std::int64_t version = 0;
};

// Reads the stored header of a voucher; an id with no row throws a plain runtime_error rather than
// an AppError.
StoredBill storedBill(db::Conn& book, std::int64_t voucherId) {
    const auto rows = book.select(R"(
        SELECT date, status, type, version
        FROM vouchers
        WHERE id = ?)",
                                  {voucherId});
    if (rows.empty())
        throw std::runtime_error("voucher " + std::to_string(voucherId) + " not found");
    const auto r = rows[0];
    return {r["date"].toText(), r["status"].toText(), r["type"].toText(), r["version"].toInt()};
}

std::optional<std::string_view> pinOf(const std::optional<std::string>& pin) {
    return pin ? std::optional<std::string_view>(*pin) : std::nullopt;
}

struct ChequeStep {
    std::optional<std::int64_t> chequeId;  // the cheque the payments carry
    std::optional<std::int64_t> made;      // recorded by this save
};

// The cheque of a cheque payment, written before the voucher so that the
// payment can name it. A bill being changed keeps its one cheque: updated
// while it still pays by cheque, cancelled while still open when it no
// longer does (one already cleared or bounced has a life of its own).
ChequeStep recordCheque(db::Tx& tx, posting::TradeInput& input, const SaleState& state,
                        const std::optional<ChequeRow>& existing, const Clock& clock) {
    // Several cheque payments are summed into one cheque, and it takes the first ledger any of
    // them names.
    Paise amount{0};
    std::optional<std::int64_t> ledgerId;
    bool byCheque = false;
    for (const auto& p : input.payments) {
        if (p.mode != PaymentMode::Cheque) continue;
        byCheque = true;
        amount += p.amount;
        if (p.ledgerId && !ledgerId) ledgerId = p.ledgerId;
    }
    // With no cheque payment left, an existing cheque is cancelled only while still open; a
    // cleared or bounced one is left alone, and nothing is returned for undo.
    if (!byCheque) {
        if (existing && money::isOpenStatus(existing->status))
            money::cancelCheque(tx, existing->id, clock);
        return {};
    }
    const std::string number = utf8::trimmed(state.cheque.number);
    if (number.empty()) throw AppError("chequeNumberNeeded");
    // A blank cheque date falls back to the bill's own date, so a cheque typed without a date is
    // dated with the bill.
    const std::string date =
        utf8::trimmed(state.cheque.date).empty() ? input.date : utf8::trimmed(state.cheque.date);
    checkBookDate(date);
    // No payment named a ledger, so the cheque goes to the money ledger the posting rules choose
    // for cheques.
    if (!ledgerId)
        ledgerId = posting::moneyLedgerOf(tx, PaymentMode::Cheque, posting::readSystemLedgers(tx));
    const std::string now = nowIso(clock);

    ChequeStep step;
    // A changed bill keeps the same cheque row and id, so undo can put its old values back. Only a
    // newly inserted cheque is reported in `made`, which undo cancels.
    if (existing) {
        tx.execute(R"(
            UPDATE cheques
            SET party_id = ?, number = ?, bank_name = ?, amount = ?, cheque_date = ?,
                bank_ledger_id = ?, updated_at = ?
            WHERE id = ?)",
                   {input.partyId, number, db::trimmedOrNull(state.cheque.bank), amount.count(),
                    date, ledgerId, now, existing->id});
        step.chequeId = existing->id;
    } else {
        step.chequeId = money::insertCheque(tx,
                                            {.direction = money::ChequeDirection::Received,
                                             .partyId = input.partyId,
                                             .number = number,
                                             .bankName = state.cheque.bank,
                                             .amount = amount,
                                             .chequeDate = date,
                                             .bankLedgerId = ledgerId},
                                            clock);
        step.made = step.chequeId;
    }
    // Each cheque payment is stamped with the cheque id before the voucher is written, so the
    // payment rows name it.
    for (auto& p : input.payments)
        if (p.mode == PaymentMode::Cheque) p.chequeId = step.chequeId;
    return step;
}

Deliveries deliveriesSwitch(db::Conn& book) {
    const auto switches = company::readSwitches(book);
    const auto it = switches.find("deliveries");
    // A switch missing from the settings counts as off.
    return it != switches.end() && it->second ? Deliveries::On : Deliveries::Off;
}

void removeDraft(db::Tx& tx, const std::string& key) {
    // An empty key means there is no draft to remove, and both deletes are skipped.
    if (key.empty()) return;
    deleteHeldBill(tx, key);
    deleteDraft(tx, key);
}

}  // namespace

void requireMayChange(db::Tx& tx, std::int64_t voucherId, std::int64_t userId,
                      std::optional<std::string_view> ownerPin, const Clock& clock) {
    // The stored date is passed as both old and new date, so opening is judged like a change that
    // keeps the date.
    const StoredBill stored = storedBill(tx, voucherId);
    users::requirePermission(tx, userId, posting::changeRight(stored.date, stored.date, clock),
                             ownerPin, clock);
}

SaveResult saveSale(db::Tx& tx, const SaveRequest& request, std::int64_t userId,
                    const Clock& clock) {
    const SaleState& state = request.state;
    const auto editing = state.editingId;
    const auto pin = pinOf(request.ownerPin);
    posting::TradeInput input = request.input;

    SaveResult result;
    SaveUndo& undo = result.undo;
    std::optional<ChequeRow> chequeBefore;
    // A change is judged by both the stored and the new date. Moving a bill from today into the
    // past, or an old bill to today, each needs the older-bill right.
    if (editing) {
        const StoredBill stored = storedBill(tx, *editing);
        users::requirePermission(tx, userId, posting::changeRight(stored.date, input.date, clock),
                                 pin, clock);
        // The version check runs only when refusing is asked for and the draft carries a version.
        // Overwrite, or a draft without one, goes ahead.
        if (request.ifChangedSince == IfChangedSince::Refuse && request.mode.editVersion &&
            *request.mode.editVersion != stored.version)
            throw AppError("changedMeanwhile");
        undo.kind = SaveKind::Changed;
        // Snapshots are taken before any write, so undo sees the extras row and cheque as they
        // were.
        undo.extrasBefore = readExtrasRow(tx, *editing);
        chequeBefore = money::chequeOfVoucher(tx, *editing);
        undo.chequeBefore = chequeBefore;
    } else {
        users::requirePermission(tx, userId, "bill.create", pin, clock);
    }

    // The cheque is written before the voucher, because the payments must already carry its id.
    const ChequeStep cheque = recordCheque(tx, input, state, chequeBefore, clock);
    undo.chequeMade = cheque.made;

    if (editing) {
        // The old lines' serials are freed before the edit, so the new lines may reuse them. They
        // are marked again after the edit.
        markSerials(tx, *editing, SerialMark::Release);
        auto changed = posting::editVoucher(tx, *editing, input,
                                            {.reason = "Changed from the bill screen",
                                             .userId = userId,
                                             .ownerPin = request.ownerPin},
                                            clock);
        // The number and total are read back from the edited voucher row; the edit result supplies
        // only the change list and the kept version.
        const auto row = tx.select(R"(
            SELECT number, total
            FROM vouchers
            WHERE id = ?)",
                                   {*editing})[0];
        result.voucherId = *editing;
        result.number = row["number"].toText();
        result.total = Paise{row["total"].toInt()};
        result.changes = std::move(changed.changes);
        undo.keptVersion = changed.keptVersion;
    } else {
        const auto made = posting::createVoucher(
            tx, input, {.userId = userId, .ownerPin = request.ownerPin}, clock);
        result.voucherId = made.id;
        result.number = made.number;
        result.total = made.total;
    }
    undo.voucherId = result.voucherId;

    writeExtras(tx, result.voucherId, state.type, state.extras, deliveriesSwitch(tx), clock);
    markSerials(tx, result.voucherId, SerialMark::Apply);
    if (cheque.chequeId)
        money::linkCheque(tx, *cheque.chequeId, result.voucherId, clock);

    if (!editing && request.mode.mode == Mode::Convert && state.sourceId) {
        // The source is recorded for undo only when this save turned it from active to converted.
        // A source that was already converted is not reactivated by undo.
        const bool wasActive = storedBill(tx, *state.sourceId).status == "active";
        posting::markConverted(tx, *state.sourceId, clock);
        if (wasActive && storedBill(tx, *state.sourceId).status == "converted")
            undo.convertedSource = state.sourceId;
    }
    // The repeat date moves only for a new bill; a change of a repeat bill leaves the schedule
    // alone.
    if (!editing && request.mode.mode == Mode::Repeat && request.mode.repeatOf)
        undo.repeatMoved = moveRepeatOn(tx, *request.mode.repeatOf, input.date, clock);

    removeDraft(tx, request.draftKey);

    // Only a new document needs its screen state kept. A change is undone from the kept version
    // instead.
    if (!editing) {
        undo.payload = {.state = state,
                        .total = result.total,
                        .partyLabel = partyLabelOf(state),
                        .meta = request.mode};
    }
    return result;
}

UndoneSave undoSaleSave(db::Tx& tx, const SaveUndo& undo, std::int64_t userId,
                        std::optional<std::string_view> ownerPin, const Clock& clock) {
    // The PIN is copied into an owned string for the posting calls.
    const auto pin = ownerPin ? std::optional<std::string>(*ownerPin) : std::nullopt;
    UndoneSave out;
    if (undo.kind == SaveKind::Changed) {
        // Serials are released, the old version restored, then marked again, so they follow the
        // restored lines.
        markSerials(tx, undo.voucherId, SerialMark::Release);
        posting::restoreVersion(tx, undo.voucherId,
                                {.version = undo.keptVersion, .userId = userId, .ownerPin = pin},
                                clock);
        markSerials(tx, undo.voucherId, SerialMark::Apply);
        restoreExtrasRow(tx, undo.voucherId, undo.extrasBefore);
        // A cheque made by the change is cancelled and the earlier cheque row is rewritten as it
        // was. In the cheque-to-cash test this puts the cancelled cheque back to pending.
        if (undo.chequeMade) money::cancelCheque(tx, *undo.chequeMade, clock);
        if (undo.chequeBefore) money::putChequeBack(tx, *undo.chequeBefore);
        return out;
    }

    // The cheque must still be open before the voucher is cancelled. A bounced cheque has its own
    // journal, and cancelling the bill under it would leave that standing.
    if (undo.chequeMade) money::requireChequeOpen(tx, *undo.chequeMade);
    posting::cancelVoucher(
        tx, undo.voucherId,
        {.reason = "undo", .userId = userId, .ownerPin = pin, .as = posting::CancelAs::UndoOfSave},
        clock);
    markSerials(tx, undo.voucherId, SerialMark::Release);
    if (undo.chequeMade) money::cancelCheque(tx, *undo.chequeMade, clock);
    if (undo.convertedSource) {
        posting::unmarkConverted(tx, *undo.convertedSource, clock);
        // A challan's numbers went on to the bill; they are the challan's again.
        markSerials(tx, *undo.convertedSource, SerialMark::Apply);
    }
    if (undo.repeatMoved) undoRepeatMove(tx, *undo.repeatMoved, clock);

    SalePayload payload = undo.payload;
    // The editing id is cleared, so the draft reopens as a new bill and not as a change of the
    // cancelled voucher.
    payload.state.editingId.reset();
    const std::string key = newSaleDraftKey(clock);
    writeDraft(tx, saleDraftRecord(key, payload), clock);
    out.draftKey = key;
    return out;
}

}  // namespace app::sale
