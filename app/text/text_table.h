#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace app::text {

inline constexpr std::array<std::string_view, 6> kPluralCategories{"zero", "one", "two",
                                                                   "few",  "many", "other"};

// A text with one form per plural category; `other` is always there.
struct PluralText {
    std::map<std::string, std::string, std::less<>> forms;
    bool operator==(const PluralText&) const = default;
};

using TextEntry = std::variant<std::string, PluralText>;
// One namespace of one language: key → entry.
using TextTable = std::map<std::string, TextEntry, std::less<>>;
// Every namespace of one language.
using LanguageTexts = std::map<std::string, TextTable, std::less<>>;

class TextFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one text file: a JSON object of key → string, or key → object of
// plural category → string. Throws TextFileError naming the first fault.
TextTable parseTextTable(std::string_view json);

const TextEntry* findText(const LanguageTexts& texts, std::string_view nameSpace,
                          std::string_view key);

// `{name}` or `{name:format}`; any other braces are plain text.
struct Placeholder {
    std::size_t begin = 0;  // offset of "{"
    std::size_t end = 0;    // one past "}"
    std::string_view name;
    std::string_view format;  // empty when none
};
std::vector<Placeholder> findPlaceholders(std::string_view text);

// The placeholders as written ("{amount:inr}"), over every plural form.
std::set<std::string> placeholdersOf(const TextEntry& entry);

}  // namespace app::text
