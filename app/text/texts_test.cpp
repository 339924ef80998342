/*
 * Tests Texts and fillPlaceholders against a small in-memory source, and errorMessage and the
 * plural forms against the built-in texts. FixtureSource parses one JSON text per namespace and
 * counts its reads per language, so a test can check which languages were read and how often. Most
 * tests run a table of cases through one loop, and the failure message names the case.
 */
#include "app/text/texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "app/text/error_message.h"

namespace app::text {
namespace {

using namespace std::string_literals;

// A few texts per language, as JSON per namespace, counting how often each
// language is read.
class FixtureSource final : public TextSource {
public:
    explicit FixtureSource(std::map<Language, std::map<std::string, std::string>> files)
        : m_files(std::move(files)) {}

    // Every call is counted, even for a language with no files, which gets an empty LanguageTexts
    // and so falls straight back.
    LanguageTexts load(Language language) const override {
        ++m_loads[languageIndex(language)];
        LanguageTexts texts;
        if (const auto it = m_files.find(language); it != m_files.end())
            for (const auto& [nameSpace, json] : it->second) texts.emplace(nameSpace, parseTextTable(json));
        return texts;
    }
    int loads(Language language) const { return m_loads[languageIndex(language)]; }

private:
    std::map<Language, std::map<std::string, std::string>> m_files;
    // The counters are atomic and mutable so that the const load can count from many threads at
    // once; they start at zero.
    mutable std::array<std::atomic<int>, kLanguageCount> m_loads{};
};

// English has every key, Hindi has some, and Marathi has one, so the text a key returns shows
// which link of the chain supplied it. Only English `bills` has a `zero` form; `items` has none in
// either language.
std::shared_ptr<FixtureSource> fixture() {
    return std::make_shared<FixtureSource>(std::map<Language, std::map<std::string, std::string>>{
        {Language::En,
         {{"sale",
           R"({"everywhere": "English", "inHindi": "English", "inMarathi": "English",
               "bills": {"zero": "No bills", "one": "{count} bill", "other": "{count} bills"},
               "items": {"one": "{count} item", "other": "{count} items"}})"}}},
        {Language::Hi,
         {{"sale",
           R"({"inHindi": "हिन्दी", "inMarathi": "हिन्दी",
               "items": {"one": "{count} सामान [one]", "other": "{count} सामान"}})"}}},
        {Language::Mr, {{"sale", R"({"inMarathi": "मराठी"})"}}},
    });
}

TEST(Texts, MissingTextFollowsTheLanguagesFallbackChain) {
    const Texts texts(fixture());
    struct Case {
        Language language;
        const char* key;
        std::string expected;
    };
    // The Marathi cases show its chain goes through Hindi before English, while Hinglish and Tamil
    // skip Hindi. A key found in no language comes back as itself.
    const Case cases[] = {
        {Language::Mr, "inMarathi", "मराठी"},
        {Language::Mr, "inHindi", "हिन्दी"},
        {Language::Mr, "everywhere", "English"},
        {Language::Mr, "nowhere", "nowhere"},
        // Hinglish readers cannot read Devanagari: straight to English.
        {Language::Hinglish, "inHindi", "English"},
        {Language::Ta, "inHindi", "English"},
        {Language::En, "nowhere", "nowhere"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts.text(c.language, "sale", c.key), c.expected)
            << languageCode(c.language) << " " << c.key;
    // "stock" is a namespace no language has, so a key that exists under "sale" still comes back
    // unchanged.
    EXPECT_EQ(texts.text(Language::En, "stock", "everywhere"), "everywhere") << "other namespace";
}

TEST(Texts, HasTextLooksAtTheLanguageItselfOnly) {
    const Texts texts(fixture());
    EXPECT_TRUE(texts.hasText(Language::Mr, "sale", "inMarathi"));
    // text() would find this key through Hindi, but hasText looks only at Marathi.
    EXPECT_FALSE(texts.hasText(Language::Mr, "sale", "inHindi"));
    EXPECT_TRUE(texts.hasText(Language::Hi, "sale", "inHindi"));
}

TEST(Texts, PluralFormsFollowEachLanguagesRulesButZeroWins) {
    const Texts texts(fixture());
    struct Case {
        Language language;
        const char* key;
        std::int64_t count;
        std::string expected;
    };
    // Counts go through the `count` value, so 1200 is grouped by formatValue as "1,200".
    const Case cases[] = {
        {Language::En, "bills", 0, "No bills"},
        {Language::En, "bills", 1, "1 bill"},
        {Language::En, "bills", 2, "2 bills"},
        {Language::En, "items", 0, "0 items"},  // no `zero` form: `other`
        {Language::En, "items", 1, "1 item"},
        // ICU counts 0 as `one` in Hindi; 0 is `zero`, here missing, so `other`.
        {Language::Hi, "items", 0, "0 सामान"},
        {Language::Hi, "items", 1, "1 सामान [one]"},
        {Language::Hi, "items", 2, "2 सामान"},
        // Found in English for a Hindi reader: the zero form still wins.
        {Language::Hi, "bills", 0, "No bills"},
        {Language::En, "items", 1200, "1,200 items"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(texts.text(c.language, "sale", c.key, {{"count", c.count}}), c.expected)
            << languageCode(c.language) << " " << c.key << " " << c.count;
    // With no values, countOf gives 0, which selects the `zero` form.
    EXPECT_EQ(texts.text(Language::En, "sale", "bills"), "No bills") << "no count counts as 0";
}

// Where ICU counts 0 as `one` (Hindi, Gujarati, Bengali, Kannada, Punjabi),
// 0 used to take the `one` form: "0 चीज़ देखनी है" for "0 चीज़ें देखनी हैं".
// Every plural text as each language shows it, its own or one it falls back to.
TEST(Texts, ZeroCountTakesTheZeroFormElseOtherInEveryLanguage) {
    const Texts texts;
    // The expected forms are read straight from a separate source, not through Texts, so both
    // sides do not share the same lookup.
    const auto source = embeddedTextSource();
    std::map<Language, LanguageTexts> tables;
    for (const auto& language : languages())
        tables[language.language] = source->load(language.language);
    const TextArgs zero{{"count", std::int64_t{0}}};
    int checked = 0;
    for (const auto& language : languages()) {
        std::set<std::pair<std::string, std::string>> seen;
        for (const Language from : fallbackChain(language.language)) {
            for (const auto& [nameSpace, table] : tables[from]) {
                for (const auto& [key, entry] : table) {
                    // The seen set keeps only the first language in the chain that has a namespace
                    // and key. This matches text(), which stops at its first hit; a key found
                    // earlier as plain text also hides a later plural one.
                    if (!seen.emplace(nameSpace, key).second) continue;
                    const auto* plural = std::get_if<PluralText>(&entry);
                    if (!plural) continue;
                    const auto form = plural->forms.find("zero");
                    const std::string& expected =
                        form != plural->forms.end() ? form->second : plural->forms.at("other");
                    EXPECT_EQ(texts.text(language.language, nameSpace, key, zero),
                              fillPlaceholders(expected, zero))
                        << language.code << " " << nameSpace << "." << key << " from "
                        << languageCode(from);
                    ++checked;
                }
            }
        }
    }
    // This fails if the loops found no plural texts, so an empty source cannot pass without
    // checking anything.
    EXPECT_GT(checked, 0);
}

TEST(Texts, PlaceholdersAreFilledByTheirFormat) {
    struct Case {
        const char* text;
        TextArgs values;
        std::string expected;
    };
    // Money values are in paise and quantities in milli-units. 150050 shows ".50" with `inr`,
    // rounds its 50 paise up to ₹1,501 with `inr0`, and always shows two places with `inr2`.
    // `{number}` has no format and is not named count, so it prints plain. Unfilled placeholders
    // and malformed braces are left as written.
    const Case cases[] = {
        {"{a:inr}", {{"a", std::int64_t{150000}}}, "₹1,500"},
        {"{a:inr}", {{"a", std::int64_t{150050}}}, "₹1,500.50"},
        {"{a:inr0}", {{"a", std::int64_t{150050}}}, "₹1,501"},
        {"{a:inr2}", {{"a", std::int64_t{150000}}}, "₹1,500.00"},
        {"{a:inr2}", {{"a", std::int64_t{123456789}}}, "₹12,34,567.89"},
        {"{q:qty} kg", {{"q", std::int64_t{1250}}}, "1.25 kg"},
        {"{q:qty} kg", {{"q", std::int64_t{2000}}}, "2 kg"},
        {"{n:num}", {{"n", std::int64_t{1234567}}}, "12,34,567"},
        {"{count} bills", {{"count", std::int64_t{123456}}}, "1,23,456 bills"},
        {"Bill #{number}", {{"number", std::int64_t{12345}}}, "Bill #12345"},
        {"{name} owes {amount:inr}", {{"name", "Ravi"s}}, "Ravi owes {amount:inr}"},
        // A text value goes in as it is, braces and all, and is not filled again.
        {"{name}: {count}", {{"name", "{count}"s}, {"count", std::int64_t{2}}}, "{count}: 2"},
        {"{a:inr}", {{"a", "₹5"s}}, "₹5"},
        {"{ not } {1x} {a:} {a", {{"a", std::int64_t{1}}}, "{ not } {1x} {a:} {a"},
    };
    for (const auto& c : cases) EXPECT_EQ(fillPlaceholders(c.text, c.values), c.expected) << c.text;
}

// Eight threads use Tamil for the first time together. Tamil has no fixture texts, so every thread
// gets the English text. Tamil and English are each read exactly once, and Hindi, which is not on
// Tamil's chain, is never read.
TEST(Texts, EachLanguageIsReadOnceOnFirstUseEvenFromManyThreads) {
    const auto source = fixture();
    const Texts texts(source);
    EXPECT_FALSE(texts.isLoaded(Language::Ta));
    std::vector<std::thread> threads;
    std::atomic<int> english{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            if (texts.text(Language::Ta, "sale", "everywhere") == "English") ++english;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(english, 8);
    EXPECT_TRUE(texts.isLoaded(Language::Ta));
    EXPECT_EQ(source->loads(Language::Ta), 1);
    EXPECT_EQ(source->loads(Language::En), 1);
    EXPECT_EQ(source->loads(Language::Hi), 0);
}

// This uses the built-in texts: a locked database is worded per language, an AppError fills its
// `length` argument, and an unknown key gives the general message.
TEST(ErrorMessage, WordsTheFailureInTheUsersLanguage) {
    const Texts texts;
    const auto locked = std::make_exception_ptr(std::runtime_error("database is locked"));
    EXPECT_EQ(errorMessage(locked, Language::En, texts),
              "The computer is busy. Wait a moment and try again.");
    EXPECT_EQ(errorMessage(locked, Language::Hi, texts),
              "कंप्यूटर अभी व्यस्त है। थोड़ा रुककर फिर से कोशिश करें।");
    EXPECT_EQ(errorMessage(locked, Language::Ta, texts),
              "கணினி இப்போது பிஸியாக உள்ளது. சிறிது நேரம் காத்திருந்து மீண்டும் முயற்சிக்கவும்.");

    EXPECT_EQ(errorMessage(AppError("gstinLength", {{"length", std::int64_t{14}}}), Language::En, texts),
              "A GSTIN has 15 letters and numbers. This one has 14.");
    EXPECT_EQ(errorMessage(AppError("noSuchErrorKey"), Language::En, texts),
              "Something went wrong. Your work is safe. Please try once more.");
}

// Each language must have errors.busy itself, and its message must differ from the English one, so
// no language shows this error in English through fallback.
TEST(ErrorMessage, EveryLanguageHasItsOwnBuiltInWords) {
    const Texts texts;
    const std::runtime_error locked("database is locked");
    const std::string english = errorMessage(locked, Language::En, texts);
    for (const auto& language : languages()) {
        if (language.language == Language::En) continue;
        EXPECT_TRUE(texts.hasText(language.language, "errors", "busy")) << language.code;
        EXPECT_NE(errorMessage(locked, language.language, texts), english) << language.code;
    }
}

}  // namespace
}  // namespace app::text
