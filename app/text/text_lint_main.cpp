// Lists, per language, the texts missing against English and the
// placeholders that differ from it; exits 1 when there is any.
//
//   tarlo_text_lint <i18n folder>

#include <iostream>

#include "app/text/text_lint.h"

int main(int argc, char** argv) {
    using namespace app::text;
    if (argc != 2) {
        std::cerr << "usage: tarlo_text_lint <i18n folder>\n";
        return 2;
    }
    const auto findings = lintTexts(readTextFiles(argv[1]));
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
    std::cout << "All " << kLanguageCount << " languages have every English text\n";
    return 0;
}
