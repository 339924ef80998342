#include "app/text/text_lint.h"

#include <gtest/gtest.h>

namespace app::text {
namespace {

TEST(TextLint, ListsMissingKeysAndDifferentPlaceholders) {
    std::array<LanguageFiles, kLanguageCount> files;
    const auto put = [&](Language l, const char* nameSpace, const char* json) {
        files[languageIndex(l)].texts.emplace(nameSpace, parseTextTable(json));
    };
    for (const auto& info : languages()) put(info.language, "shell", "{}");
    put(Language::En, "sale",
        R"({"paid": "{name} paid {amount:inr}", "bills": {"one": "{count} bill", "other": "{count} bills"}, "plain": "Save"})");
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
    EXPECT_EQ(lintTexts(files), expected);
}

TEST(TextLint, ReadFailuresAreFindings) {
    EXPECT_THROW(parseTextTable(R"({"a": {"one": "x"}})"), TextFileError) << "no other";
    EXPECT_THROW(parseTextTable(R"({"a": {"several": "x", "other": "y"}})"), TextFileError);
    EXPECT_THROW(parseTextTable(R"({"a": 3})"), TextFileError);
    EXPECT_THROW(parseTextTable(R"(["a"])"), TextFileError);
    EXPECT_THROW(parseTextTable(R"({"a": )"), TextFileError);
}

}  // namespace
}  // namespace app::text
