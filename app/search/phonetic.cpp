/*
 * Turns words into matching tokens and scores a query token against a stored one. makeToken spells
 * Devanagari words in Latin through a per-code-point table, folds the Latin spelling into a
 * phonetic key through a fixed chain of rewrites, and strips the key's later vowels into a
 * skeleton. tokenScore tries exact, prefix, transliterated, key-prefix and substring matches in
 * falling order. It then falls back to a bounded edit distance on keys, computed by one shared
 * three-row table, with a skeleton prefix as the last resort.
 */
#include "app/search/phonetic.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "app/core/utf8.h"
#include "app/search/normal_form.h"

namespace app::search {
namespace {

// ---- Devanagari ------------------------------------------------------------

enum class Kind : std::uint8_t {
    // Also the kind of every block code point the table leaves unset, so devanagariToLatin copies
    // those through unchanged.
    Other,
    Consonant,
    VowelSign,
    Vowel,
    Sign,  // anusvara, chandrabindu, visarga, avagraha
    Virama,
    Nukta,
    Digit,
};

// One table slot: how a code point is spelt in Latin and which transliteration rule applies to it.
struct Letter {
    Kind kind = Kind::Other;
    const char* value = "";
    // What a consonant becomes with a separate nukta after it; null keeps value.
    const char* withNukta = nullptr;
};

constexpr char32_t kBlockFirst = 0x900;
constexpr char32_t kBlockLast = 0x97F;
constexpr char32_t kVirama = 0x94D;
constexpr char32_t kNukta = 0x93C;
constexpr char32_t kSignAa = 0x93E;

using LetterTable = std::array<Letter, kBlockLast - kBlockFirst + 1>;

// Built at compile time; any slot not set below keeps the default Letter, which is Kind::Other
// with an empty value.
constexpr LetterTable makeLetters() {
    LetterTable t{};
    const auto set = [&t](char32_t cp, Kind kind, const char* value,
                          const char* withNukta = nullptr) {
        t[cp - kBlockFirst] = Letter{kind, value, withNukta};
    };
    set(0x901, Kind::Sign, "n");  // chandrabindu
    set(0x902, Kind::Sign, "n");  // anusvara
    set(0x903, Kind::Sign, "h");  // visarga
    set(0x93D, Kind::Sign, "");   // avagraha

    set(0x905, Kind::Vowel, "a");
    set(0x906, Kind::Vowel, "aa");
    set(0x907, Kind::Vowel, "i");
    set(0x908, Kind::Vowel, "i");
    set(0x909, Kind::Vowel, "u");
    set(0x90A, Kind::Vowel, "u");
    set(0x90B, Kind::Vowel, "ri");
    set(0x90D, Kind::Vowel, "e");
    set(0x90F, Kind::Vowel, "e");
    set(0x910, Kind::Vowel, "ai");
    set(0x911, Kind::Vowel, "o");
    set(0x913, Kind::Vowel, "o");
    set(0x914, Kind::Vowel, "au");

    set(0x93E, Kind::VowelSign, "aa");
    set(0x93F, Kind::VowelSign, "i");
    set(0x940, Kind::VowelSign, "i");
    set(0x941, Kind::VowelSign, "u");
    set(0x942, Kind::VowelSign, "u");
    set(0x943, Kind::VowelSign, "ri");
    set(0x945, Kind::VowelSign, "e");
    set(0x947, Kind::VowelSign, "e");
    set(0x948, Kind::VowelSign, "ai");
    set(0x949, Kind::VowelSign, "o");
    set(0x94B, Kind::VowelSign, "o");
    set(0x94C, Kind::VowelSign, "au");

    set(0x915, Kind::Consonant, "k", "q");
    set(0x916, Kind::Consonant, "kh", "kh");
    set(0x917, Kind::Consonant, "g", "g");
    set(0x918, Kind::Consonant, "gh");
    set(0x919, Kind::Consonant, "n");
    set(0x91A, Kind::Consonant, "ch");
    set(0x91B, Kind::Consonant, "chh");
    set(0x91C, Kind::Consonant, "j", "z");
    set(0x91D, Kind::Consonant, "jh");
    set(0x91E, Kind::Consonant, "n");
    set(0x91F, Kind::Consonant, "t");
    set(0x920, Kind::Consonant, "th");
    set(0x921, Kind::Consonant, "d", "r");
    set(0x922, Kind::Consonant, "dh", "rh");
    set(0x923, Kind::Consonant, "n");
    set(0x924, Kind::Consonant, "t");
    set(0x925, Kind::Consonant, "th");
    set(0x926, Kind::Consonant, "d");
    set(0x927, Kind::Consonant, "dh");
    set(0x928, Kind::Consonant, "n");
    set(0x92A, Kind::Consonant, "p");
    set(0x92B, Kind::Consonant, "ph", "f");
    set(0x92C, Kind::Consonant, "b");
    set(0x92D, Kind::Consonant, "bh");
    set(0x92E, Kind::Consonant, "m");
    set(0x92F, Kind::Consonant, "y", "y");
    set(0x930, Kind::Consonant, "r");
    set(0x932, Kind::Consonant, "l");
    set(0x933, Kind::Consonant, "l");
    set(0x935, Kind::Consonant, "v");
    set(0x936, Kind::Consonant, "sh");
    set(0x937, Kind::Consonant, "sh");
    set(0x938, Kind::Consonant, "s");
    set(0x939, Kind::Consonant, "h");
    // Precomposed nukta letters. NFKD splits them into letter and nukta and
    // NFC leaves them split (they are composition exclusions), so in practice
    // they arrive through the nukta rule; the table covers a caller that
    // hands in text that skipped the normal form.
    set(0x958, Kind::Consonant, "q");
    set(0x959, Kind::Consonant, "kh");
    set(0x95A, Kind::Consonant, "g");
    set(0x95B, Kind::Consonant, "z");
    set(0x95C, Kind::Consonant, "r");
    set(0x95D, Kind::Consonant, "rh");
    set(0x95E, Kind::Consonant, "f");
    set(0x95F, Kind::Consonant, "y");

    set(kVirama, Kind::Virama, "");
    set(kNukta, Kind::Nukta, "");

    constexpr const char* kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (char32_t d = 0; d < 10; ++d) set(0x966 + d, Kind::Digit, kDigits[d]);
    return t;
}

constexpr LetterTable kLetters = makeLetters();

bool inBlock(char32_t cp) {
    return cp >= kBlockFirst && cp <= kBlockLast;
}

// Code points outside the block get a static Other letter instead of indexing past the table.
const Letter& letterOf(char32_t cp) {
    static constexpr Letter kOther{};
    return inBlock(cp) ? kLetters[cp - kBlockFirst] : kOther;
}

// Only lower-case a e i o u count; devanagariToLatin uses this to decide whether a word-final
// consonant keeps its inherent vowel.
bool endsInVowel(const std::string& s) {
    if (s.empty()) return false;
    const char c = s.back();
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// Recomposes the word with NFC and decodes it into code points; if ICU cannot supply the instance
// or fails to normalise, the word is decoded as it came.
std::u32string composedCodePoints(std::string_view word) {
    std::u32string out;
    std::string composed;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status)) {
        const icu::UnicodeString u =
            nfc->normalize(icu::UnicodeString::fromUTF8(
                               icu::StringPiece(word.data(), static_cast<int32_t>(word.size()))),
                           status);
        if (U_SUCCESS(status)) u.toUTF8String(composed);
    }
    if (U_FAILURE(status)) composed.assign(word);
    out.reserve(composed.size());
    for (std::size_t pos = 0; pos < composed.size();) out.push_back(utf8::next(composed, pos));
    return out;
}

// ---- phonetic key ----------------------------------------------------------

// Every occurrence of `from` by `to`, left to right without overlap, in place
// (to is never longer than from).
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    if (s.find(from) == std::string::npos) return;
    std::size_t w = 0;
    for (std::size_t r = 0; r < s.size();) {
        if (std::string_view(s).substr(r, from.size()) == from) {
            for (char c : to) s[w++] = c;
            r += from.size();
        } else {
            s[w++] = s[r++];
        }
    }
    s.resize(w);
}

