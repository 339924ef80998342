/*
 * Soft-deletes records into a trash list. moveToTrash stamps deleted_at on the record's row and
 * writes a trash entry holding a JSON copy of that row, the deleting user and a purge time 30 days
 * on. listTrash shows entries not yet past their purge time, newest deletion first. purgeTrash
 * removes expired entries, while the records themselves stay marked deleted.
 */
#include "app/safety/trash.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/core/json.h"

namespace app::safety {

namespace {

// Maps the entity to its table; the final empty string is reached only by a value outside the four
// enumerators.
std::string_view tableOf(TrashEntity e) {
    switch (e) {
        case TrashEntity::Voucher: return "vouchers";
        case TrashEntity::Item: return "items";
        case TrashEntity::Party: return "parties";
        case TrashEntity::Ledger: return "ledgers";
    }
    return "";
}

// Copies a row into a JSON object keyed by column name. Integers, reals and text keep their kind;
// any other value, such as null, becomes JSON null.
nlohmann::json rowJson(const db::Row& row, const db::Rows::Columns& columns) {
    nlohmann::json out = nlohmann::json::object();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& v = row.at(i);
        if (v.isInt()) out[columns[i]] = v.toInt();
        else if (v.isReal()) out[columns[i]] = v.toReal();
        else if (v.isText()) out[columns[i]] = v.toText();
        else out[columns[i]] = nullptr;
    }
    return out;
}

}  // namespace

std::string_view trashEntityCode(TrashEntity e) {
    switch (e) {
        case TrashEntity::Voucher: return "voucher";
        case TrashEntity::Item: return "item";
        case TrashEntity::Party: return "party";
        case TrashEntity::Ledger: return "ledger";
    }
    return "";
}

// Tries the four codes in turn; an unknown code gives nullopt.
std::optional<TrashEntity> trashEntityFromCode(std::string_view code) {
    for (auto e : {TrashEntity::Voucher, TrashEntity::Item, TrashEntity::Party, TrashEntity::Ledger})
        if (trashEntityCode(e) == code) return e;
    return std::nullopt;
}

std::int64_t moveToTrash(db::Tx& tx, TrashEntity entity, std::int64_t id, const std::string& label,
                         std::optional<std::int64_t> userId, const Clock& clock) {
    // The table name comes from the enum above, never from outside input.
    const std::string table(tableOf(entity));
    // The row is read before the update, so the stored payload is the record as it was, before
    // deleted_at was set.
    const auto rows = tx.select("SELECT * FROM " + table + " WHERE id = ?", {id});
    // An unknown id throws before anything is written.
    if (rows.empty()) throw std::runtime_error("no such record to delete");
    // One reading of the clock serves the record's deleted_at, the entry's deleted_at and the
    // 30-day purge time, so all three agree.
    const auto now = clock.now();
    tx.execute("UPDATE " + table + " SET deleted_at = ? WHERE id = ?", {isoUtc(now), id});
    return tx.execute(R"(
        INSERT INTO trash (entity, entity_id, label, payload, deleted_by, deleted_at, purge_after)
        VALUES (?, ?, ?, ?, ?, ?, ?))",
                      {trashEntityCode(entity), id, label,
                       encodeRowJson(rowJson(rows[0], rows.columns())), userId, isoUtc(now),
                       isoUtc(now + std::chrono::days(30))})
        .lastInsertId;
}

void purgeTrash(db::Session& book, const Clock& clock) {
    try {
        // The comparison is strict, so an entry whose purge_after equals now is removed only at a
        // later run.
        book.execute("DELETE FROM trash WHERE purge_after < ?", {nowIso(clock)});
    } catch (...) {
        // The shop's work goes on; the entries go at the next open.
    }
}

db::Rows listTrash(db::Conn& book, const Clock& clock) {
    // Entries at or past purge_after are hidden here even before purge removes them. The LEFT JOIN
    // keeps entries with no user or a missing one, giving a null by_name.
    return book.select(R"(
        SELECT t.id, t.entity, t.entity_id, t.label, t.deleted_at, t.purge_after,
               u.name AS by_name
        FROM trash t
        LEFT JOIN users u ON u.id = t.deleted_by
        WHERE t.purge_after > ?
        ORDER BY t.deleted_at DESC, t.id DESC)",
                       {nowIso(clock)});
}

}  // namespace app::safety
