/*
 * Validates and posts a supplier's bill or return inside the caller's transaction, and offers undo
 * and cancel through the posting engine. savePurchase checks in a fixed order: the state's
 * problems, the CA refusal, the right by date and the return cap. Then it ensures batches,
 * computes totals, creates or edits the voucher, updates buying rates for purchases and discards
 * the draft. returnableByItem serves both the return cap and callers elsewhere. Undoing a create
 * cancels the voucher; undoing a change or a cancel restores the kept version.
 */
#include "app/purchase/purchase_save.h"

#include <algorithm>

#include "app/core/errors.h"
#include "app/posting/voucher_posting.h"
#include "app/sale/drafts.h"
#include "app/stock/stock_levels.h"
#include "app/units/money.h"
#include "app/users/users.h"

namespace app::purchase {

namespace {

// Turns the borrowed view into an owned string, since the posting options hold
// std::optional<std::string>.
std::optional<std::string> pinOf(std::optional<std::string_view> pin) {
    return pin ? std::optional<std::string>(std::string(*pin)) : std::nullopt;
}

// A CA reads the books; even an owner's PIN does not let them post to them,
// else the accountant's sign-in would carry bills nobody at the counter made.
void refuseCa(db::Conn& book, std::int64_t userId) {
    // A user that is not found passes here; requirePermission then decides.
    const auto user = users::findUser(book, userId);
    if (user && user->role == users::Role::Ca) throw AppError("notAllowed");
}

// Throws billGone when no voucher row has this id. The query has no deleted or status filter.
std::string storedDate(db::Conn& book, std::int64_t voucherId) {
    const auto rows = book.select(R"(
        SELECT date
        FROM vouchers
        WHERE id = ?)",
                                  {voucherId});
    if (rows.empty()) throw AppError("billGone");
    return rows[0]["date"].toText();
}

// Applies only to a return tied to a bill. Quantities are summed per item first because one item
// may sit on several lines. With 3000 returnable, rice lines of 2000 and 1500 want 3500 and fail
// on the first rice line, though each fits alone. The error carries what may still be taken back.
void checkReturnFits(db::Conn& book, const SaveRequest& request) {
    const State& s = request.state;
    if (s.kind != Kind::Return || !s.referenceVoucherId) return;
    const auto left = returnableByItem(book, *s.referenceVoucherId, request.editingId);
    std::map<std::int64_t, MilliQty> wanted;
    for (const auto& l : s.lines) wanted[*l.itemId] += l.qty;
    for (const auto& l : s.lines) {
        const auto it = left.find(*l.itemId);
        const MilliQty may = it == left.end() ? MilliQty{0} : it->second;
        if (wanted[*l.itemId] > may)
            throw AppError("returnMoreThanBought", {{"name", l.name}, {"qty", may.count()}});
    }
}

}  // namespace

// The first query totals the bill's lines per item. The second subtracts the active, undeleted
// debit notes that reference the bill, leaving out exceptReturnId. Returned items that are not on
// the bill are skipped, and a result is floored at 0. Example: bought 5000, returns of 3000 and
// 2000 leave 0; excluding the 3000 return leaves 3000.
std::map<std::int64_t, MilliQty> returnableByItem(db::Conn& book, std::int64_t billId,
                                                  std::optional<std::int64_t> exceptReturnId) {
    std::map<std::int64_t, MilliQty> out;
    for (const auto& r : book.select(R"(
            SELECT item_id, sum(qty) AS qty
            FROM voucher_lines
            WHERE voucher_id = ?
              AND item_id IS NOT NULL
            GROUP BY item_id)",
                                     {billId}))
        out[r["item_id"].toInt()] = MilliQty{r["qty"].toInt()};
    for (const auto& r : book.select(R"(
            SELECT l.item_id, sum(l.qty) AS qty
            FROM vouchers v
            JOIN voucher_lines l ON l.voucher_id = v.id
            WHERE v.reference_voucher_id = ?
              AND v.type = 'debit_note'
              AND v.status = 'active'
              AND v.deleted_at IS NULL
              AND v.id IS NOT ?
              AND l.item_id IS NOT NULL
            GROUP BY l.item_id)",
                                     {billId, exceptReturnId})) {
        auto it = out.find(r["item_id"].toInt());
        if (it == out.end()) continue;
        it->second = std::max(MilliQty{0}, it->second - MilliQty{r["qty"].toInt()});
    }
    return out;
}

// The GST is taken out as rate × kBasisPointsPerWhole ÷ (kBasisPointsPerWhole + gstRate), rounded
// half away from zero. At 5% (500 on a whole of 10000), 10500 becomes 10000. Entries with no item
// or with a rate of 0 or less are left alone.
void updatePurchaseRates(db::Tx& tx, const std::vector<RateUpdate>& rates, const Clock& clock) {
    const std::string now = nowIso(clock);
    for (const auto& r : rates) {
        if (!r.itemId || r.rate.count() <= 0) continue;
        const std::int64_t rate =
            r.includesGst ? units::mulDivHalfAway(r.rate.count(), kBasisPointsPerWhole,
                                           kBasisPointsPerWhole + r.gstRate.count())
                          : r.rate.count();
        tx.execute(R"(
            UPDATE items
            SET purchase_rate = ?,
                updated_at = ?
            WHERE id = ?)",
                   {rate, now, *r.itemId});
    }
}

