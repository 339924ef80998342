#include "app/search/search_index.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <unordered_map>

#include "app/search/normal_form.h"
#include "app/search/phonetic.h"

namespace app::search {
namespace {

constexpr std::int64_t kDayMillis = 86'400'000;

// A piece of Data::text.
struct Span {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// A name in normal form, with the document it belongs to.
struct Entry {
    Span text;
    std::uint32_t doc = 0;
};

// A code, found by its hash: codes are only ever looked up whole.
struct CodeEntry {
    std::uint64_t hash = 0;
    Span text;
    std::uint32_t doc = 0;
};

std::uint64_t hashOf(std::string_view s) {
    return std::hash<std::string_view>{}(s);
}

// Eight bytes from `at` as a big-endian number, zeros past the end.
std::uint64_t bytesAt(std::string_view s, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t i = at; i < at + 8; ++i)
        v = (v << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
    return v;
}

// Sorts items by the text each stands for. The first sixteen bytes are
// compared as two integers and the text only on a tie: names of one brand
// and sort keys share long beginnings, and comparing those byte by byte was
// the largest cost of building an index.
template <class Item, class TextOf>
void sortByText(std::vector<Item>& items, TextOf textOf) {
    struct Keyed {
        std::uint64_t high = 0;
        std::uint64_t low = 0;
        std::uint32_t index = 0;
    };
    std::vector<Keyed> keyed(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string_view text = textOf(items[i]);
        keyed[i] = {bytesAt(text, 0), bytesAt(text, 8), static_cast<std::uint32_t>(i)};
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        return textOf(items[a.index]) < textOf(items[b.index]);
    });
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const Keyed& k : keyed) sorted.push_back(items[k.index]);
    items.swap(sorted);
}

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        return std::hash<std::string_view>{}(s);
    }
};
using Interned = std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>>;

// Which of a to z and 0 to 9 a key holds. Every letter of a typed key that a
// record's key lacks costs at least one edit, so comparing masks rules out
// most keys before any distance table is filled.
std::uint64_t letterMask(std::string_view key) {
    std::uint64_t mask = 0;
    for (char c : key) {
        if (c >= 'a' && c <= 'z') mask |= std::uint64_t{1} << (c - 'a');
        if (c >= '0' && c <= '9') mask |= std::uint64_t{1} << (26 + c - '0');
    }
    return mask;
}

// The query words' scores never exceed 100, so a byte holds one; 255 marks a
// key not scored yet.
constexpr std::uint8_t kUnscored = 255;

struct Candidate {
    double score = 0;
    double match = 0;
    std::uint32_t doc = 0;
};

bool readDigits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

struct SearchIndex::Data {
    std::vector<SearchDocument> docs;
    std::vector<double> boost;
    std::vector<std::uint32_t> nameLength;  // code points of the primary name
    std::vector<std::uint32_t> nameRank;    // place of the primary name in collation order
    std::vector<std::uint32_t> kindOf;      // 0 for none, else 1 + index into kindNames
    std::vector<std::string> kindNames;

    // Every string below lives in `text`; one buffer keeps a scan over
    // thousands of words in few cache lines and costs one allocation.
    std::string text;

    // Distinct words of all names and aliases, each scored once per query word.
    std::vector<Span> wordRaw;
    std::vector<Span> wordLatin;
    std::vector<std::uint32_t> wordKey;
    // Distinct phonetic keys: spellings of one word share one, and the costly
    // part of the scoring (edit distance) depends on the key alone.
    std::vector<Span> keyText;
    std::vector<Span> keySkel;
    std::vector<std::uint64_t> keyLetters;

    // Words of document i: docWords[docWordBegin[i] .. docWordBegin[i + 1]).
    std::vector<std::uint32_t> docWordBegin;
    std::vector<std::uint32_t> docWords;
    // And the reverse, documents of word w: wordDocs[wordDocBegin[w] .. [w + 1]),
    // so a search visits only documents holding a word good enough to count.
    std::vector<std::uint32_t> wordDocBegin;
    std::vector<std::uint32_t> wordDocs;

