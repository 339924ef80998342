/*
 * Reads the parties not deleted from the book, optionally limited to one kind, and turns each row
 * into a search::SearchDocument. Names hold the party name and local name, and codes hold the
 * phone and GSTIN. listPartyRows feeds partySearchDocuments, which maps rows one to one, in the
 * same order.
 */
#include "app/parties/party_search.h"

namespace app::parties {

std::vector<PartyRow> listPartyRows(db::Conn& book, std::optional<PartyKind> kind) {
    // Without a limit the placeholder matches every kind.
    const db::Value wanted = kind ? db::Value(std::string(partyKindCode(*kind))) : db::Value(nullptr);
    std::vector<PartyRow> rows;
    // A party of kind 'both' matches either filter. Sorting by name then id keeps same-named
    // parties in a fixed order, and null text columns read as empty.
    for (const auto& r : book.select(R"(
            SELECT id, kind, name, name_local, phone, gstin, use_count, last_used_at
            FROM parties
            WHERE deleted_at IS NULL
              AND (?1 IS NULL OR kind = ?1 OR kind = 'both')
            ORDER BY name, id)",
                                     {wanted}))
        rows.push_back({r["id"].toInt(), partyKindFromCode(r["kind"].toText()), r["name"].toText(),
                        r["name_local"].textOr(""), r["phone"].textOr(""), r["gstin"].textOr(""),
                        r["use_count"].toInt(), r["last_used_at"].textOr("")});
    return rows;
}

search::SearchDocument partySearchDocument(const PartyRow& row) {
    search::SearchDocument d;
    d.names.push_back(row.name);
    // Empty fields are left out, so no blank name or code enters the document.
    if (!row.nameLocal.empty()) d.names.push_back(row.nameLocal);
    if (!row.phone.empty()) d.codes.push_back(row.phone);
    if (!row.gstin.empty()) d.codes.push_back(row.gstin);
    d.useCount = row.useCount;
    if (!row.lastUsedAt.empty()) d.lastUsedAt = row.lastUsedAt;
    d.kind = "party";
    d.id = row.id;
    return d;
}

std::vector<search::SearchDocument> partySearchDocuments(const std::vector<PartyRow>& rows) {
    std::vector<search::SearchDocument> docs;
    docs.reserve(rows.size());
    for (const auto& row : rows) docs.push_back(partySearchDocument(row));
    return docs;
}

}  // namespace app::parties
