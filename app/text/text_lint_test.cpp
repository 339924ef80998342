/*
 * Exercises lintTexts on hand-built tables, lintGlossary on a parsed glossary and hand-built
 * tables, and the inputs parseTextTable rejects. The LanguageFiles are filled directly rather than
 * read from folders.
 */
#include "app/text/text_lint.h"

#include <gtest/gtest.h>

namespace app::text {
namespace {

TEST(TextLint, ListsMissingKeysAndDifferentPlaceholders) {
    std::array<LanguageFiles, kLanguageCount> files;
    const auto put = [&](Language l, const char* nameSpace, const char* json) {
        files[languageIndex(l)].texts.emplace(nameSpace, parseTextTable(json));
    };
    // Every language gets an empty "shell" namespace. English's copy has no keys, so it adds no
    // findings.
    for (const auto& info : languages()) put(info.language, "shell", "{}");
    put(Language::En, "sale",
        R"({"paid": "{name} paid {amount:inr}", "bills": {"one": "{count} bill", "other": "{count} bills"}, "plain": "Save"})");
    // These languages pass: {amount:inr} and {name} appear in another order, and {count} appears
    // only in the "other" form, yet the sets of tokens match English's.
    for (const auto& info : languages())
        if (info.language != Language::En && info.language != Language::Hi && info.language != Language::Ta)
            put(info.language, "sale",
                R"({"paid": "{amount:inr} {name}", "bills": {"other": "{count}"}, "plain": "x"})");
    // Hindi: `plain` missing, the amount's format dropped, {count} only in one form.
    put(Language::Hi, "sale",
        R"({"paid": "{name} ने {amount} दिए", "bills": {"one": "{count} बिल", "other": "बिल"}, "extra": "x"})");
    // Tamil lacks the sale file.

    const std::vector<LintFinding> expected = {
        {Language::Hi, "sale.json: paid", "placeholders {amount} {name}, English has {amount:inr} {name}"},
        {Language::Hi, "sale.json: plain", "missing"},
        {Language::Ta, "sale.json", "the file is missing"},
    };
    // Findings come in the order of languages(). Hindi's "bills" passes because {count} appears in
    // its "one" form, and its "extra" key is not reported.
    EXPECT_EQ(lintTexts(files), expected);
}

// Hindi once said both कचरा and ट्रैश for the trash.
TEST(TextLint, WordsTheGlossarySaysToAvoid) {
    // The table before the heading is ignored, and the header, separator and "xx" rows give no
    // word, leaving two.
    const auto avoided = readAvoidedWords(R"(# Glossary
| Thing | hi |
|---|---|
| trash | कचरा |

## Words to avoid

| Language | Avoid | Use |
|---|---|---|
| hi | ट्रैश | कचरा |
| hinglish | Trash | Kachra |
| xx | nothing | here |
)");
    ASSERT_EQ(avoided.size(), 2u);
    EXPECT_EQ(avoided[0].language, Language::Hi);
    EXPECT_EQ(avoided[1].use, "Kachra");

    std::array<LanguageFiles, kLanguageCount> files;
    const auto put = [&](Language l, const char* nameSpace, const char* json) {
        files[languageIndex(l)].texts.emplace(nameSpace, parseTextTable(json));
    };
    // "title" already uses the glossary's word, and the "other" form's कचरे does not contain
    // ट्रैश, so only "empty" and "left (one)" are flagged.
    put(Language::Hi, "safety", R"({"empty": "ट्रैश खाली है", "title": "कचरा", "left": {"one": "ट्रैश में {count}", "other": "कचरे में {count}"}})");
    put(Language::Hi, "names", R"({"l_trash": "ट्रैश"})");  // a name keeps its words
    // "{trash}" is a placeholder, so "who" is not flagged even though "trash" folds to the avoided
    // word.
    put(Language::Hinglish, "safety", R"({"empty": "trash khaali hai", "who": "{trash} ne kiya"})");
    const std::vector<LintFinding> expected = {
        {Language::Hi, "safety.json: empty", "uses \"ट्रैश\"; the glossary says \"कचरा\""},
        {Language::Hi, "safety.json: left (one)", "uses \"ट्रैश\"; the glossary says \"कचरा\""},
        {Language::Hinglish, "safety.json: empty", "uses \"Trash\"; the glossary says \"Kachra\""},
    };
    EXPECT_EQ(lintGlossary(files, avoided), expected);
}

TEST(TextLint, ReadFailuresAreFindings) {
    // These are rejected in turn: a plural text without "other", an unknown category, a number, a
    // top-level array and truncated JSON.
    EXPECT_THROW(parseTextTable(R"({"a": {"one": "x"}})"), TextFileError) << "no other";
    EXPECT_THROW(parseTextTable(R"({"a": {"several": "x", "other": "y"}})"), TextFileError);
    EXPECT_THROW(parseTextTable(R"({"a": 3})"), TextFileError);
    EXPECT_THROW(parseTextTable(R"(["a"])"), TextFileError);
    EXPECT_THROW(parseTextTable(R"({"a": )"), TextFileError);
}

}  // namespace
}  // namespace app::text
