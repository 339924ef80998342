/*
 * Maps a count to the name of its plural category. The ICU rules are built once per language from
 * the table's plural locale, and a count of 0 always gives "zero".
 */
#include "app/text/plural.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>

namespace app::text {

namespace {

using Rules = std::array<std::unique_ptr<icu::PluralRules>, kLanguageCount>;

// Built once; ICU allows concurrent use of the const `select`.
const Rules& rules() {
    static const Rules all = [] {
        Rules built;
        for (const auto& language : languages()) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::Locale locale(std::string(language.pluralLocale).c_str());
            std::unique_ptr<icu::PluralRules> r(icu::PluralRules::forLocale(locale, status));
            // A locale whose rules fail to load leaves its slot null, and pluralCategory answers
            // "other" for it. Hinglish takes the "en" rules.
            if (U_SUCCESS(status)) built[languageIndex(language.language)] = std::move(r);
        }
        return built;
    }();
    return all;
}

}  // namespace

std::string pluralCategory(Language language, std::int64_t count) {
    if (count == 0) return "zero";
    const auto& r = rules()[languageIndex(language)];
    if (!r) return "other";
    std::string category;
    // select returns the keyword as an ICU string, which is converted to UTF-8 here, e.g. "one"
    // for 1 in English.
    r->select(static_cast<double>(count)).toUTF8String(category);
    return category;
}

}  // namespace app::text
