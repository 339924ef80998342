#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db/book.h"
#include "app/parties/parties.h"
#include "app/search/search_index.h"

namespace app::parties {

// What a party picker shows of a party and searches it by.
struct PartyRow {
    std::int64_t id = 0;
    PartyKind kind = PartyKind::Customer;
    std::string name, nameLocal, phone, gstin;
    std::int64_t useCount = 0;
    std::string lastUsedAt;
    bool operator==(const PartyRow&) const = default;
};

// Every live party, by name; limited to a kind, the parties of that kind and
// those that are both.
std::vector<PartyRow> listPartyRows(db::Conn& book, std::optional<PartyKind> kind = std::nullopt);

// Found by either name, by phone or GSTIN, and ranked by how much each is
// used. A document's position is its row's.
std::vector<search::SearchDocument> partySearchDocuments(const std::vector<PartyRow>& rows);
search::SearchDocument partySearchDocument(const PartyRow& row);

}  // namespace app::parties
