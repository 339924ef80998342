/*
 * Parses a JSON text file into a table of plain or plural texts and finds the placeholders inside
 * texts. parseTextTable checks the whole file up front and throws TextFileError naming the key at
 * fault, so every plural entry it returns has an "other" form and only known categories.
 * findPlaceholders scans for "{name}" and "{name:format}" tokens, and placeholdersOf gathers them
 * across all forms of an entry for the lint to compare between languages.
 */
#include "app/text/text_table.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace app::text {

namespace {

// Names are ASCII: a letter or underscore first, then letters, digits or underscores, so "{2}" and
// "{ name }" are not placeholders.
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// Length of the name starting at `from`, 0 when none starts there.
std::size_t nameLength(std::string_view text, std::size_t from) {
    if (from >= text.size() || !isNameStart(text[from])) return 0;
    std::size_t i = from + 1;
    while (i < text.size() && isNameChar(text[i])) ++i;
    return i - from;
}

bool isPluralCategory(std::string_view name) {
    return std::find(kPluralCategories.begin(), kPluralCategories.end(), name) !=
           kPluralCategories.end();
}

PluralText parsePlural(const std::string& key, const nlohmann::json& value) {
    PluralText plural;
    for (const auto& [category, form] : value.items()) {
        // Only names in kPluralCategories are accepted, so "several" throws.
        if (!isPluralCategory(category))
            throw TextFileError("\"" + key + "\": \"" + category + "\" is not a plural category");
        if (!form.is_string())
            throw TextFileError("\"" + key + "\": the \"" + category + "\" form is not a string");
        plural.forms.emplace(category, form.get<std::string>());
    }
    if (!plural.forms.contains("other"))
        throw TextFileError("\"" + key + "\": a plural text needs an \"other\" form");
    return plural;
}

}  // namespace

TextTable parseTextTable(std::string_view json) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(json);
    } catch (const nlohmann::json::parse_error& e) {
        throw TextFileError(std::string("not valid JSON: ") + e.what());
    }
    // A top-level array, string or number is rejected, e.g. ["a"].
    if (!doc.is_object()) throw TextFileError("the file must hold one JSON object");
    TextTable table;
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            table.emplace(key, value.get<std::string>());
        } else if (value.is_object()) {
            table.emplace(key, parsePlural(key, value));
        } else {
            // Numbers, booleans, null and arrays all end here.
            throw TextFileError("\"" + key + "\": a text is a string or an object of plural forms");
        }
    }
    return table;
}

// Returns a pointer into texts, valid while texts is not changed, or null when either the
// namespace or the key is absent.
const TextEntry* findText(const LanguageTexts& texts, std::string_view nameSpace,
                          std::string_view key) {
    const auto table = texts.find(nameSpace);
    if (table == texts.end()) return nullptr;
    const auto entry = table->second.find(key);
    return entry == table->second.end() ? nullptr : &entry->second;
}

std::vector<Placeholder> findPlaceholders(std::string_view text) {
    std::vector<Placeholder> found;
    for (std::size_t pos = text.find('{'); pos != std::string_view::npos;
         pos = text.find('{', pos + 1)) {
        const std::size_t nameBegin = pos + 1;
        const std::size_t nameLen = nameLength(text, nameBegin);
        // A '{' not followed by a name is skipped and the search goes on from the next character:
        // "{{x}" finds "{x}" at offset 1.
        if (nameLen == 0) continue;
        std::size_t i = nameBegin + nameLen;
        std::string_view format;
        if (i < text.size() && text[i] == ':') {
            const std::size_t formatLen = nameLength(text, i + 1);
            // A colon must be followed by a name, so "{amount:}" and "{amount:2}" are not
            // placeholders.
            if (formatLen == 0) continue;
            format = text.substr(i + 1, formatLen);
            i += 1 + formatLen;
        }
        if (i >= text.size() || text[i] != '}') continue;
        // begin is the offset of '{' and end is one past '}': in "{name} paid", begin is 0, end is
        // 6 and the name is "name".
        found.push_back({pos, i + 1, text.substr(nameBegin, nameLen), format});
        pos = i;
    }
    return found;
}

std::set<std::string> placeholdersOf(const TextEntry& entry) {
    std::set<std::string> names;
    const auto collect = [&](std::string_view text) {
        for (const auto& p : findPlaceholders(text))
            names.emplace(text.substr(p.begin, p.end - p.begin));
    };
    if (const auto* plain = std::get_if<std::string>(&entry)) {
        collect(*plain);
    } else {
        for (const auto& [category, form] : std::get<PluralText>(entry).forms) collect(form);
    }
    return names;
}

}  // namespace app::text
