#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace app::text {

// The order is the order the language picker offers them.
enum class Language { En, Hi, Hinglish, Mr, Gu, Bn, Te, Ta, Kn, Ml, Or, Pa };

inline constexpr std::size_t kLanguageCount = 12;
inline constexpr Language kDefaultLanguage = Language::En;

struct LanguageInfo {
    Language language;
    std::string_view code;          // as stored under `tarlo.lang` and named in i18n/
    std::string_view englishName;
    std::string_view nativeName;
    std::string_view documentTag;   // the language tag of documents and the window
    std::string_view pluralLocale;  // whose plural rules its plural texts follow
};

const std::array<LanguageInfo, kLanguageCount>& languages();
const LanguageInfo& languageInfo(Language language);
std::string_view languageCode(Language language);
std::optional<Language> languageFromCode(std::string_view code);
// Position in `languages()`; for tables indexed by language.
std::size_t languageIndex(Language language);

// The language itself first, then the languages a missing text is taken from,
// in order.
std::span<const Language> fallbackChain(Language language);

}  // namespace app::text
