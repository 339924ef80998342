/*
 * Spells a paise amount in English, Hindi or Hinglish using the Indian grouping of crore, lakh,
 * thousand and hundred. amountInWords picks a word set and splits the magnitude into rupees and
 * paise. addNumber breaks each part into groups, addGroup spells each group, and addWord joins
 * words with single spaces.
 */
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/print/print_data.h"

namespace app::print {

namespace {

// The fixed words for one language; the words for numbers come from the separate tables below.
struct WordSet {
    std::string_view rupees, paise, andWord, only, zero, hundred, thousand, lakh, crore;
};

constexpr WordSet kEnglish{"Rupees", "Paise", "and", "Only", "Zero", "Hundred", "Thousand", "Lakh", "Crore"};
constexpr WordSet kHindi{"रुपये", "पैसे", "और", "मात्र", "शून्य", "सौ", "हज़ार", "लाख", "करोड़"};
constexpr WordSet kHinglish{"Rupaye", "Paise", "aur", "Maatra", "Shunya", "Sau", "Hazaar", "Lakh", "Crore"};

// Indexed by value from 0 to 19. Index 0 is empty and is never used, because addGroup only
// receives values from 1 to 99.
constexpr std::array<std::string_view, 20> kEnglishUnits{
    "",        "One",     "Two",       "Three",    "Four",     "Five",    "Six",
    "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
// Indexed by the tens digit, so only entries 2 to 9 are read; values from 10 to 19 come from the
// units table.
constexpr std::array<std::string_view, 10> kEnglishTens{
    "", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// Hindi and Hinglish name every number from 1 to 99 with a word of its own.
constexpr std::array<std::string_view, 99> kHindiNumbers{
    "एक", "दो", "तीन", "चार", "पाँच", "छह", "सात", "आठ", "नौ", "दस",
    "ग्यारह", "बारह", "तेरह", "चौदह", "पंद्रह", "सोलह", "सत्रह", "अठारह", "उन्नीस", "बीस",
    "इक्कीस", "बाईस", "तेईस", "चौबीस", "पच्चीस", "छब्बीस", "सत्ताईस", "अट्ठाईस", "उनतीस", "तीस",
    "इकतीस", "बत्तीस", "तैंतीस", "चौंतीस", "पैंतीस", "छत्तीस", "सैंतीस", "अड़तीस", "उनतालीस", "चालीस",
    "इकतालीस", "बयालीस", "तैंतालीस", "चवालीस", "पैंतालीस", "छियालीस", "सैंतालीस", "अड़तालीस", "उनचास", "पचास",
    "इक्यावन", "बावन", "तिरेपन", "चौवन", "पचपन", "छप्पन", "सत्तावन", "अट्ठावन", "उनसठ", "साठ",
    "इकसठ", "बासठ", "तिरेसठ", "चौंसठ", "पैंसठ", "छियासठ", "सड़सठ", "अड़सठ", "उनहत्तर", "सत्तर",
    "इकहत्तर", "बहत्तर", "तिहत्तर", "चौहत्तर", "पचहत्तर", "छिहत्तर", "सतहत्तर", "अठहत्तर", "उनासी", "अस्सी",
    "इक्यासी", "बयासी", "तिरासी", "चौरासी", "पचासी", "छियासी", "सत्तासी", "अट्ठासी", "नवासी", "नब्बे",
    "इक्यानबे", "बानबे", "तिरानबे", "चौरानबे", "पंचानबे", "छियानबे", "सत्तानबे", "अट्ठानबे", "निन्यानबे"};

// Entry n-1 holds the word for n, the same layout as kHindiNumbers, so addGroup indexes both with
// n - 1.
constexpr std::array<std::string_view, 99> kHinglishNumbers{
    "Ek", "Do", "Teen", "Chaar", "Paanch", "Chhah", "Saat", "Aath", "Nau", "Das",
    "Gyaarah", "Baarah", "Terah", "Chaudah", "Pandrah", "Solah", "Satrah", "Athaarah", "Unnees", "Bees",
    "Ikkees", "Baaees", "Teis", "Chaubees", "Pachchees", "Chhabbees", "Sattaees", "Atthaees", "Untees", "Tees",
    "Ikattees", "Battees", "Taintees", "Chauntees", "Paintees", "Chhattees", "Saintees", "Adtees", "Untaalees", "Chaalees",
    "Iktaalees", "Bayaalees", "Taintaalees", "Chavaalees", "Paintaalees", "Chhiyaalees", "Saintaalees", "Adtaalees", "Unchaas", "Pachaas",
    "Ikyaavan", "Baavan", "Tirepan", "Chauvan", "Pachpan", "Chhappan", "Sattaavan", "Atthaavan", "Unsath", "Saath",
    "Iksath", "Baasath", "Tirsath", "Chaunsath", "Painsath", "Chhiyaasath", "Sadsath", "Adsath", "Unhattar", "Sattar",
    "Ikhattar", "Bahattar", "Tihattar", "Chauhattar", "Pachhattar", "Chhihattar", "Satattar", "Athattar", "Unaasi", "Assi",
    "Ikyaasi", "Bayaasi", "Tiraasi", "Chauraasi", "Pachaasi", "Chhiyaasi", "Sattaasi", "Atthaasi", "Navaasi", "Nabbe",
    "Ikyaanve", "Baanve", "Tiraanve", "Chauraanve", "Pachaanve", "Chhiyaanve", "Sattaanve", "Atthaanve", "Ninyaanve"};

// Adds a space before every word except the first. amountInWords seeds the buffer with the
// currency word, so every later word gets a leading space.
void addWord(std::string& out, std::string_view word) {
    if (!out.empty()) out += ' ';
    out += word;
}

// 1 to 99.
void addGroup(std::string& out, std::int64_t n, text::Language language) {
    // n must be between 1 and 99; each caller passes a group only after checking that it is above
    // zero.
    if (language == text::Language::Hi) return addWord(out, kHindiNumbers[n - 1]);
    if (language == text::Language::Hinglish) return addWord(out, kHinglishNumbers[n - 1]);
    if (n < 20) return addWord(out, kEnglishUnits[n]);
    // Above 19, English uses a tens word plus an optional unit word: 56 gives "Fifty Six", and 40
    // gives only "Forty".
    addWord(out, kEnglishTens[n / 10]);
    if (n % 10 != 0) addWord(out, kEnglishUnits[n % 10]);
}

// Crores recurse, so counts above 99 crore still read correctly: 1,50,00,00,000 gives "One Hundred
// Fifty Crore". Lakh and thousand take two digits each, and hundred takes one. "Zero" is written
// only when the whole number is zero.
void addNumber(std::string& out, std::uint64_t n, const WordSet& words, text::Language language) {
    if (n == 0) return addWord(out, words.zero);
    if (const auto crores = n / 10'000'000; crores > 0) {
        addNumber(out, crores, words, language);
        addWord(out, words.crore);
    }
    if (const auto lakhs = n / 100'000 % 100; lakhs > 0) {
        addGroup(out, static_cast<std::int64_t>(lakhs), language);
        addWord(out, words.lakh);
    }
    if (const auto thousands = n / 1000 % 100; thousands > 0) {
        addGroup(out, static_cast<std::int64_t>(thousands), language);
        addWord(out, words.thousand);
    }
    if (const auto hundreds = n / 100 % 10; hundreds > 0) {
        addGroup(out, static_cast<std::int64_t>(hundreds), language);
        addWord(out, words.hundred);
    }
    if (const auto rest = n % 100; rest > 0) addGroup(out, static_cast<std::int64_t>(rest), language);
}

}  // namespace

std::string amountInWords(Paise amount, text::Language language) {
    const WordSet& words = language == text::Language::Hi         ? kHindi
                           : language == text::Language::Hinglish ? kHinglish
                                                                  : kEnglish;
    // Unsigned, so the most negative amount has a magnitude too.
    const std::int64_t count = amount.count();
    // Negating in unsigned arithmetic is well defined even for the most negative int64. No sign
    // word is written, so -500 paise prints the same words as 500.
    const std::uint64_t r = count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    // Example: 12345678 paise gives 123456 rupees and 78 paise, which prints as "Rupees One Lakh
    // Twenty Three Thousand Four Hundred Fifty Six and Seventy Eight Paise Only".
    const std::uint64_t rupees = r / 100;
    const std::uint64_t paise = r % 100;
    std::string out(words.rupees);
    addNumber(out, rupees, words, language);
    // Whole-rupee amounts skip the paise clause, so an amount of 0 prints "Rupees Zero Only".
    if (paise != 0) {
        addWord(out, words.andWord);
        addNumber(out, paise, words, language);
        addWord(out, words.paise);
    }
    addWord(out, words.only);
    return out;
}

}  // namespace app::print
