#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "app/text/language.h"
#include "app/text/text_table.h"

namespace app::text {

// What the translators must fix: keys English has and a language lacks,
// placeholders that differ from English's, and files that do not read.
struct LintFinding {
    Language language;
    std::string where;  // "errors.json", or "errors.json: busy"
    std::string problem;
    bool operator==(const LintFinding&) const = default;
};

struct LanguageFiles {
    LanguageTexts texts;
    std::vector<LintFinding> unreadable;
};

// Compares every language with English namespace by namespace. A namespace is
// checked only where English has it; every language must then have it too.
std::vector<LintFinding> lintTexts(const std::array<LanguageFiles, kLanguageCount>& all);

// Reads <root>/<code>/<namespace>.json for every language.
std::array<LanguageFiles, kLanguageCount> readTextFiles(const std::filesystem::path& root);

}  // namespace app::text
