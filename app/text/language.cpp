/*
 * Holds the fixed table of languages with their codes, names, document tags and plural locales,
 * and the lookups over it. Lookups by Language index the table directly, which a compile-time
 * check keeps in step with the enum order; lookup by code searches it. fallbackChain returns views
 * of static arrays, so its spans stay valid for the life of the program.
 */
#include "app/text/language.h"

#include <algorithm>

namespace app::text {

namespace {

constexpr std::array<LanguageInfo, kLanguageCount> kLanguages{{
    {Language::En, "en", "English", "English", "en", "en"},
    {Language::Hi, "hi", "Hindi", "हिन्दी", "hi", "hi"},
    // Hindi written in Latin letters counts like English.
    {Language::Hinglish, "hinglish", "Hinglish", "Hinglish", "hi-Latn", "en"},
    {Language::Mr, "mr", "Marathi", "मराठी", "mr", "mr"},
    {Language::Gu, "gu", "Gujarati", "ગુજરાતી", "gu", "gu"},
    {Language::Bn, "bn", "Bengali", "বাংলা", "bn", "bn"},
    {Language::Te, "te", "Telugu", "తెలుగు", "te", "te"},
    {Language::Ta, "ta", "Tamil", "தமிழ்", "ta", "ta"},
    {Language::Kn, "kn", "Kannada", "ಕನ್ನಡ", "kn", "kn"},
    {Language::Ml, "ml", "Malayalam", "മലയാളം", "ml", "ml"},
    {Language::Or, "or", "Odia", "ଓଡ଼ିଆ", "or", "or"},
    {Language::Pa, "pa", "Punjabi", "ਪੰਜਾਬੀ", "pa", "pa"},
}};

// Evaluated at compile time: reordering the enum or the table without the other stops the build
// instead of making languageInfo return another language's row.
static_assert([] {
    for (std::size_t i = 0; i < kLanguageCount; ++i)
        if (static_cast<std::size_t>(kLanguages[i].language) != i) return false;
    return true;
}(), "the table must follow the order of the Language enum");

constexpr std::array<Language, 1> kEnglishOnly{Language::En};
// A Marathi reader follows Devanagari Hindi better than English.
constexpr std::array<Language, 3> kMarathiChain{Language::Mr, Language::Hi, Language::En};

// Every other language: itself, then English.
constexpr auto kToEnglish = [] {
    std::array<std::array<Language, 2>, kLanguageCount> chains{};
    // Row i is {language i, En}; the En and Mr rows are built too but fallbackChain never returns
    // them.
    for (std::size_t i = 0; i < kLanguageCount; ++i) chains[i] = {kLanguages[i].language, Language::En};
    return chains;
}();

}  // namespace

const std::array<LanguageInfo, kLanguageCount>& languages() { return kLanguages; }

// Valid only because the enum values run 0 to kLanguageCount - 1 in table order.
std::size_t languageIndex(Language language) { return static_cast<std::size_t>(language); }

const LanguageInfo& languageInfo(Language language) { return kLanguages[languageIndex(language)]; }

std::string_view languageCode(Language language) { return languageInfo(language).code; }

// An exact, case-sensitive match on the code column: "hinglish" finds Hinglish, while "HI" or the
// tag "hi-Latn" find nothing.
std::optional<Language> languageFromCode(std::string_view code) {
    const auto it = std::find_if(kLanguages.begin(), kLanguages.end(),
                                 [&](const LanguageInfo& l) { return l.code == code; });
    if (it == kLanguages.end()) return std::nullopt;
    return it->language;
}

// Ta gives {Ta, En}, Mr gives {Mr, Hi, En}, and En gives {En} alone, so English never appears
// twice.
std::span<const Language> fallbackChain(Language language) {
    if (language == Language::En) return kEnglishOnly;
    if (language == Language::Mr) return kMarathiChain;
    return kToEnglish[languageIndex(language)];
}

}  // namespace app::text
