/*
 * Checks the translated text files against English and against the glossary's avoided words.
 * readTextFiles loads every language's folder into LanguageFiles and records a file that fails to
 * parse, or a folder that fails to list, as a finding rather than stopping. lintTexts and
 * lintGlossary then read that array and return findings, leaving the printing to the caller.
 * readAvoidedWords turns the glossary's markdown table into the word list that lintGlossary takes.
 */
#include "app/text/text_lint.h"

#include <algorithm>
#include <fstream>

namespace app::text {

namespace {

// Gives the names in set order, joined by spaces; an empty set gives "none", so a message reads
// "placeholders none, English has {count}".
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
    // The condition also lets the short final chunk through: read fails on it, but gcount still
    // counts its bytes. A file that cannot be opened yields an empty string.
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
        // Each language's read failures are passed through first, English's included, before
        // English itself is skipped.
        findings.insert(findings.end(), files.unreadable.begin(), files.unreadable.end());
        if (info.language == Language::En) continue;
        for (const auto& [nameSpace, englishTable] : english) {
            const std::string file = nameSpace + ".json";
            const auto table = files.texts.find(nameSpace);
            if (table == files.texts.end()) {
                // A namespace whose file exists but failed to parse has already been reported, so
                // it is not reported again as missing.
                const bool unreadable =
                    std::any_of(files.unreadable.begin(), files.unreadable.end(),
                                [&](const LintFinding& f) { return f.where == file; });
                if (!unreadable)
                    findings.push_back({info.language, file, "the file is missing"});
                continue;
            }
            // Only English's keys are walked, so a key that only the language has, like Hindi's
            // "extra" in the tests, gives no finding.
            for (const auto& [key, englishEntry] : englishTable) {
                const auto entry = table->second.find(key);
                if (entry == table->second.end()) {
                    findings.push_back({info.language, file + ": " + key, "missing"});
                    continue;
                }
                // Whole "{name:format}" tokens are compared as sets gathered over all plural
                // forms, so order and repetition don't count but "{amount}" differs from
                // "{amount:inr}".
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

namespace {

std::string trimmed(std::string_view s) {
    // Only spaces, tabs and carriage returns are stripped; an all-blank line gives an empty
    // string.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// ASCII letters lower-cased, everything else as it is: Hinglish "Trash" and
// "trash" are one word, Indian scripts have no case.
std::string folded(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The text without its placeholders: "{owner}" names a value, not a word.
std::string withoutPlaceholders(std::string_view s) {
    std::string out;
    bool inside = false;
    // Everything from any '{' up to the next '}' is dropped, and an unclosed '{' drops the rest.
    // "{trash} ne kiya" becomes " ne kiya", so a placeholder's name never counts as a word.
    for (char c : s) {
        if (c == '{') inside = true;
        if (!inside) out += c;
        if (c == '}') inside = false;
    }
    return out;
}

}  // namespace

std::vector<AvoidedWord> readAvoidedWords(const std::string& glossary) {
    std::vector<AvoidedWord> out;
    // Scanning starts at the heading, so tables before it are never read. Every table row from
    // there to the end of the text is tried. The header and "|---|" rows fall out because
    // "Language" and "---" are no language codes.
    const auto section = glossary.find("## Words to avoid");
    if (section == std::string::npos) return out;
    std::size_t at = section;
    while (at < glossary.size()) {
        // On a last line without '\n', find gives npos and min clamps it to the size; at then
        // passes the size and the loop ends.
        const auto end = std::min(glossary.find('\n', at), glossary.size());
        const std::string line = trimmed(std::string_view(glossary).substr(at, end - at));
        at = end + 1;
        if (line.size() < 2 || line.front() != '|') continue;
        std::vector<std::string> cells;
        std::size_t from = 1;
        // Cells are the text between consecutive bars, and text after the last bar is ignored: "|
        // hi | a | b |" gives three cells.
        for (auto bar = line.find('|', from); bar != std::string::npos; bar = line.find('|', from)) {
            cells.push_back(trimmed(std::string_view(line).substr(from, bar - from)));
            from = bar + 1;
        }
        if (cells.size() != 3) continue;
        const auto language = languageFromCode(cells[0]);
        // An empty avoided word would match every text, so its row is dropped.
        if (!language || cells[1].empty()) continue;
        out.push_back({*language, cells[1], cells[2]});
    }
    return out;
}

std::vector<LintFinding> lintGlossary(const std::array<LanguageFiles, kLanguageCount>& all,
                                      const std::vector<AvoidedWord>& avoided) {
    std::vector<LintFinding> findings;
    // Both sides are folded, so "Trash" in the glossary matches "trash khaali hai". The match is
    // on substrings, so the word inside a longer word is flagged too. Each text gives at most one
    // finding per avoided word.
    const auto check = [&](const AvoidedWord& word, const std::string& where, const std::string& text) {
        if (folded(withoutPlaceholders(text)).find(folded(word.avoid)) != std::string::npos)
            findings.push_back({word.language, where, "uses \"" + word.avoid + "\"; the glossary says \"" + word.use + "\""});
    };
    for (const auto& word : avoided) {
        // Only the texts of the avoided word's own language are searched.
        for (const auto& [nameSpace, table] : all[languageIndex(word.language)].texts) {
            if (nameSpace == "names") continue;
            for (const auto& [key, entry] : table) {
                const std::string where = nameSpace + ".json: " + key;
                if (const auto* plain = std::get_if<std::string>(&entry)) {
                    check(word, where, *plain);
                } else {
                    // Each plural form is checked on its own, and its category is added to where,
                    // e.g. "safety.json: left (one)".
                    for (const auto& [category, form] : std::get<PluralText>(entry).forms)
                        check(word, where + " (" + category + ")", form);
                }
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
        // With the error_code overload, a folder that does not exist gives no throw but an empty
        // loop and a set ec. That folder's finding names the folder, not a file, so lintTexts
        // still reports every English namespace as missing there.
        for (const auto& item : std::filesystem::directory_iterator(folder, ec)) {
            if (item.path().extension() != ".json") continue;
            // The file name without ".json" is the namespace: "errors.json" gives "errors".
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
