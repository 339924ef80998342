/*
 * Loads what the Go-to palette searches from the company book in one pass per table: live parties,
 * live items with their unit code, the newest kPaletteBills bills and the keys of enabled feature
 * switches. Null text columns become empty strings and null use counts become zero.
 */
#include "app/search/palette_records.h"

namespace app::search {

PaletteRecords readPaletteRecords(db::Conn& book) {
    PaletteRecords r;
    for (const auto& row : book.select(R"(
            SELECT id, name, name_local, phone, gstin, use_count, last_used_at
            FROM parties
            WHERE deleted_at IS NULL)"))
        r.parties.push_back({row["id"].toInt(), row["name"].textOr(""), row["name_local"].textOr(""),
                             row["phone"].textOr(""), row["gstin"].textOr(""), row["last_used_at"].textOr(""),
                             row["use_count"].intOr(0)});
    // The inner join leaves out any item whose unit_id has no matching row in units.
    for (const auto& row : book.select(R"(
            SELECT i.id, i.name, i.name_local, i.aliases, i.sku, i.barcode, u.code AS unit,
                   i.use_count, i.last_used_at
            FROM items i
            JOIN units u ON u.id = i.unit_id
            WHERE i.deleted_at IS NULL)"))
        r.items.push_back({row["id"].toInt(), row["name"].textOr(""), row["name_local"].textOr(""),
                           row["aliases"].textOr(""), row["sku"].textOr(""), row["barcode"].textOr(""),
                           row["unit"].textOr(""), row["last_used_at"].textOr(""), row["use_count"].intOr(0)});
    // Newest first by date, with id breaking ties within a day, so the LIMIT keeps the latest
    // bills.
    for (const auto& row : book.select(R"(
            SELECT id, type, number, date
            FROM vouchers
            WHERE deleted_at IS NULL
            ORDER BY date DESC, id DESC
            LIMIT ?)",
                                       {static_cast<std::int64_t>(kPaletteBills)}))
        r.bills.push_back({row["id"].toInt(), row["type"].textOr(""), row["number"].textOr(""),
                           row["date"].textOr("")});
    // Unlike the other columns, key is read with toText and has no empty-string fallback.
    for (const auto& row : book.select(R"(
            SELECT key
            FROM feature_switches
            WHERE enabled = 1)"))
        r.switchesOn.push_back(row["key"].toText());
    return r;
}

}  // namespace app::search
