#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app::search {

// Devanagari in Latin letters the way a shopkeeper would spell it, so that
// "चावल" meets "chawal": चावल gives "chaaval". The inherent vowel is written
// except at the end of a word after a vowel (राम → "raam", कमल → "kamal", but
// मिर्च → "mircha" after its cluster).
// Code points outside U+0900 to U+097F pass through unchanged.
std::string devanagariToLatin(std::string_view word);

// One key for the spellings of a sound: chaawal, chawal and chaval all give
// "caval"; cheeni and chini give "cini". Only a to z and 0 to 9 survive, so a
// word in another script has the empty key.
std::string phoneticKey(std::string_view latinWord);

// The key without its vowels after the first letter ("caval" → "cvl"): the
// last, loosest match, for words whose vowels were guessed wrong.
std::string skeleton(std::string_view key);

inline constexpr int kDefaultDistanceBound = 3;

// Optimal-string-alignment distance (insert, delete, substitute and swapping
// two neighbours each cost 1), but never more than bound + 1: the work stops
// as soon as the answer is known to exceed the bound.
int boundedDistance(std::string_view a, std::string_view b, int bound = kDefaultDistanceBound);

// min(boundedDistance(q, o cut to |q|), boundedDistance(q, o)) from one table:
// how far a typed key is from the start of a record's key or from all of it.
int keyDistance(std::string_view q, std::string_view o, int bound);

// One word of a name or query in the four forms the scoring compares.
struct Token {
    std::string raw;    // the word in normal form
    std::string latin;  // raw, or its transliteration when it holds Devanagari
    std::string key;    // phoneticKey(latin)
    std::string skel;   // skeleton(key)
};

Token makeToken(std::string_view word);

// The tokens of a text: its normal form split on spaces.
std::vector<Token> tokenise(std::string_view text);
// The same for text already in normal form.
std::vector<Token> tokensOfNormalForm(std::string_view normal);

// The part of tokenScore that looks only at keys and skeletons: 62, 52 or 42
// for keys 0, 1 or 2 edits apart, else 40 when the skeletons start alike,
// else 0. Split out because many words share a key and the index scores each
// key once.
int fuzzyKeyScore(const Token& q, std::string_view oKey, std::string_view oSkel);

// How well a typed word q matches a word o of a record, 0 to 100: exact 100,
// o starts with q 88, the transliterations start alike 84, the keys start
// alike 76, o contains q 66, keys within 1 edit (2 from six letters on)
// 62 less 10 an edit, skeletons start alike 40; else 0.
int tokenScore(const Token& q, const Token& o);

}  // namespace app::search