// Any of several two-letter spellings by one letter, in one pass.
void replacePairs(std::string& s, std::initializer_list<std::string_view> pairs, char to) {
    // At each position every pair is tried against the next two characters; a hit writes `to` and
    // skips both, so no character takes part in two replacements, and "iee" becomes "ie".
    std::size_t w = 0;
    for (std::size_t r = 0; r < s.size();) {
        bool hit = false;
        if (r + 1 < s.size()) {
            for (std::string_view p : pairs) {
                if (s[r] == p[0] && s[r + 1] == p[1]) hit = true;
            }
        }
        if (hit) {
            s[w++] = to;
            r += 2;
        } else {
            s[w++] = s[r++];
        }
    }
    s.resize(w);
}

bool isVowel(char c) {
    return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

// Consonants after which a leftover h is dropped; vowels keep it, so "rahim" keeps its h.
bool takesSilentH(char c) {
    return std::string_view("bcdfgjklmnprstv").find(c) != std::string_view::npos;
}

// ---- distance --------------------------------------------------------------

// One optimal-string-alignment table over a (rows) and b (columns), values
// capped at bound + 1. Capping keeps every decision about "within bound"
// exact, since each cell is a minimum of neighbours plus non-negative costs.
// Calls `onLastRow` with the final row, or returns bound + 1 early when a
// whole row is past the bound: no later cell can come back under it.
template <class OnLastRow>
int osaTable(std::string_view a, std::string_view b, int bound, OnLastRow onLastRow) {
    // Cells are clamped to cap, one past the bound, so every value larger than the bound reads the
    // same.
    const int cap = bound + 1;
    const std::size_t width = b.size() + 1;
    // Three rows of up to 64 columns live on the stack; a wider b moves them to the heap.
    constexpr std::size_t kStackWidth = 64;
    std::array<int, 3 * kStackWidth> stackRows;
    std::vector<int> heapRows;
    int* rows = stackRows.data();
    if (width > kStackWidth) {
        heapRows.resize(3 * width);
        rows = heapRows.data();
    }
    int* before = rows;  // row i - 2
    int* prev = rows + width;
    int* cur = rows + 2 * width;
    // Row zero: turning the empty prefix of a into b's first j characters takes j insertions.
    for (std::size_t j = 0; j < width; ++j) prev[j] = std::min<int>(static_cast<int>(j), cap);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        cur[0] = std::min<int>(static_cast<int>(i), cap);
        int rowMin = cur[0];
        for (std::size_t j = 1; j < width; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            // An adjacent swap, such as "ab" against "ba", costs one edit measured from two rows
            // back.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                v = std::min(v, before[j - 2] + 1);
            cur[j] = std::min(v, cap);
            rowMin = std::min(rowMin, cur[j]);
        }
        // Once every cell of a row is past the bound, no later row can come back under it, because
        // each cell builds on the cells above it.
        if (rowMin > bound) return cap;
        std::swap(before, prev);
        std::swap(prev, cur);
    }
    // After the last swap, prev holds the final row; with an empty a it is still row zero.
    return onLastRow(prev);
}

