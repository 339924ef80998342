/*
 * Checks SearchIndex ranking, filtering and the usage-boost and ISO-time helpers, using a fixed
 * clock so the recency bands always give the same numbers. The SmallShop fixture builds one index
 * of eleven records, and the expectations name records by their positions; its helpers turn hits
 * into positions or into one record's match score. The last test builds 400 pseudo-random records
 * from a fixed seed. It then compares every hit's match score with plainMatch, which applies the
 * scoring rules one record at a time, so any shortcut inside the index that changes a score makes
 * it fail.
 */
#include "app/search/search_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "app/search/normal_form.h"
#include "app/search/phonetic.h"

namespace app::search {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::milliseconds;

// 2026-12-14T05:47:35Z
const Clock::TimePoint kNow{std::chrono::seconds{1'797'227'255}};

// Epoch milliseconds of a time point, the numeric form that LastUsed accepts.
std::int64_t millisAt(Clock::TimePoint t) {
    return std::chrono::duration_cast<milliseconds>(t.time_since_epoch()).count();
}

// The kind defaults to "item", so pass an empty string for a record that has no kind.
SearchDocument doc(std::vector<std::string> names, std::string kind = "item") {
    SearchDocument d;
    d.names = std::move(names);
    d.kind = std::move(kind);
    return d;
}

using V = std::vector<std::size_t>;

SearchOptions limited(std::size_t limit) {
    SearchOptions o;
    o.limit = limit;
    return o;
}

SearchOptions atLeast(double minScore) {
    SearchOptions o;
    o.minScore = minScore;
    return o;
}

SearchOptions ofKinds(std::vector<std::string> kinds) {
    SearchOptions o;
    o.kinds = std::move(kinds);
    return o;
}

class SmallShop : public ::testing::Test {
protected:
    // Records 5 and 10 carry use counts and recent times, so the empty-query order shows the usage
    // boost; record 10's code "R 100" collides with record 9's name, to test code against name
    // ranking.
    SmallShop() {
        std::vector<SearchDocument> docs{
            doc({"Chawal"}),                                                    // 0
            doc({"Basmati Chawal"}),                                            // 1
            doc({"Chawal Basmati 5kg"}),                                        // 2
            doc({"Chana Dal"}),                                                 // 3
            doc({"Cheeni"}),                                                    // 4
            doc({"Ramesh Traders"}, "party"),                                   // 5
            doc({"Sale bill"}, "screen"),                                       // 6
            doc({"Moong Dal", "\u092E\u0942\u0902\u0917 \u0926\u093E\u0932"}),  // 7: मूंग दाल
            doc({"Dal Makhani"}, ""),                                           // 8
            doc({"R100 Cable"}),                                                // 9
            doc({"Ramesh Stores"}, "party"),                                    // 10
        };
        docs[4].aliases = {"sugar"};
        docs[4].codes = {"8901234567890"};
        docs[5].codes = {"98765 43210"};
        docs[5].useCount = 20;
        docs[5].lastUsedAt = millisAt(kNow - hours{2});
        docs[6].aliases = {"bill", "invoice"};
        docs[10].codes = {"R 100"};
        docs[10].useCount = 3;
        // The time is given as text here, so the boost also has to read the ISO form.
        docs[10].lastUsedAt = std::string("2026-12-04T05:47:35.000Z");  // ten days back
        m_index = SearchIndex(std::move(docs), kNow);
    }

    std::vector<std::size_t> positions(std::string_view query,
                                       const SearchOptions& options = {}) const {
        std::vector<std::size_t> out;
        for (const SearchHit& hit : m_index.search(query, options)) out.push_back(hit.position);
        return out;
    }

    // Gives -1 when the record is not among the first 100 hits, so a missing hit stands apart from
    // a matched one.
    double matchOf(std::string_view query, std::size_t position) const {
        for (const SearchHit& hit : m_index.search(query, limited(100))) {
            if (hit.position == position) return hit.matchScore;
        }
        return -1;
    }

    SearchIndex m_index;
};

TEST_F(SmallShop, WholeNameBeatsWordWhichBeatsNameStart) {
    EXPECT_EQ(positions("chawal"), (V{0, 1, 2}));
    // Exact whole name scores 105, a word of a name 100, and the start of the whole name 95;
    // record 2 also holds "chawal" as a word yet scores 95, because a name-level score wins
    // whenever there is one.
    EXPECT_EQ(matchOf("chawal", 0), 105);
    EXPECT_EQ(matchOf("chawal", 1), 100);
    EXPECT_EQ(matchOf("chawal", 2), 95);
    EXPECT_EQ(matchOf("INVOICE", 6), 105);  // aliases are names too
}

TEST_F(SmallShop, DevanagariQueryFindsLatinName) {
    EXPECT_EQ(positions("\u091A\u093E\u0935\u0932"),
              (V{0, 1, 2}));  // चावल: equal keys, shortest first
    // The phonetic-key match scores 76, below the 95 to 105 of direct matches.
    EXPECT_EQ(matchOf("\u091A\u093E\u0935\u0932", 0), 76);
}

TEST_F(SmallShop, CodesIgnoreCaseAndSpacesAndOutrankNames) {
    // Spaces are dropped from both the query and the code, so the spaced digits equal record 4's
    // barcode.
    EXPECT_EQ(positions("8901 2345 67890"), (V{4}));
    EXPECT_EQ(matchOf("9876543210", 5), 110);
    // Record 10 scores 110 on "R 100" with its space dropped, plus its boost; record 9 only starts
    // with r100.
    EXPECT_EQ(positions("r100"), (V{10, 9}));  // the code, then the name that starts with it
    EXPECT_EQ(matchOf("r100", 9), 95);
}

TEST_F(SmallShop, EveryQueryWordMustMatch) {
    // A word of the name scores 100, the start of the whole name only 95.
    EXPECT_EQ(positions("basmati"), (V{2, 1}));
    // No record holds both words, and a single unmatched query word drops the record.
    EXPECT_EQ(positions("basmati dal"), V{});
    EXPECT_EQ(positions("dal chana"), (V{3}));
    // Each word scores 100 as a whole word, and the match is the mean over query words, so word
    // order does not matter.
    EXPECT_EQ(matchOf("dal chana", 3), 100);
}

TEST_F(SmallShop, TiesGoToShorterNameThenCollationOrder) {
    // "Chana Dal" and "Moong Dal" tie on score and length; "Sale" is one edit from "dal".
    EXPECT_EQ(positions("dal"), (V{3, 7, 8, 6}));
    EXPECT_EQ(matchOf("dal", 6), 52);
    // The limit cuts after ranking and keeps the two best.
    EXPECT_EQ(positions("dal", limited(2)), (V{3, 7}));
}

TEST_F(SmallShop, TyposMatchThroughTheKeyDownToMinScore) {
    // No name equals or starts with "chwal", so all three come in through a near match at 52,
    // above the default floor of 30.
    EXPECT_EQ(positions("chwal"), (V{0, 1, 2}));
    EXPECT_EQ(matchOf("chwal", 0), 52);
    EXPECT_EQ(positions("chwal", atLeast(60)), V{});
    // minScore also applies to whole-name scores.
    EXPECT_EQ(positions("chawal", atLeast(100)), (V{0, 1}));
}

TEST_F(SmallShop, EmptyQueryListsEverythingByUseThenLength) {
    // A query of spaces normalises to empty, so every record gets match 1 and the order comes from
    // the boost, then from name length.
    const auto hits = m_index.search("  ", limited(100));
    ASSERT_EQ(hits.size(), 11u);
    EXPECT_EQ(hits[0].position, 5u);
    EXPECT_EQ(hits[1].position, 10u);
    EXPECT_EQ(hits[2].position, 0u);  // "Chawal" before "Cheeni": same length
    EXPECT_EQ(hits[3].position, 4u);
    // Record 5: 20 uses give 3 × ln 21 ≈ 9.13, and a use two hours back adds 8, about 18.13 in
    // all.
    EXPECT_DOUBLE_EQ(hits[0].score, 1 + 3 * std::log(21.0) + 8);
    // Record 10: 3 uses give 3 × ln 4 ≈ 4.16, and a use ten days back falls in the 30-day band for
    // 2, about 7.16.
    EXPECT_DOUBLE_EQ(hits[1].score, 1 + 3 * std::log(4.0) + 2);
    // No uses and no time give no boost, leaving the bare match of 1.
    EXPECT_EQ(hits[2].score, 1);
}

TEST_F(SmallShop, KindsFilterSkipsDocumentsWithoutAKind) {
    // An empty query still obeys the filter: only the two parties, in boost order.
    EXPECT_EQ(positions("", ofKinds({"party"})), (V{5, 10}));
    // Record 8 matches "dal" but has no kind, so any kinds list drops it.
    EXPECT_EQ(positions("dal", ofKinds({"item", "screen"})), (V{3, 7, 6}));
    // An empty kinds list, unlike no list at all, admits nothing.
    EXPECT_EQ(positions("dal", ofKinds({})), V{});
    EXPECT_EQ(positions("dal", ofKinds({"voucher"})), V{});
}

TEST(UsageBoost, GrowsWithUseAndRecency) {
    EXPECT_EQ(usageBoost(0, {}, kNow), 0);
    // Negative counts add nothing, the same as zero.
    EXPECT_EQ(usageBoost(-5, {}, kNow), 0);
    EXPECT_DOUBLE_EQ(usageBoost(10, {}, kNow), 3 * std::log(11.0));
    // 3 × ln(1,000,001) is over 41, so the use part stops at 12.
    EXPECT_EQ(usageBoost(1'000'000, {}, kNow), 12);
    // Band edges are inclusive: exactly 24 hours still earns 8, and one millisecond more drops to
    // 5; exactly 7 days keeps 5 and exactly 30 days keeps 2.
    EXPECT_EQ(usageBoost(0, millisAt(kNow - hours{24}), kNow), 8);
    EXPECT_EQ(usageBoost(0, millisAt(kNow - hours{24} - milliseconds{1}), kNow), 5);
    EXPECT_EQ(usageBoost(0, millisAt(kNow - days{7}), kNow), 5);
    EXPECT_EQ(usageBoost(0, millisAt(kNow - days{30}), kNow), 2);
    EXPECT_EQ(usageBoost(0, millisAt(kNow - days{31}), kNow), 0);
    // A bare date is midnight UTC, under six hours before kNow, so it falls within a day.
    EXPECT_EQ(usageBoost(0, std::string("2026-12-14"), kNow), 8);
    EXPECT_EQ(usageBoost(0, std::string("2026-12-13"), kNow), 5);  // midnight UTC, 29 hours back
    EXPECT_EQ(usageBoost(0, std::string("yesterday"), kNow), 0);
}

TEST(UsageBoost, ReadsIsoTimes) {
    // The extra 123 ms checks that the fraction of a second is read.
    const std::int64_t at = millisAt(kNow) + 123;
    EXPECT_EQ(parseEpochMillis("2026-12-14T05:47:35.123Z"), at);
    // The +05:30 offset is taken off, giving the same instant as the Z form.
    EXPECT_EQ(parseEpochMillis("2026-12-14T11:17:35.123+05:30"), at);
    // A space may stand for T, and no offset means UTC.
    EXPECT_EQ(parseEpochMillis("2026-12-14 05:47:35.123"), at);
    // Seconds may be left out, which lands 35 seconds before kNow.
    EXPECT_EQ(parseEpochMillis("2026-12-14T05:47Z"), millisAt(kNow) - 35'000);
    EXPECT_EQ(parseEpochMillis("1970-01-02"), 86'400'000);
    // Rejected in turn: empty text, a day past the month's end, hour 25, a dot with no digits, a
    // non-ISO order, and text after the offset.
    for (const char* bad : {"", "2026-02-30", "2026-12-14T25:00Z", "2026-12-14T05:47:35.Z",
                            "14/12/2026", "2026-12-14T05:47:35Zjunk"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseEpochMillis(bad).has_value());
    }
}

// The index shares words and keys across records, prunes distance tables by
// letters and keeps only the best hits; none of that may change a score. A
// plain reading of the rules, record by record, must give the same hits.
double plainMatch(const SearchDocument& d, std::string_view query, double minScore) {
    const std::string normal = normalForm(query);
    // An empty query matches every record at 1, before codes or names are looked at.
    if (normal.empty()) return 1;
    const std::string code = codeForm(query);
    for (const std::string& c : d.codes) {
        // A code match wins outright at 110, with both sides compared in code form.
        if (codeForm(c) == code) return 110;
    }
    std::vector<std::string> names = d.names;
    names.insert(names.end(), d.aliases.begin(), d.aliases.end());
    double whole = 0;
    std::vector<Token> words;
    for (const std::string& name : names) {
        const std::string full = normalForm(name);
        if (full == normal) whole = std::max(whole, 105.0);
        // Equal gives 105 and a prefix 95; max keeps the better over all names and aliases.
        if (full.starts_with(normal)) whole = std::max(whole, 95.0);
        for (Token& t : tokenise(name)) words.push_back(std::move(t));
    }
    // Any whole-name score settles the record, even when one of its words would score higher.
    if (whole > 0) return whole;
    const std::vector<Token> typed = tokenise(normal);
    int sum = 0;
    // Each query word takes its best token score over every word of every name, and one word under
    // minScore rejects the record with 0.
    for (const Token& q : typed) {
        int best = 0;
        for (const Token& o : words) best = std::max(best, tokenScore(q, o));
        if (best < minScore) return 0;
        sum += best;
    }
    return sum / static_cast<double>(typed.size());
}

TEST(SearchIndexScoring, MatchesAPlainReadingOfTheRules) {
    // Latin spellings, Devanagari words and pack sizes are mixed so that names cross scripts,
    // digits and units.
    const char* latin[] = {"chawal", "chaawal", "basmati", "cheeni",  "chini",  "atta",  "maida",
                           "dal",    "daal",    "moong",   "chana",   "besan",  "haldi", "mirch",
                           "mirchi", "jeera",   "dhaniya", "namak",   "sarson", "ghee",  "sabun",
                           "doodh",  "paneer",  "chai",    "shakkar", "kaju",   "badam", "elaichi",
                           "rajma",  "poha",    "namkeen", "bhujia"};
    const char* hindi[] = {"\u091A\u093E\u0935\u0932",
                           "\u091A\u0940\u0928\u0940",
                           "\u0906\u091F\u093E",
                           "\u0926\u093E\u0932",
                           "\u092E\u093F\u0930\u094D\u091A",
                           "\u0918\u0940",
                           "\u0915\u093E\u091C\u0942",
                           "\u0907\u0932\u093E\u092F\u091A\u0940",
                           "\u092A\u093E\u092A\u0921\u093C",
                           "\u0938\u092C\u094D\u091C\u093C\u0940"};
    const char* sizes[] = {"1kg", "500g", "5 kg", "250 gm", "1 L"};
    // A fixed-seed linear congruential generator gives the same 400 records on every run; each
    // draw uses the bits from 33 up.
    std::uint64_t seed = 42;
    const auto next = [&seed](std::size_t n) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((seed >> 33) % n);
    };
    std::vector<SearchDocument> docs;
    for (int i = 0; i < 400; ++i) {
        SearchDocument d;
        std::string name;
        const std::size_t words = 1 + next(3);
        for (std::size_t w = 0; w < words; ++w) {
            if (!name.empty()) name += ' ';
            name += next(4) == 0 ? hindi[next(std::size(hindi))] : latin[next(std::size(latin))];
        }
        if (next(3) == 0) name += std::string(" ") + sizes[next(std::size(sizes))];
        d.names.push_back(name);
        if (next(4) == 0) d.aliases.push_back(latin[next(std::size(latin))]);
        // Codes run from 8900 to 8949, and codes only ever match in full, so "89" must not hit any
        // of them as a code.
        if (next(5) == 0) d.codes.push_back(std::to_string(8900 + next(50)));
        d.useCount = static_cast<std::int64_t>(next(30));
        d.kind = next(2) == 0 ? "item" : "party";
        docs.push_back(std::move(d));
    }
    // The index takes its own copy, and docs stays for plainMatch.
    const SearchIndex index(docs, kNow);

    std::vector<std::string> queries{"chawal",
                                     "chaw",
                                     "c",
                                     "ch",
                                     "\u091A\u093E",
                                     "\u091A\u093E\u0935\u0932",
                                     "basmti",
                                     "dal chana",
                                     "mirch",
                                     "\u092E\u093F\u0930\u094D\u091A",
                                     "1kg",
                                     "5 kg",
                                     "namkeen bhujia",
                                     "bhujiya",
                                     "xyz",
                                     "8910",
                                     "89",
                                     "haldi 500g",
                                     "gh",
                                     "ilaichi",
                                     "elachi",
                                     "kaju kaju",
                                     "sbn",
                                     "paner",
                                     "dhania"};
    // Prefixes of the names of records 0, 7, … 77 add the name-start cases.
    for (std::size_t i = 0; i < 12; ++i) {
        const std::string& name = docs[i * 7].names[0];
        // Every prefix by code point, and a few cut inside a character.
        for (std::size_t n = 1; n <= name.size(); ++n) {
            // A byte of the form 10xxxxxx continues a UTF-8 character, so a cut before any other
            // byte, or at the end, leaves whole code points; lengths divisible by 5 are kept even
            // mid-character, so that broken bytes must score the same too.
            const bool whole =
                n == name.size() || (static_cast<unsigned char>(name[n]) & 0xC0) != 0x80;
            if (whole || n % 5 == 0) queries.push_back(name.substr(0, n));
        }
    }
    for (const std::string& query : queries) {
        // With a floor of zero every token score counts, so weak near matches must agree as well.
        for (double minScore : {30.0, 0.0}) {
            SCOPED_TRACE(query + " / " + std::to_string(minScore));
            std::map<std::size_t, double> expected;
            for (std::size_t i = 0; i < docs.size(); ++i) {
                const double m = plainMatch(docs[i], query, minScore);
                // An empty normalised query keeps every record at 1, whatever the floor.
                if (m >= minScore || normalForm(query).empty()) expected[i] = m;
            }
            std::map<std::size_t, double> got;
            SearchOptions options = atLeast(minScore);
            // Raising the limit to the record count means no hit is cut off, so the two maps must
            // be equal.
            options.limit = docs.size();
            const auto hits = index.search(query, options);
            for (std::size_t h = 0; h < hits.size(); ++h) {
                got[hits[h].position] = hits[h].matchScore;
                if (h > 0) {
                    // Total scores must never rise from one hit to the next.
                    ASSERT_GE(hits[h - 1].score, hits[h].score);
                }
            }
            ASSERT_EQ(got, expected);
        }
    }
}

}  // namespace
}  // namespace app::search
