/*
 * Looks up the texts of a language on demand and fills their placeholders. Texts::text walks the
 * fallback chain and calls tables() for each language. tables() calls load, which reads all of
 * that language's namespaces from the source once, under call_once, and then sets the loaded flag.
 * A plural entry picks its form from the count, using the rules of the language it was found in,
 * and falls back to `other`. fillPlaceholders then puts each value that is given in place of its
 * placeholder, through formatValue.
 */
#include "app/text/texts.h"

#include <charconv>

#include "app/text/plural.h"
#include "app/text/value_format.h"

namespace app::text {

namespace {

// An integer count is used as it is. A text count must parse whole as a decimal integer, so "12"
// gives 12, while "12a", "" or an out-of-range number give 0. A missing count also gives 0.
std::int64_t countOf(const TextArgs& values) {
    const auto it = values.find("count");
    if (it == values.end()) return 0;
    if (const auto* n = std::get_if<std::int64_t>(&it->second)) return *n;
    const auto& s = std::get<std::string>(it->second);
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    return ec == std::errc() && end == s.data() + s.size() ? n : 0;
}

// `language` is the language the plural text was found in: its forms follow
// that language's categories, also when it stands in for another.
const std::string& pluralForm(const PluralText& plural, Language language, const TextArgs& values) {
    // The category that pluralCategory names for this count is used only if the text has that
    // form.
    if (const auto form = plural.forms.find(pluralCategory(language, countOf(values)));
        form != plural.forms.end())
        return form->second;
    // This relies on every plural text having `other`; at() throws std::out_of_range when it is
    // absent.
    return plural.forms.at("other");
}

}  // namespace

Texts::Texts() : Texts(embeddedTextSource()) {}

Texts::Texts(std::shared_ptr<const TextSource> source) : m_source(std::move(source)) {}

// Concurrent first calls for one language wait here while one thread reads. If the source throws,
// call_once leaves the flag unset, so a later call reads again.
void Texts::load(Language language) const {
    const std::size_t i = languageIndex(language);
    std::call_once(m_once[i], [&] {
        m_tables[i] = m_source->load(language);
        // The release store follows the write of m_tables[i], so a thread that sees true through
        // isLoaded also sees the tables.
        m_loaded[i].store(true, std::memory_order_release);
    });
}

bool Texts::isLoaded(Language language) const {
    return m_loaded[languageIndex(language)].load(std::memory_order_acquire);
}

// Once load returns, this language's table is not written again, so the reference stays valid for
// the life of the object.
const LanguageTexts& Texts::tables(Language language) const {
    load(language);
    return m_tables[languageIndex(language)];
}

std::string Texts::text(Language language, std::string_view nameSpace, std::string_view key,
                        const TextArgs& values) const {
    for (const Language from : fallbackChain(language)) {
        const TextEntry* entry = findText(tables(from), nameSpace, key);
        if (!entry) continue;
        if (const auto* plain = std::get_if<std::string>(entry)) return fillPlaceholders(*plain, values);
        // `from` rather than `language` decides the plural form, because the forms are those of
        // the language that supplied the text.
        return fillPlaceholders(pluralForm(std::get<PluralText>(*entry), from, values), values);
    }
    return std::string(key);
}

// This loads the language if needed but never looks along the fallback chain.
bool Texts::hasText(Language language, std::string_view nameSpace, std::string_view key) const {
    return findText(tables(language), nameSpace, key) != nullptr;
}

// Placeholders without a value are skipped without moving `done`, so their text is copied later
// with the next span. Inserted values are never scanned again.
std::string fillPlaceholders(std::string_view text, const TextArgs& values) {
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (const auto& p : findPlaceholders(text)) {
        const auto value = values.find(std::string(p.name));
        if (value == values.end()) continue;
        out.append(text.substr(done, p.begin - done));
        if (const auto* n = std::get_if<std::int64_t>(&value->second)) {
            out += formatValue(*n, p.name, p.format);
        } else {
            out += std::get<std::string>(value->second);
        }
        done = p.end;
    }
    out.append(text.substr(done));
    return out;
}

}  // namespace app::text