std::size_t absDiff(std::size_t x, std::size_t y) {
    return x > y ? x - y : y - x;
}

}  // namespace

// Writes each letter's Latin value and tracks the inherent "a" that a consonant adds. In "कम", k
// is not word-final and gives "ka", while m is final after a vowel and loses its "a", which gives
// "kam". In "क्र", the virama leaves "k", and the final r after a consonant keeps its vowel, which
// gives "kra".
std::string devanagariToLatin(std::string_view word) {
    const std::u32string cps = composedCodePoints(word);
    std::string out;
    out.reserve(cps.size() * 2);
    constexpr std::size_t kNone = std::string::npos;
    // Position of the last inherent "a" written, so that a stray virama further on can still
    // remove it; kNone when there is none.
    std::size_t pending = kNone;
    const auto wordFinalAt = [&cps](std::size_t next) {
        return next >= cps.size() || !inBlock(cps[next]);
    };

    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t cp = cps[i];
        const Letter& letter = letterOf(cp);
        switch (letter.kind) {
            case Kind::Consonant: {
                // Taken before the consonant is written, so both describe the spelling that
                // precedes it.
                const bool beforeEmpty = out.empty();
                const bool beforeVowel = endsInVowel(out);
                std::size_t next = i + 1;
                const char* value = letter.value;
                // A nukta right after the consonant is consumed here and swaps in withNukta where
                // the table has one, so ड with a nukta gives "r".
                if (next < cps.size() && cps[next] == kNukta) {
                    if (letter.withNukta != nullptr) value = letter.withNukta;
                    ++next;
                }
                out += value;
                // Measured after the nukta is skipped, so a last consonant that carries a nukta
                // still counts as word-final.
                const bool wordFinal = wordFinalAt(next);
                if (next < cps.size() && cps[next] == kVirama) {
                    ++next;
                    pending = kNone;
                } else if (next < cps.size() && letterOf(cps[next]).kind == Kind::VowelSign) {
                    pending = kNone;
                } else if (wordFinal && !beforeEmpty && !beforeVowel) {
                    pending = out.size();
                    out.push_back('a');
                } else if (wordFinal && !beforeEmpty) {
                    // The inherent vowel at the end of a word is not said.
                    pending = kNone;
                } else {
                    // Consonants at the start of a word or in its middle carry the inherent vowel;
                    // pending lets a later virama remove it.
                    pending = out.size();
                    out.push_back('a');
                }
                i = next - 1;
                break;
            }
            case Kind::VowelSign:
                // A final ा is one "a": दवा is spelt "dava", not "davaa".
                out += cp == kSignAa && wordFinalAt(i + 1) ? "a" : letter.value;
                pending = kNone;
                break;
            case Kind::Vowel:
                out += letter.value;
                pending = kNone;
                break;
            // Signs leave pending as it is, but they lengthen out, so a later virama no longer
            // finds the "a" last and leaves it in place.
            case Kind::Sign:
                out += letter.value;
                break;
            case Kind::Virama:
                // A virama outside a consonant's own sequence removes the inherent "a" only while
                // that "a" is still the last character written.
                if (pending != kNone && pending + 1 == out.size()) out.pop_back();
                pending = kNone;
                break;
            case Kind::Nukta:
                break;
            case Kind::Digit:
                out += letter.value;
                break;
            case Kind::Other:
                utf8::append(out, cp);
                pending = kNone;
                break;
        }
    }
    return out;
}