    // Sorted by text, so the names that start with the query are one range.
    std::vector<Entry> fulls;
    // By hash.
    std::vector<CodeEntry> codes;

    std::string_view view(Span s) const { return std::string_view(text).substr(s.offset, s.size); }

    Span store(std::string_view s) {
        const Span span{static_cast<std::uint32_t>(text.size()),
                        static_cast<std::uint32_t>(s.size())};
        text.append(s);
        return span;
    }
};

double usageBoost(std::int64_t useCount, const LastUsed& lastUsedAt, Clock::TimePoint now) {
    double boost =
        std::min(12.0, 3.0 * std::log1p(static_cast<double>(std::max<std::int64_t>(0, useCount))));
    std::optional<std::int64_t> last;
    if (const auto* ms = std::get_if<std::int64_t>(&lastUsedAt)) last = *ms;
    if (const auto* iso = std::get_if<std::string>(&lastUsedAt)) last = parseEpochMillis(*iso);
    if (last) {
        const std::int64_t nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        // A use stamped after `now` (a clock set back) counts as recent.
        const std::int64_t age = nowMs - *last;
        if (age <= kDayMillis) {
            boost += 8;
        } else if (age <= 7 * kDayMillis) {
            boost += 5;
        } else if (age <= 30 * kDayMillis) {
            boost += 2;
        }
    }
    return boost;
}

std::optional<std::int64_t> parseEpochMillis(std::string_view s) {
    int year = 0, month = 0, day = 0;
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !readDigits(s, 0, 4, year) ||
        !readDigits(s, 5, 2, month) || !readDigits(s, 8, 2, day))
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, millis = 0, offsetMinutes = 0;
    std::size_t pos = 10;
    if (pos < s.size()) {
        if (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ') return std::nullopt;
        if (!readDigits(s, pos + 1, 2, hour) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !readDigits(s, pos + 4, 2, minute))
            return std::nullopt;
        pos += 6;
        if (pos < s.size() && s[pos] == ':') {
            if (!readDigits(s, pos + 1, 2, second)) return std::nullopt;
            pos += 3;
            if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
                std::size_t digits = 0;
                for (++pos; pos < s.size() && s[pos] >= '0' && s[pos] <= '9'; ++pos, ++digits) {
                    if (digits < 3) millis = millis * 10 + (s[pos] - '0');
                }
                if (digits == 0) return std::nullopt;
                for (; digits < 3; ++digits) millis *= 10;
            }
        }
        if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
            ++pos;
        } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
            const int sign = s[pos] == '-' ? -1 : 1;
            int oh = 0, om = 0;
            if (!readDigits(s, pos + 1, 2, oh)) return std::nullopt;
            pos += 3;
            if (pos < s.size() && s[pos] == ':') ++pos;
            if (!readDigits(s, pos, 2, om)) return std::nullopt;
            pos += 2;
            if (oh > 23 || om > 59) return std::nullopt;
            offsetMinutes = sign * (oh * 60 + om);
        }
        if (pos != s.size()) return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year},
                             std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const auto t = sys_days{ymd} + hours{hour} + minutes{minute} + seconds{second} +
                   milliseconds{millis} - minutes{offsetMinutes};
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

