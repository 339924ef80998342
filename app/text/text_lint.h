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

// One word a language's texts must not use, and the glossary's word for the
// same thing (i18n/GLOSSARY.md, "Words to avoid").
struct AvoidedWord {
    Language language;
    std::string avoid;
    std::string use;
};

// The rows of the glossary's "Words to avoid" table: "| hi | ट्रैश | कचरा |".
// Rows naming no known language are skipped.
std::vector<AvoidedWord> readAvoidedWords(const std::string& glossary);

// Texts that use an avoided word. Letter case counts only for Latin letters;
// placeholders are not text, and the `names` namespace holds names, which
// keep their words.
std::vector<LintFinding> lintGlossary(const std::array<LanguageFiles, kLanguageCount>& all,
                                      const std::vector<AvoidedWord>& avoided);

// Reads <root>/<code>/<namespace>.json for every language.
std::array<LanguageFiles, kLanguageCount> readTextFiles(const std::filesystem::path& root);

}  // namespace app::text