// Folds Latin spellings that sound alike onto one key. "Chaaval" becomes "caaval" after the ch and
// single-letter steps, and the aa pair then makes it "caval"; "chawal" reaches "caval" because w
// becomes v.
std::string phoneticKey(std::string_view latinWord) {
    std::string s;
    s.reserve(latinWord.size() + 2);
    for (char c : latinWord) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Everything except ASCII letters and digits is dropped, so the key holds only a to z, 0
        // to 9 and the working capital C.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) s.push_back(c);
    }
    if (s.empty()) return s;

    // Order matters: "chh" before "ch", the aspirates before the lone c, and
    // the capital C marks a "ch" so the c → k step leaves it alone.
    replaceAll(s, "chh", "C");
    replaceAll(s, "ch", "C");
    replaceAll(s, "sh", "s");
    replaceAll(s, "ph", "f");
    replaceAll(s, "kh", "k");
    replaceAll(s, "gh", "g");
    replaceAll(s, "jh", "j");
    replaceAll(s, "th", "t");
    replaceAll(s, "dh", "d");
    replaceAll(s, "bh", "b");
    replaceAll(s, "rh", "r");
    replaceAll(s, "ck", "k");
    // c → k, C → c, q → k, w → v, z → j: single letters whose outputs are no
    // later input among these five, so one pass does all of them in order.
    for (char& c : s) {
        switch (c) {
            case 'c':
                c = 'k';
                break;
            case 'C':
                c = 'c';
                break;
            case 'q':
                c = 'k';
                break;
            case 'w':
                c = 'v';
                break;
            case 'z':
                c = 'j';
                break;
            default:
                break;
        }
    }
    // Runs after the c → k step, so "x", "ks" and "cs" all end up as the same letters.
    if (s.find('x') != std::string::npos) {
        std::string widened;
        widened.reserve(s.size() + 4);
        for (char c : s) {
            if (c == 'x') {
                widened += "ks";
            } else {
                widened.push_back(c);
            }
        }
        s.swap(widened);
    }
    // Long and short vowel spellings collapse. The i and u pairs run before "ai" and "au", so
    // "aii" becomes "ai" and then "e".
    replacePairs(s, {"ee", "ii", "ie"}, 'i');
    replacePairs(s, {"oo", "uu"}, 'u');
    replacePairs(s, {"aa"}, 'a');
    replacePairs(s, {"ai", "ei", "ay"}, 'e');
    replacePairs(s, {"au", "ou", "aw"}, 'o');
    // A y that is not followed by a vowel reads as i, so "roy" and "roi" share a key.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 'y' && !(i + 1 < s.size() && isVowel(s[i + 1]))) s[i] = 'i';
    }
    {
        // An h left after one of the listed consonants is treated as silent and dropped, and the
        // consonant is kept.
        std::size_t w = 0;
        for (std::size_t r = 0; r < s.size();) {
            if (r + 1 < s.size() && s[r + 1] == 'h' && takesSilentH(s[r])) {
                s[w++] = s[r];
                r += 2;
            } else {
                s[w++] = s[r++];
            }
        }
        s.resize(w);
    }
    // Doubled letters collapse to one, so "anna" and "ana" meet.
    s.erase(std::unique(s.begin(), s.end()), s.end());
    // A trailing "a" on keys longer than two letters is dropped, so "sharma" and "sharm" share
    // "sarm"; short keys such as "ka" keep it.
    if (s.size() > 2 && s.back() == 'a') s.pop_back();
    return s;
}