SaveResult savePurchase(db::Tx& tx, const SaveRequest& request, std::int64_t userId,
                        const Clock& clock) {
    const State& s = request.state;
    // Runs first, so a state with a problem throws before anything is written.
    if (const auto problem = saveProblem(s)) throw AppError(std::string(*problem));

    refuseCa(tx, userId);
    const auto pin = request.ownerPin ? std::optional<std::string_view>(*request.ownerPin)
                                      : std::nullopt;
    // For a change, changeRight picks the right from the stored date and the new date. A staff
    // user changing yesterday's bill is refused unless the owner's PIN comes along.
    if (request.editingId)
        users::requirePermission(tx, userId,
                                 posting::changeRight(storedDate(tx, *request.editingId), s.date, clock),
                                 pin, clock);
    else
        users::requirePermission(tx, userId, "bill.create", pin, clock);
    // Runs before the batches are written. Any later refusal still relies on the caller's
    // transaction rolling back what was written.
    checkReturnFits(tx, request);

    std::vector<stock::BatchEntry> batches;
    batches.reserve(s.lines.size());
    for (const auto& l : s.lines) batches.push_back({l.itemId, l.batchNo, l.expiry, l.rate});
    // Batches come before the voucher because the voucher input carries their ids.
    const auto batchIds = stock::ensureBatches(tx, batches, clock);

    // The shop's and supplier's state codes decide between IGST and CGST with SGST.
    const auto bill = computeTotals(s, request.shopStateCode, request.supplierStateCode);
    const posting::TradeInput input = voucherInput(s, bill.total, batchIds);

    SaveResult out;
    out.lineCount = static_cast<std::int64_t>(s.lines.size());
    if (request.editingId) {
        // The right was checked above; the engine checks it again for the
        // same user, so the PIN goes along.
        auto changed = posting::editVoucher(
            tx, *request.editingId, input,
            {.reason = "Changed from purchase entry", .userId = userId, .ownerPin = request.ownerPin}, clock);
        // editVoucher's result is used only for changes and the kept version, so the number and
        // total are read back from the voucher row.
        const auto rows = tx.select(R"(
            SELECT number, total
            FROM vouchers
            WHERE id = ?)",
                                    {*request.editingId});
        out.voucherId = *request.editingId;
        out.number = rows[0]["number"].toText();
        out.total = Paise{rows[0]["total"].toInt()};
        out.changes = std::move(changed.changes);
        out.undo = {SaveKind::Changed, *request.editingId, changed.keptVersion};
    } else {
        posting::CreateOptions options;
        options.userId = userId;
        options.ownerPin = request.ownerPin;
        const auto made = posting::createVoucher(tx, input, options, clock);
        out.voucherId = made.id;
        out.number = made.number;
        out.total = made.total;
        // A create has no earlier version; the 0 is not read when undoing.
        out.undo = {SaveKind::Created, made.id, 0};
    }

    // A return sends goods back at the old price; it says nothing about what
    // the supplier charges now.
    if (s.kind == Kind::Purchase) {
        std::vector<RateUpdate> rates;
        // includesGst is false, so each line's rate becomes the buying rate unchanged.
        for (const auto& l : s.lines) rates.push_back({l.itemId, l.rate, false, l.gstRate});
        updatePurchaseRates(tx, rates, clock);
    }
    // An empty key means there is no draft. Discarding it in the same transaction also removes its
    // held row, as the tests check.
    if (!request.draftKey.empty()) sale::discardDraft(tx, request.draftKey);
    return out;
}

void undoPurchaseSave(db::Tx& tx, const SaveUndo& undo, std::int64_t userId,
                      std::optional<std::string_view> ownerPin, const Clock& clock) {
    // A create is undone by cancelling as UndoOfSave, so the number stays used. A change is undone
    // by restoring the version the edit kept.
    if (undo.kind == SaveKind::Created) {
        posting::cancelVoucher(tx, undo.voucherId,
                               {.reason = "Undone right after saving",
                                .userId = userId,
                                .ownerPin = pinOf(ownerPin),
                                .as = posting::CancelAs::UndoOfSave},
                               clock);
        return;
    }
    posting::restoreVersion(
        tx, undo.voucherId,
        {.version = undo.keptVersion, .userId = userId, .ownerPin = pinOf(ownerPin)}, clock);
}

std::int64_t cancelPurchase(db::Tx& tx, std::int64_t voucherId, std::int64_t userId,
                            std::optional<std::string_view> ownerPin, const Clock& clock) {
    // Only cancel refuses a CA here; both undo paths leave the rights to the posting engine.
    refuseCa(tx, userId);
    return posting::cancelVoucher(
               tx, voucherId,
               {.reason = "Cancel", .userId = userId, .ownerPin = pinOf(ownerPin)}, clock)
        .keptVersion;
}

// Same restore as the Changed branch of undoPurchaseSave, using the version cancelPurchase
// returned.
void undoCancelPurchase(db::Tx& tx, std::int64_t voucherId, std::int64_t keptVersion,
                        std::int64_t userId, std::optional<std::string_view> ownerPin,
                        const Clock& clock) {
    posting::restoreVersion(
        tx, voucherId, {.version = keptVersion, .userId = userId, .ownerPin = pinOf(ownerPin)},
        clock);
}

}  // namespace app::purchase