// Sort keys are made once per name, so ordering 100,000 names costs byte
// comparisons instead of collator calls.
std::vector<std::uint32_t> collationRanks(const std::vector<std::string_view>& names, std::string_view locale) {
    const std::size_t n = names.size();
    std::string keys;
    std::vector<Span> spans(n);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where =
        locale.empty() ? icu::Locale::getRoot() : icu::Locale(std::string(locale).c_str());
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(where, status));
    // Letter case only breaks ties between names that are otherwise the same;
    // leaving it out makes the keys a third shorter and quicker to build.
    if (collator && U_SUCCESS(status)) collator->setStrength(icu::Collator::SECONDARY);
    std::vector<std::uint8_t> buffer(256);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view name = names[i];
        spans[i].offset = static_cast<std::uint32_t>(keys.size());
        if (collator && U_SUCCESS(status)) {
            const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
                icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
            int32_t length =
                collator->getSortKey(u, buffer.data(), static_cast<int32_t>(buffer.size()));
            if (length > static_cast<int32_t>(buffer.size())) {
                buffer.resize(static_cast<std::size_t>(length));
                length = collator->getSortKey(u, buffer.data(), length);
            }
            keys.append(reinterpret_cast<const char*>(buffer.data()),
                        static_cast<std::size_t>(length));
        } else {
            keys.append(name);  // no collator: code point order, still total
        }
        spans[i].size = static_cast<std::uint32_t>(keys.size()) - spans[i].offset;
    }
    const auto key = [&](std::uint32_t i) {
        return std::string_view(keys).substr(spans[i].offset, spans[i].size);
    };
    std::vector<std::uint32_t> order(n);
    for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
    sortByText(order, key);
    std::vector<std::uint32_t> rank(n);
    std::uint32_t current = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && key(order[i]) != key(order[i - 1])) current = static_cast<std::uint32_t>(i);
        rank[order[i]] = current;
    }
    return rank;
}

SearchIndex::SearchIndex() : m_data(std::make_shared<const Data>()) {}

