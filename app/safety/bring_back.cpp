/*
 * Restores a trashed record, or trashes it again, inside the caller's transaction after a
 * records.delete check. bringBack reads the trash row and clears deleted_at according to the
 * entity kind. It also undoes what deleting did (an item's opening value, a party's ledger), drops
 * the trash row and logs trash.restore. sendBackToTrash reverses this for the undo notice.
 */
#include "app/safety/bring_back.h"

#include "app/company/financial_year.h"
#include "app/core/errors.h"
#include "app/safety/activity_log.h"
#include "app/safety/trash.h"
#include "app/stock/items.h"
#include "app/users/users.h"

namespace app::safety {

std::optional<BroughtBack> bringBack(db::Tx& tx, std::int64_t trashId, std::int64_t actingUserId,
                                     std::optional<std::string_view> ownerPin, const Clock& clock) {
    // The right is checked before anything is read, so even an unknown trash id needs it.
    users::requirePermission(tx, actingUserId, "records.delete", ownerPin, clock);
    const auto rows = tx.select("SELECT entity, entity_id, label FROM trash WHERE id = ?", {trashId});
    if (rows.empty()) return std::nullopt;
    const std::string label = rows[0]["label"].toText();
    const std::int64_t id = rows[0]["entity_id"].toInt();
    // A code that does not parse is handled as a voucher by both the switch and the returned
    // value.
    const auto entity = trashEntityFromCode(rows[0]["entity"].toText());

    switch (entity.value_or(TrashEntity::Voucher)) {
        case TrashEntity::Voucher: {
            const auto v = tx.select("SELECT date FROM vouchers WHERE id = ?", {id});
            // A missing voucher skips the year check; the UPDATE then changes nothing and the
            // trash row is still removed.
            if (!v.empty()) company::checkYearOpen(tx, v[0]["date"].toText());
            tx.execute("UPDATE vouchers SET deleted_at = NULL WHERE id = ?", {id});
            break;
        }
        case TrashEntity::Item: {
            const auto item = tx.select(R"(
                SELECT opening_value, barcode
                FROM items
                WHERE id = ?
                  AND deleted_at IS NOT NULL)",
                                        {id});
            // Only a still-deleted item is restored, so its opening value is never booked twice;
            // the trash row is removed either way.
            if (item.empty()) break;
            // Its barcode may have gone to another item meanwhile; the unique
            // index would refuse in words no shopkeeper reads.
            if (const auto barcode = item[0]["barcode"].optText()) {
                const auto holder = tx.select(R"(
                    SELECT name
                    FROM items
                    WHERE barcode = ?
                      AND deleted_at IS NULL)",
                                              {*barcode});
                // The barcode is checked before the UPDATE, so a clash leaves the item deleted,
                // and the error names both items.
                if (!holder.empty())
                    throw AppError("barcodeTakenOnBringBack",
                                   {{"name", label}, {"barcode", *barcode}, {"other", holder[0]["name"].toText()}});
            }
            tx.execute("UPDATE items SET deleted_at = NULL WHERE id = ?", {id});
            // Deleting it took its opening value out of the opening balances.
            stock::bookOpeningStockValue(tx, Paise{item[0]["opening_value"].toInt()});
            break;
        }
        case TrashEntity::Party:
            // A party without its ledger would drop out of the khata and the books.
            tx.execute("UPDATE parties SET deleted_at = NULL WHERE id = ?", {id});
            // The ledger is found through the party's ledger_id, so a party row that is gone
            // updates no ledger.
            tx.execute(R"(
                UPDATE ledgers
                SET deleted_at = NULL
                WHERE id = (SELECT ledger_id FROM parties WHERE id = ?))",
                       {id});
            break;
        case TrashEntity::Ledger:
            tx.execute("UPDATE ledgers SET deleted_at = NULL WHERE id = ?", {id});
            break;
    }
    // The trash row goes for every entity kind, even when no record was changed.
    tx.execute("DELETE FROM trash WHERE id = ?", {trashId});
    // The log line carries the raw entity code from the trash row, not the parsed kind.
    logActivity(tx,
                {actingUserId, "trash.restore", rows[0]["entity"].toText(), id, label, std::nullopt},
                clock);
    return BroughtBack{label, entity.value_or(TrashEntity::Voucher), id};
}

std::int64_t sendBackToTrash(db::Tx& tx, TrashEntity entity, std::int64_t id, const std::string& label,
                             std::int64_t actingUserId, std::optional<std::string_view> ownerPin,
                             const Clock& clock) {
    users::requirePermission(tx, actingUserId, "records.delete", ownerPin, clock);
    if (entity == TrashEntity::Item) {
        // The opening value is read and taken out only while the item is still live. This is the
        // same bookOpeningStockValue call bringBack makes, with the sign reversed.
        const auto item = tx.select("SELECT opening_value FROM items WHERE id = ? AND deleted_at IS NULL", {id});
        if (!item.empty()) stock::bookOpeningStockValue(tx, -Paise{item[0]["opening_value"].toInt()});
    }
    const std::int64_t trashId = moveToTrash(tx, entity, id, label, actingUserId, clock);
    // The party's ledger is stamped deleted at the current time, since bringBack restores both
    // together.
    if (entity == TrashEntity::Party) {
        tx.execute(R"(
            UPDATE ledgers
            SET deleted_at = ?
            WHERE id = (SELECT ledger_id FROM parties WHERE id = ?))",
                   {nowIso(clock), id});
    }
    return trashId;
}

}  // namespace app::safety
