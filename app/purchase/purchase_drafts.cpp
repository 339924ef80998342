/*
 * Adapts purchase entry's working copy to the sale module's draft and held-bill store. recordOf
 * packs a Draft into a sale::DraftRecord under the purchase kind, and draftOf unpacks a stored
 * payload, leaving whatever is missing at its default. Keys come in two families: timed ones for
 * new bills and the edit prefix plus a voucher id for changes of saved bills. The edit family is
 * skipped when resuming and refused when holding. holdPurchase writes the held row first and the
 * draft after, both in the caller's transaction.
 */
#include "app/purchase/purchase_drafts.h"

#include "app/core/errors.h"
#include "app/core/keys.h"
#include "app/sale/held_bills.h"

namespace app::purchase {

namespace {

constexpr std::string_view kEditPrefix = "purchase:edit:";


// The route carries the key, so reopening purchase entry from the draft list lands on this same
// draft. The total goes both into the payload, where draftOf reads it back, and into the record's
// own column.
sale::DraftRecord recordOf(std::string_view key, const Draft& draft) {
    sale::DraftRecord r;
    r.key = std::string(key);
    r.kind = std::string(kDraftKind);
    r.route = sale::StoredRoute{std::string(kRoute), {{"draftKey", std::string(key)}}};
    r.label = draft.state.partyName;
    r.payload = {{"state", toJson(draft.state)}, {"total", draft.total.count()}};
    r.total = draft.total;
    r.partyName = draft.state.partyName;
    return r;
}

// A payload that is not an object gives an empty Draft. A "total" that is missing or not an
// integer leaves the total at 0.
Draft draftOf(const nlohmann::json& payload) {
    Draft d;
    if (!payload.is_object()) return d;
    if (const auto it = payload.find("state"); it != payload.end()) d.state = stateFromJson(*it);
    if (const auto it = payload.find("total"); it != payload.end() && it->is_number_integer())
        d.total = Paise{it->get<std::int64_t>()};
    return d;
}

}  // namespace

std::string newDraftKey(const Clock& clock) { return timedKey("purchase:", clock); }

// Voucher 42 gives "purchase:edit:42", so a saved bill has at most one change draft.
std::string editDraftKey(std::int64_t voucherId) {
    return std::string(kEditPrefix) + std::to_string(voucherId);
}

bool isEditDraftKey(std::string_view key) { return key.starts_with(kEditPrefix); }

void writeDraft(db::Tx& tx, std::string_view key, const Draft& draft, const Clock& clock) {
    sale::writeDraft(tx, recordOf(key, draft), clock);
}

std::optional<Draft> readDraft(db::Conn& book, std::string_view key) {
    const auto stored = sale::readDraft(book, key);
    if (!stored || stored->kind != kDraftKind) return std::nullopt;
    return draftOf(stored->payload);
}

// Returns the first listed draft that passes all three skips: change drafts, held ones and empty
// ones.
std::optional<Resumable> findDraftToResume(db::Conn& book) {
    for (const auto& d : sale::listDrafts(book, kDraftKind)) {
        if (isEditDraftKey(d.key) || sale::heldPosition(book, d.key)) continue;
        Draft draft = draftOf(d.payload);
        if (isEmpty(draft.state)) continue;
        return Resumable{d.key, std::move(draft)};
    }
    return std::nullopt;
}

int holdPurchase(db::Tx& tx, std::string_view key, const Draft& draft, std::string_view label,
                 const Clock& clock) {
    if (isEmpty(draft.state)) throw AppError("holdEmpty");
    if (isEditDraftKey(key)) throw AppError("holdChange");
    // The cap is checked only for a key not yet held, so holding an already held bill again when
    // five are held updates its row instead of failing.
    const bool held = sale::heldPosition(tx, key).has_value();
    if (!held && tx.select(R"(
            SELECT count(*)
            FROM held_bills)")[0]
                         .at(0)
                         .toInt() >= sale::kMaxHeldBills)
        throw AppError("heldBillsFull");
    // The row is inserted with no party name and a total of 0, and a conflict changes only label
    // and route. The writeDraft that follows fills in the total and supplier.
    tx.execute(R"(
        INSERT INTO held_bills (draft_key, label, party_name, total, route, created_at)
        VALUES (?, ?, NULL, 0, ?, ?)
        ON CONFLICT (draft_key) DO UPDATE
        SET label = excluded.label,
            route = excluded.route)",
               {key, label, sale::routeJson(recordOf(key, draft).route).dump(), nowIso(clock)});
    writeDraft(tx, key, draft, clock);
    // Read back after the insert, so the key has a place.
    return *sale::heldPosition(tx, key);
}

}  // namespace app::purchase
