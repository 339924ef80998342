#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/clock.h"

namespace app::search {

// When a record was last used: milliseconds since the epoch, ISO-8601 text
// ("2026-12-14T05:47:35.123Z", "2026-12-14", "… +05:30"), or never.
using LastUsed = std::variant<std::monostate, std::int64_t, std::string>;

// A record as a caller hands it to the index. The index keeps its own copy;
// `id` rides along untouched, and hits also give the record's position in the
// caller's list, so anything else the caller needs can stay in its own rows.
struct SearchDocument {
    std::vector<std::string> names;  // the first is the primary name
    std::vector<std::string> aliases;
    std::vector<std::string> codes;  // SKU, barcode, phone, GSTIN, bill number
    std::int64_t useCount = 0;
    LastUsed lastUsedAt;
    std::string kind;  // "screen", "party", "item", "voucher"; empty for none
    std::int64_t id = 0;
};

struct SearchOptions {
    std::size_t limit = 20;
    // When set, only documents whose kind is in the list; a document without
    // a kind is then skipped.
    std::optional<std::vector<std::string>> kinds;
    double minScore = 30;
};

struct SearchHit {
    std::size_t position = 0;  // in the list the index was built from
    const SearchDocument* document = nullptr;
    double score = 0;       // match + usage boost; hits come highest first
    double matchScore = 0;  // how well the words matched, before the boost
};

// Up to 12 for use (3 × ln(1 + uses)) plus 8, 5 or 2 for a last use within a
// day, a week or 30 days of `now`. An unreadable time adds nothing.
double usageBoost(std::int64_t useCount, const LastUsed& lastUsedAt, Clock::TimePoint now);

// Milliseconds since the epoch of an ISO-8601 date or date-time. A time
// without an offset is taken as UTC, the zone every stored timestamp is in.
std::optional<std::int64_t> parseEpochMillis(std::string_view text);

// Ranks of names in the collation order of `locale` ("hi", "en_IN", empty
// for the root order), equal names sharing a rank.
std::vector<std::uint32_t> collationRanks(const std::vector<std::string_view>& names, std::string_view locale);

// Ranked look-up over one list of records (items, parties, screens, bills),
// searched on every keystroke. Everything that depends only on the records is
// worked out once here, so a search is comparisons over precomputed words;
// words and phonetic keys are shared across records and scored once per
// query word. Immutable after construction: copies are cheap and share the
// data, and any number of threads may search one index at once.
class SearchIndex {
public:
    SearchIndex();
    // `now` fixes the usage boost; `collationLocale` ("hi", "en_IN", empty for
    // the root order) orders names that tie on score and length.
    SearchIndex(std::vector<SearchDocument> documents, Clock::TimePoint now,
                std::string_view collationLocale = {});

    std::size_t size() const;
    const SearchDocument& document(std::size_t position) const;

    // Best first. Hits point into this index and stay valid while it or a copy
    // of it lives.
    std::vector<SearchHit> search(std::string_view query, const SearchOptions& options = {}) const;

private:
    struct Data;
    std::shared_ptr<const Data> m_data;
};

}  // namespace app::search
