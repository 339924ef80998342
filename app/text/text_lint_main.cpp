// Lists, per language, the texts missing against English, the placeholders
// that differ from it and the words the glossary (GLOSSARY.md beside the
// languages' folders) says to avoid; exits 1 when there is any.
//
//   tarlo_text_lint <i18n folder>

#include <filesystem>
#include <sstream>
#include <fstream>
#include <iostream>
#include <iterator>

#include "app/text/text_lint.h"

int main(int argc, char** argv) {
    using namespace app::text;
    if (argc != 2) {
        std::cerr << "usage: tarlo_text_lint <i18n folder>\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const auto files = readTextFiles(root);
    auto findings = lintTexts(files);
    // The glossary beside the texts says which words each language keeps to.
    std::ifstream glossary(root / "GLOSSARY.md", std::ios::binary);
    std::ostringstream glossaryText;
    glossaryText << glossary.rdbuf();
    const auto wrongWords = lintGlossary(files, readAvoidedWords(glossaryText.str()));
    findings.insert(findings.end(), wrongWords.begin(), wrongWords.end());
    for (const auto& info : languages()) {
        bool header = false;
        for (const auto& f : findings) {
            if (f.language != info.language) continue;
            if (!header) std::cout << info.code << " (" << info.englishName << ")\n";
            header = true;
            std::cout << "  " << f.where << ": " << f.problem << "\n";
        }
    }
    if (!findings.empty()) {
        std::cout << findings.size() << " problem(s)\n";
        return 1;
    }
    std::cout << "All " << kLanguageCount << " languages have every English text, in the glossary's words\n";
    return 0;
}