SearchIndex::SearchIndex(std::vector<SearchDocument> documents, Clock::TimePoint now,
                         std::string_view collationLocale) {
    if (documents.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("search index: too many documents");
    auto data = std::make_shared<Data>();
    Data& d = *data;
    d.docs = std::move(documents);
    const std::size_t n = d.docs.size();
    d.boost.reserve(n);
    d.nameLength.reserve(n);
    d.kindOf.reserve(n);
    d.docWordBegin.reserve(n + 1);
    d.docWords.reserve(n * 4);
    d.fulls.reserve(n * 2);
    std::size_t textSize = 0;
    for (const SearchDocument& doc : d.docs) {
        for (const auto* list : {&doc.names, &doc.aliases, &doc.codes})
            for (const std::string& t : *list) textSize += t.size();
    }
    // Names and codes once more in their own forms, plus the distinct words.
    d.text.reserve(textSize + textSize / 4);

    Interned wordIds;
    Interned keyIds;
    Interned kindIds;
    wordIds.reserve(n);
    keyIds.reserve(n);

    const auto internWord = [&](std::string_view word) -> std::uint32_t {
        if (auto it = wordIds.find(word); it != wordIds.end()) return it->second;
        const Token token = makeToken(word);
        const Span raw = d.store(token.raw);
        d.wordRaw.push_back(raw);
        d.wordLatin.push_back(token.latin == token.raw ? raw : d.store(token.latin));
        auto key = keyIds.find(std::string_view(token.key));
        if (key == keyIds.end()) {
            key = keyIds.emplace(token.key, static_cast<std::uint32_t>(d.keyText.size())).first;
            d.keyText.push_back(d.store(token.key));
            d.keySkel.push_back(d.store(token.skel));
            d.keyLetters.push_back(letterMask(token.key));
        }
        d.wordKey.push_back(key->second);
        const auto id = static_cast<std::uint32_t>(d.wordRaw.size() - 1);
        wordIds.emplace(token.raw, id);
        return id;
    };

    for (std::size_t i = 0; i < n; ++i) {
        const SearchDocument& doc = d.docs[i];
        const auto docId = static_cast<std::uint32_t>(i);
        const std::size_t begin = d.docWords.size();
        d.docWordBegin.push_back(static_cast<std::uint32_t>(begin));
        const auto addName = [&](const std::string& name) {
            const std::string full = normalForm(name);
            if (full.empty()) return;
            d.fulls.push_back({d.store(full), docId});
            std::size_t start = 0;
            while (start < full.size()) {
                std::size_t end = full.find(' ', start);
                if (end == std::string::npos) end = full.size();
                const std::uint32_t word =
                    internWord(std::string_view(full).substr(start, end - start));
                // A word twice in one record scores the same; keep it once.
                if (std::find(d.docWords.begin() + static_cast<std::ptrdiff_t>(begin),
                              d.docWords.end(), word) == d.docWords.end())
                    d.docWords.push_back(word);
                start = end + 1;
            }
        };
        for (const std::string& name : doc.names) addName(name);
        for (const std::string& alias : doc.aliases) addName(alias);
        for (const std::string& code : doc.codes) {
            const std::string form = codeForm(code);
            if (!form.empty()) d.codes.push_back({hashOf(form), d.store(form), docId});
        }
        d.boost.push_back(usageBoost(doc.useCount, doc.lastUsedAt, now));
        d.nameLength.push_back(
            doc.names.empty() ? 0 : static_cast<std::uint32_t>(codePointCount(doc.names.front())));
        if (doc.kind.empty()) {
            d.kindOf.push_back(0);
        } else {
            auto kind = kindIds.find(std::string_view(doc.kind));
            if (kind == kindIds.end()) {
                d.kindNames.push_back(doc.kind);
                kind =
                    kindIds.emplace(doc.kind, static_cast<std::uint32_t>(d.kindNames.size())).first;
            }
            d.kindOf.push_back(kind->second);
        }
    }
    d.docWordBegin.push_back(static_cast<std::uint32_t>(d.docWords.size()));
    d.wordDocBegin.assign(d.wordRaw.size() + 1, 0);
    for (std::uint32_t w : d.docWords) ++d.wordDocBegin[w + 1];
    for (std::size_t w = 0; w < d.wordRaw.size(); ++w) d.wordDocBegin[w + 1] += d.wordDocBegin[w];
    d.wordDocs.resize(d.docWords.size());
    {
        std::vector<std::uint32_t> fill(d.wordDocBegin.begin(), d.wordDocBegin.end() - 1);
        for (std::uint32_t doc = 0; doc < n; ++doc) {
            for (std::uint32_t i = d.docWordBegin[doc]; i < d.docWordBegin[doc + 1]; ++i)
                d.wordDocs[fill[d.docWords[i]]++] = doc;
        }
    }
    if (d.text.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("search index: names too long");

    sortByText(d.fulls, [&d](const Entry& e) { return d.view(e.text); });
    std::sort(d.codes.begin(), d.codes.end(),
              [](const CodeEntry& a, const CodeEntry& b) { return a.hash < b.hash; });
    std::vector<std::string_view> primary;
    primary.reserve(d.docs.size());
    for (const auto& doc : d.docs) primary.push_back(doc.names.empty() ? std::string_view() : doc.names.front());
    d.nameRank = collationRanks(primary, collationLocale);
    m_data = std::move(data);
}

std::size_t SearchIndex::size() const {
    return m_data->docs.size();
}

const SearchDocument& SearchIndex::document(std::size_t position) const {
    return m_data->docs.at(position);
}

std::vector<SearchHit> SearchIndex::search(std::string_view query,
                                           const SearchOptions& options) const {
    const Data& d = *m_data;
    const std::size_t n = d.docs.size();
    if (options.limit == 0 || n == 0) return {};

    std::vector<char> kindAllowed(d.kindNames.size() + 1, 1);
    if (options.kinds) {
        std::fill(kindAllowed.begin(), kindAllowed.end(), 0);
        for (const std::string& kind : *options.kinds) {
            const auto it = std::find(d.kindNames.begin(), d.kindNames.end(), kind);
            if (it != d.kindNames.end())
                kindAllowed[static_cast<std::size_t>(it - d.kindNames.begin()) + 1] = 1;
        }
    }
    const auto allowed = [&](std::size_t doc) {
        return kindAllowed[d.kindOf[doc]] != 0;
    };

    // The best `limit` so far as a heap whose top is the weakest of them, so
    // a search keeps `limit` candidates instead of every match.
    const auto better = [&d](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        if (d.nameLength[a.doc] != d.nameLength[b.doc])
            return d.nameLength[a.doc] < d.nameLength[b.doc];
        if (d.nameRank[a.doc] != d.nameRank[b.doc]) return d.nameRank[a.doc] < d.nameRank[b.doc];
        return a.doc < b.doc;
    };
    std::vector<Candidate> best;
    best.reserve(std::min(options.limit, n) + 1);
    const auto offer = [&](std::uint32_t doc, double match) {
        const Candidate c{match + d.boost[doc], match, doc};
        if (best.size() < options.limit) {
            best.push_back(c);
            std::push_heap(best.begin(), best.end(), better);
        } else if (better(c, best.front())) {
            std::pop_heap(best.begin(), best.end(), better);
            best.back() = c;
            std::push_heap(best.begin(), best.end(), better);
        }
    };

    const std::string normal = normalForm(query);
    if (normal.empty()) {
        for (std::uint32_t doc = 0; doc < n; ++doc) {
            if (allowed(doc)) offer(doc, 1);
        }
    } else {
        // Codes and whole names first: their scores beat any word match.
        std::vector<std::uint8_t> fixed(n, 0);
        std::vector<std::uint32_t> fixedDocs;
        const auto fix = [&](std::uint32_t doc, std::uint8_t score) {
            if (fixed[doc] == 0) fixedDocs.push_back(doc);
            fixed[doc] = std::max(fixed[doc], score);
        };
        const std::string code = codeForm(query);
        const auto textLess = [&d](const Entry& e, std::string_view s) {
            return d.view(e.text) < s;
        };
        const std::uint64_t codeHash = hashOf(code);
        for (auto it =
                 std::lower_bound(d.codes.begin(), d.codes.end(), codeHash,
                                  [](const CodeEntry&e, std::uint64_t h) { return e.hash < h; });
             it != d.codes.end() && it->hash == codeHash; ++it) {
            if (d.view(it->text) == code) fix(it->doc, 110);
        }
        // The names that start with the query are one run of the sorted list;
        // find its end by halving too, since one letter can open ten thousand.
        const auto from =
            std::lower_bound(d.fulls.begin(), d.fulls.end(), std::string_view(normal), textLess);
        const auto to = std::partition_point(from, d.fulls.end(), [&](const Entry& e) {
            return d.view(e.text).starts_with(normal);
        });
        for (auto it = from; it != to; ++it)
            fix(it->doc, it->text.size == normal.size() ? 105 : 95);

        // Each distinct query word scored once against each distinct word.
        std::vector<Token> unique;
        std::vector<std::size_t> slotOf;
        for (Token& token : tokensOfNormalForm(normal)) {
            auto same = std::find_if(unique.begin(), unique.end(),
                                     [&](const Token& u) { return u.raw == token.raw; });
            slotOf.push_back(static_cast<std::size_t>(same - unique.begin()));
            if (same == unique.end()) unique.push_back(std::move(token));
        }
        const std::size_t words = d.wordRaw.size();
        std::vector<std::uint8_t> wordScores(unique.size() * words);
        std::vector<std::uint8_t> keyScores(d.keyText.size());
        for (std::size_t slot = 0; slot < unique.size(); ++slot) {
            const Token& q = unique[slot];
            const bool containsCounts = codePointCount(q.raw) >= 3;
            const bool keyPrefixCounts = q.key.size() >= 2;
            const bool fuzzyCounts = q.key.size() >= 3;
            const int allowance = q.key.size() >= 6 ? 2 : 1;
            const std::uint64_t qLetters = letterMask(q.key);
            std::fill(keyScores.begin(), keyScores.end(), kUnscored);
            const auto keyScore = [&](std::uint32_t k) -> std::uint8_t {
                std::uint8_t& memo = keyScores[k];
                if (memo != kUnscored) return memo;
                const std::string_view key = d.view(d.keyText[k]);
                const std::string_view skel = d.view(d.keySkel[k]);
                int score = 0;
                if (keyPrefixCounts && key.starts_with(q.key)) {
                    score = 76;
                } else if (!fuzzyCounts) {
                    score = 0;
                } else if (std::popcount(qLetters & ~d.keyLetters[k]) > allowance) {
                    // Too many letters missing for any edit path within the
                    // allowance; only the skeleton test is left.
                    score = q.skel.size() >= 3 && skel.starts_with(q.skel) ? 40 : 0;
                } else {
                    score = fuzzyKeyScore(q, key, skel);
                }
                memo = static_cast<std::uint8_t>(score);
                return memo;
            };
            std::uint8_t* out = wordScores.data() + slot * words;
            for (std::size_t w = 0; w < words; ++w) {
                const std::string_view raw = d.view(d.wordRaw[w]);
                int score = 0;
                if (raw.starts_with(q.raw)) {
                    score = raw.size() == q.raw.size() ? 100 : 88;
                } else if (!q.latin.empty() && d.view(d.wordLatin[w]).starts_with(q.latin)) {
                    score = 84;
                } else {
                    score = keyScore(d.wordKey[w]);
                    if (score < 66 && containsCounts && raw.find(q.raw) != std::string_view::npos)
                        score = 66;
                }
                out[w] = static_cast<std::uint8_t>(score);
            }
        }

        const double minScore = options.minScore;
        const double tokenCount = static_cast<double>(slotOf.size());
        // Token scores are whole numbers, so "below minScore" is "below its ceiling".
        const int wordFloor = minScore <= 0    ? 0
                              : minScore > 100 ? 101
                                               : static_cast<int>(std::ceil(minScore));
        const auto score = [&](std::uint32_t doc) {
            if (!allowed(doc)) return;
            double match = fixed[doc];
            if (fixed[doc] == 0) {
                const std::uint32_t* first = d.docWords.data() + d.docWordBegin[doc];
                const std::uint32_t* last = d.docWords.data() + d.docWordBegin[doc + 1];
                int sum = 0;
                for (std::size_t slot : slotOf) {
                    const std::uint8_t* scores = wordScores.data() + slot * words;
                    int top = 0;
                    for (const std::uint32_t* w = first; w != last && top < 100; ++w)
                        top = std::max<int>(top, scores[*w]);
                    if (top < wordFloor) {
                        sum = -1;
                        break;
                    }
                    sum += top;
                }
                match = sum < 0 ? 0.0 : sum / tokenCount;
            }
            if (match >= minScore) offer(doc, match);
        };

        if (wordFloor == 0) {
            // Everything is kept, down to a score of 0.
            for (std::uint32_t doc = 0; doc < n; ++doc) score(doc);
        } else {
            // A document needs a good enough word for every query word, so
            // the documents of the query word with the fewest such postings,
            // plus those matched by code or whole name, are all there is to
            // score.
            std::vector<std::uint8_t> seen(n, 0);
            for (std::uint32_t doc : fixedDocs) seen[doc] = 1;
            if (wordFloor <= 100) {
                std::size_t bestSlot = 0;
                std::size_t fewest = std::numeric_limits<std::size_t>::max();
                for (std::size_t slot = 0; slot < unique.size(); ++slot) {
                    const std::uint8_t* scores = wordScores.data() + slot * words;
                    std::size_t postings = 0;
                    for (std::size_t w = 0; w < words; ++w) {
                        if (scores[w] >= wordFloor)
                            postings += d.wordDocBegin[w + 1] - d.wordDocBegin[w];
                    }
                    if (postings < fewest) {
                        fewest = postings;
                        bestSlot = slot;
                    }
                }
                const std::uint8_t* scores = wordScores.data() + bestSlot * words;
                for (std::size_t w = 0; w < words; ++w) {
                    if (scores[w] < wordFloor) continue;
                    for (std::uint32_t i = d.wordDocBegin[w]; i < d.wordDocBegin[w + 1]; ++i)
                        seen[d.wordDocs[i]] = 1;
                }
            }
            // In document order, so the per-document arrays are read front to
            // back; a short query word can select tens of thousands.
            for (std::uint32_t doc = 0; doc < n; ++doc) {
                if (seen[doc] != 0) score(doc);
            }
        }
    }

    std::sort_heap(best.begin(), best.end(), better);
    std::vector<SearchHit> hits;
    hits.reserve(best.size());
    for (const Candidate& c : best) hits.push_back({c.doc, &d.docs[c.doc], c.score, c.match});
    return hits;
}

}  // namespace app::search