// Keeps the first letter and removes the later vowels, so "caval" gives "cvl".
std::string skeleton(std::string_view key) {
    if (key.size() <= 1) return std::string(key);
    std::string out(1, key[0]);
    for (char c : key.substr(1)) {
        if (!isVowel(c)) out.push_back(c);
    }
    return out;
}

// Full optimal-string-alignment distance, or bound + 1 for anything above the bound; a negative
// bound counts as zero.
int boundedDistance(std::string_view a, std::string_view b, int bound) {
    bound = std::max(bound, 0);
    // Each character of length difference needs at least one insertion, so a larger gap is already
    // past the bound without filling the table.
    if (absDiff(a.size(), b.size()) > static_cast<std::size_t>(bound)) return bound + 1;
    return osaTable(a, b, bound, [&b](const int* last) { return last[b.size()]; });
}

// Distance from q to the closer of two strings, o's prefix of q's length and the whole of o,
// capped at bound + 1. With q "ram", o "ramesh" and bound 1, the table covers "rame" and column 3
// gives 0.
int keyDistance(std::string_view q, std::string_view o, int bound) {
    bound = std::max(bound, 0);
    const auto slack = static_cast<std::size_t>(bound);
    // Both o's prefix as long as q and o itself are columns of one table over
    // q and o cut at |q| + bound: longer prefixes cannot be within the bound.
    if (o.size() + slack < q.size()) return bound + 1;
    const std::string_view cut = o.substr(0, std::min(o.size(), q.size() + slack));
    return osaTable(q, cut, bound, [&](const int* last) {
        const int prefix = last[std::min(o.size(), q.size())];
        const int whole = o.size() == cut.size() ? last[o.size()] : bound + 1;
        return std::min(prefix, whole);
    });
}

// latin is raw unless the word holds Devanagari; key and skel are always derived from latin.
Token makeToken(std::string_view word) {
    Token t;
    t.raw.assign(word);
    t.latin = hasDevanagari(word) ? devanagariToLatin(word) : t.raw;
    t.key = phoneticKey(t.latin);
    t.skel = skeleton(t.key);
    return t;
}

std::vector<Token> tokenise(std::string_view text) {
    return tokensOfNormalForm(normalForm(text));
}

// Splits on single spaces as normalForm writes them; empty pieces from repeated or edge spaces are
// skipped.
std::vector<Token> tokensOfNormalForm(std::string_view normal) {
    std::vector<Token> tokens;
    std::size_t start = 0;
    while (start < normal.size()) {
        std::size_t end = normal.find(' ', start);
        if (end == std::string::npos) end = normal.size();
        if (end > start) tokens.push_back(makeToken(normal.substr(start, end - start)));
        start = end + 1;
    }
    return tokens;
}

// Keys under three letters get no fuzzy credit. Keys of up to five letters allow one edit and
// longer keys allow two; a distance of 0, 1 or 2 scores 62, 52 or 42, all above the
// skeleton-prefix score of 40.
int fuzzyKeyScore(const Token& q, std::string_view oKey, std::string_view oSkel) {
    if (q.key.size() < 3) return 0;
    const int allowance = q.key.size() >= 6 ? 2 : 1;
    const int d = keyDistance(q.key, oKey, allowance);
    if (d <= allowance) return 62 - 10 * d;
    if (q.skel.size() >= 3 && oSkel.starts_with(q.skel)) return 40;
    return 0;
}

// Tried from strongest to weakest, and the first hit wins: exact 100, raw prefix 88,
// transliterated prefix 84, key prefix 76, raw substring 66 for queries of three or more code
// points, then the fuzzy score.
int tokenScore(const Token& q, const Token& o) {
    if (o.raw == q.raw) return 100;
    if (o.raw.starts_with(q.raw)) return 88;
    if (!q.latin.empty() && o.latin.starts_with(q.latin)) return 84;
    if (q.key.size() >= 2 && o.key.starts_with(q.key)) return 76;
    if (codePointCount(q.raw) >= 3 && o.raw.find(q.raw) != std::string::npos) return 66;
    return fuzzyKeyScore(q, o.key, o.skel);
}

}  // namespace app::search
