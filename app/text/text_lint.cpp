#include "app/text/text_lint.h"

#include <algorithm>
#include <fstream>

namespace app::text {

namespace {

std::string joined(const std::set<std::string>& names) {
    if (names.empty()) return "none";
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string data;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        data.append(buffer, static_cast<std::size_t>(in.gcount()));
    return data;
}

}  // namespace

std::vector<LintFinding> lintTexts(const std::array<LanguageFiles, kLanguageCount>& all) {
    std::vector<LintFinding> findings;
    const LanguageTexts& english = all[languageIndex(Language::En)].texts;
    for (const auto& info : languages()) {
        const LanguageFiles& files = all[languageIndex(info.language)];
        findings.insert(findings.end(), files.unreadable.begin(), files.unreadable.end());
        if (info.language == Language::En) continue;
        for (const auto& [nameSpace, englishTable] : english) {
            const std::string file = nameSpace + ".json";
            const auto table = files.texts.find(nameSpace);
            if (table == files.texts.end()) {
                const bool unreadable =
                    std::any_of(files.unreadable.begin(), files.unreadable.end(),
                                [&](const LintFinding& f) { return f.where == file; });
                if (!unreadable)
                    findings.push_back({info.language, file, "the file is missing"});
                continue;
            }
            for (const auto& [key, englishEntry] : englishTable) {
                const auto entry = table->second.find(key);
                if (entry == table->second.end()) {
                    findings.push_back({info.language, file + ": " + key, "missing"});
                    continue;
                }
                const auto want = placeholdersOf(englishEntry);
                const auto have = placeholdersOf(entry->second);
                if (want != have)
                    findings.push_back({info.language, file + ": " + key,
                                        "placeholders " + joined(have) + ", English has " + joined(want)});
            }
        }
    }
    return findings;
}

std::array<LanguageFiles, kLanguageCount> readTextFiles(const std::filesystem::path& root) {
    std::array<LanguageFiles, kLanguageCount> all;
    for (const auto& info : languages()) {
        LanguageFiles& files = all[languageIndex(info.language)];
        const auto folder = root / std::string(info.code);
        std::error_code ec;
        for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
            if (item.path().extension() != ".json") continue;
            const std::string nameSpace = item.path().stem().string();
            const std::string json = readFile(item.path());
            try {
                files.texts.emplace(nameSpace, parseTextTable(json));
            } catch (const TextFileError& e) {
                files.unreadable.push_back({info.language, nameSpace + ".json", e.what()});
            }
        }
        if (ec) files.unreadable.push_back({info.language, folder.string(), "cannot read the folder"});
    }
    return all;
}

}  // namespace app::text
