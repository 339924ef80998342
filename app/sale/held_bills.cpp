/*
 * Manages the footer's held bills: one held_bills row per draft key, whose place is the row's rank
 * by id. holdBill writes the held row and then the draft in one transaction, and leaves writeDraft
 * to fill in the total and party name.
 */
#include "app/sale/held_bills.h"

#include "app/core/errors.h"

namespace app::sale {

std::vector<HeldBill> readHeldBills(db::Conn& book) {
    std::vector<HeldBill> out;
    for (const auto& row : book.select(R"(
            SELECT id, draft_key, label, party_name, total, route
            FROM held_bills
            ORDER BY id)"))
        out.push_back({row["id"].toInt(), row["draft_key"].textOr(""), row["label"].textOr(""),
                       row["party_name"].textOr(""), row["total"].intOr(0),
                       row["route"].textOr("")});
    return out;
}

int holdBill(db::Tx& tx, std::string_view key, const SalePayload& payload, std::string_view screen,
             const Clock& clock) {
    if (isEmpty(payload.state)) throw AppError("holdEmpty");
    // Only a bill not yet held counts against kMaxHeldBills, so a held bill can be held again
    // while five are waiting.
    const bool held = heldPosition(tx, key).has_value();
    if (!held && tx.select(R"(
            SELECT count(*)
            FROM held_bills)")[0]
                         .at(0)
                         .toInt() >= kMaxHeldBills)
        throw AppError("heldBillsFull");

    // The held row first, so that writing the draft sets its total and
    // customer in the one place that does so.
    tx.execute(R"(
        INSERT INTO held_bills (draft_key, label, party_name, total, route, created_at)
        VALUES (?, NULL, NULL, 0, ?, ?)
        ON CONFLICT (draft_key) DO UPDATE
        SET label = NULL,
            route = excluded.route)",
               {key, routeJson(billRoute(key, screen)).dump(), nowIso(clock)});
    // For a key already held, the upsert above kept its id and created_at, so its place is
    // unchanged.
    writeDraft(tx, saleDraftRecord(key, payload), clock);
    return *heldPosition(tx, key);
}

// Counts the rows whose id is up to this one's, so places stay 1 to n after deletions: with ids 2,
// 3 and 5, id 5 is at place 3.
std::optional<int> heldPosition(db::Conn& book, std::string_view key) {
    const auto rows = book.select(R"(
        SELECT (SELECT count(*) FROM held_bills o WHERE o.id <= h.id) AS place
        FROM held_bills h
        WHERE h.draft_key = ?)",
                                  {key});
    if (rows.empty()) return std::nullopt;
    return static_cast<int>(rows[0]["place"].toInt());
}

void deleteHeldBill(db::Conn& book, std::string_view key) {
    book.execute(R"(
        DELETE FROM held_bills
        WHERE draft_key = ?)",
                 {key});
}

StoredRoute heldBillRoute(const HeldBill& held) {
    if (auto route = parseStoredRoute(held.route)) return std::move(*route);
    return billRoute(held.draftKey);
}

}  // namespace app::sale
