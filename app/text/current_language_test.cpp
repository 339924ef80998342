/*
 * Tests that the stored language falls back to English on any unknown code, and that set loads the
 * texts before it notifies listeners, saves the code for the next start, and stops telling a
 * listener once it is removed. In-memory preferences stand in for the stored ones.
 */
#include "app/text/current_language.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/support/memory_preferences.h"

namespace app::text {
namespace {

using tarlo::test::MemoryPreferences;

TEST(CurrentLanguage, StoredLanguageMustBeOneOfTheTwelveCodes) {
    struct Case {
        std::optional<std::string> stored;
        Language expected;
    };
    // "TA" falls back to English while "ta" is accepted, so codes are matched case by case; an
    // empty value also falls back.
    const Case cases[] = {
        {std::nullopt, Language::En}, {"xx", Language::En},  {"", Language::En},
        {"TA", Language::En},         {"ta", Language::Ta},  {"hinglish", Language::Hinglish},
        {"or", Language::Or},
    };
    for (const auto& c : cases) {
        MemoryPreferences prefs;
        if (c.stored) prefs.values["tarlo.lang"] = *c.stored;
        EXPECT_EQ(storedLanguage(prefs), c.expected) << c.stored.value_or("(none)");
    }
}

TEST(CurrentLanguage, ChangeLoadsTextsThenStoresAndTellsListeners) {
    MemoryPreferences prefs;
    // An invalid stored code, so the object starts in English and the first set is a real change.
    prefs.values["tarlo.lang"] = "xx";
    const Texts texts;
    CurrentLanguage current(prefs, texts);
    EXPECT_EQ(current.get(), Language::En);

    std::vector<Language> told;
    bool loadedWhenTold = false;
    const auto stop = current.listen([&](Language l) {
        told.push_back(l);
        // Records whether the texts were already loaded when the listener ran, which proves the
        // loading happens first.
        loadedWhenTold = texts.isLoaded(l);
    });
    current.set(Language::Ta);
    // The repeated set must not notify again; told stays at one entry.
    current.set(Language::Ta);
    EXPECT_EQ(told, std::vector<Language>{Language::Ta});
    EXPECT_TRUE(loadedWhenTold);
    EXPECT_EQ(prefs.values["tarlo.lang"], "ta");
    EXPECT_EQ(current.documentTag(), "ta");
    // A fresh object over the same preferences reads back "ta".
    EXPECT_EQ(CurrentLanguage(prefs, texts).get(), Language::Ta) << "read back at the next start";

    // After removal, the next change still takes effect (documentTag follows it) but is not
    // reported to the listener.
    stop();
    current.set(Language::Hinglish);
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(current.documentTag(), "hi-Latn");
}

}  // namespace
}  // namespace app::text
