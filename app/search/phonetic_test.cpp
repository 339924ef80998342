#include "app/search/phonetic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/search/normal_form.h"

namespace app::search {
namespace {

TEST(NormalForm, LowersDropsAccentsAndCollapsesSeparators) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Chawal (5 KG) ", "chawal 5 kg"},
        {"Ch\u0101wal", "chawal"},          // ā: accent goes, no gap left
        {"Caf\u00E9-Latte", "cafe latte"},  // the non-ASCII path
        {"\uFB01ne", "fine"},               // compatibility ligature
        {"Basmati\u2014Rice", "basmati rice"},
        {"\u091A\u093E\u0935\u0932, \u0926\u093E\u0932\u0964",
         "\u091A\u093E\u0935\u0932 \u0926\u093E\u0932"},
        {"!!!", ""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(normalForm(text), expected);
    }
    // Plain ASCII takes a shortcut past ICU; a trailing no-break space sends
    // the same text the long way, and both must agree for every character.
    for (char c = ' '; c <= '~'; ++c) {
        const std::string text = std::string("Ab") + c + "9z " + c;
        SCOPED_TRACE(text);
        EXPECT_EQ(normalForm(text), normalForm(text + "\u00A0"));
        EXPECT_EQ(codeForm(text), codeForm(text + "\u00A0"));
    }
    EXPECT_EQ(codeForm(" 27AB CDE\u00A01234\t"), "27abcde1234");
    EXPECT_EQ(codeForm("#B-12"), "#b-12");
}

TEST(PhoneticKey, SpellingsOfOneSoundShareAKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"chaawal", "caval"},
        {"chawal", "caval"},
        {"Chaval", "caval"},
        {"cheeni", "cini"},
        {"chini", "cini"},
        {"chhole", "cole"},
        {"chole", "cole"},
        {"daal", "dal"},
        {"dhall", "dal"},
        {"ghee", "gi"},
        {"ghi", "gi"},
        {"atta", "at"},
        {"aata", "at"},
        {"maida", "med"},
        {"chai", "ce"},
        {"chay", "ce"},
        {"mirch", "mirc"},
        {"sinha", "sin"},
        {"wheat", "veat"},
        {"xerox", "kseroks"},
        {"quick", "kuik"},
        {"500gm", "50gm"},
        {"ka", "ka"},
        {"!!", ""},
        {"\u091A\u093E\u0935\u0932", ""},  // only Latin letters and digits survive
    };
    for (const auto& [word, key] : cases) {
        SCOPED_TRACE(word);
        EXPECT_EQ(phoneticKey(word), key);
    }
    EXPECT_EQ(skeleton("caval"), "cvl");
    EXPECT_EQ(skeleton("aloo"), "al");
    EXPECT_EQ(skeleton("a"), "a");
    EXPECT_EQ(skeleton(""), "");
}

TEST(Devanagari, TransliteratesAsSpoken) {
    const std::pair<const char*, const char*> cases[] = {
        {"\u091A\u093E\u0935\u0932", "chaaval"},            // चावल
        {"\u091A\u0940\u0928\u0940", "chini"},              // चीनी
        {"\u0930\u093E\u092E", "raam"},                     // राम: final vowel dropped
        {"\u0915\u092E\u0932", "kamal"},                    // कमल
        {"\u0915", "ka"},                                   // क alone keeps it
        {"\u0926\u0935\u093E", "dava"},                     // दवा: final ा is one a
        {"\u092E\u093F\u0930\u094D\u091A", "mircha"},       // मिर्च: kept after a cluster
        {"\u0939\u093F\u0902\u0926\u0940", "hindi"},        // हिंदी: anusvara
        {"\u0906\u092E", "aam"},                            // आम: independent vowel
        {"\u0926\u0941\u0903\u0916", "duhkha"},             // दुःख: visarga
        {"\u0938\u092C\u094D\u091C\u093C\u0940", "sabzi"},  // सब्ज़ी, nukta apart
        {"\u0938\u092C\u094D\u095B\u0940", "sabzi"},        // सब्ज़ी, nukta letter
        {"\u092A\u0915\u094C\u0921\u093C\u093E", "pakaura"},  // पकौड़ा
        {"\u0967\u0966", "10"},                               // १०
        {"5\u0915\u093F\u0932\u094B", "5kilo"},               // 5किलो
    };
    for (const auto& [word, latin] : cases) {
        SCOPED_TRACE(latin);
        EXPECT_EQ(devanagariToLatin(word), latin);
    }
}

TEST(Tokens, DevanagariMeetsLatinThroughTheKey) {
    const std::vector<Token> hindi = tokenise("\u091A\u093E\u0935\u0932");
    ASSERT_EQ(hindi.size(), 1u);
    EXPECT_EQ(hindi[0].latin, "chaaval");
    EXPECT_EQ(hindi[0].key, "caval");
    EXPECT_EQ(hindi[0].skel, "cvl");
    EXPECT_EQ(tokenise("Chawal")[0].key, hindi[0].key);
    EXPECT_EQ(tokenise("\u092E\u093F\u0930\u094D\u091A")[0].key, tokenise("mirch")[0].key);
    EXPECT_TRUE(tokenise(" .. ").empty());
}

TEST(TokenScore, FollowsTheMatchLadder) {
    const auto score = [](const char* q, const char* o) {
        return tokenScore(tokenise(q)[0], tokenise(o)[0]);
    };
    EXPECT_EQ(score("chawal", "Chawal"), 100);
    EXPECT_EQ(score("cha", "chawal"), 88);
    EXPECT_EQ(score("\u091A\u093E", "\u091A\u093E\u0935\u0932"), 88);
    EXPECT_EQ(score("\u091A\u093E\u0935", "chaavani"), 84);  // transliterations "chaava…" alike
    EXPECT_EQ(score("chaaw", "chawal"), 76);                 // keys "cav" and "caval"
    EXPECT_EQ(score("wal", "chawal"), 66);
    EXPECT_EQ(score("chwal", "chawal"), 52);     // one edit from the key
    EXPECT_EQ(score("bismeti", "basmati"), 42);  // two edits, allowed from six letters
    EXPECT_EQ(score("bismetu", "basmati"), 40);  // three edits, but skeletons alike
    EXPECT_EQ(score("bsmt", "basmati"), 40);
    EXPECT_EQ(score("ch", "chawal"), 88);
    EXPECT_EQ(score("cx", "chawal"), 0);  // too short for fuzzy matching
    EXPECT_EQ(score("zzz", "chawal"), 0);
}

// Plain, unbounded optimal-string-alignment distance to check the bounded one.
int referenceDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<int>> d(a.size() + 1, std::vector<int>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = static_cast<int>(i);
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

TEST(BoundedDistance, AgreesWithTheFullTableUpToTheBound) {
    EXPECT_EQ(boundedDistance("abcd", "abdc", 3), 1);  // a swap is one edit
    EXPECT_EQ(boundedDistance("ca", "abc", 3), 3);     // alignment, not full Damerau (2)
    EXPECT_EQ(boundedDistance("kitten", "sitting", 2), 3);
    EXPECT_EQ(boundedDistance("a", "abcde", 3), 4);
    EXPECT_EQ(boundedDistance("", "ab", 3), 2);

    // Every pair of short words over a three-letter alphabet, so swaps,
    // repeats and early stops all occur, and one longer than the stack rows.
    std::vector<std::string> words{""};
    for (std::size_t at = 0; at < words.size() && words.size() < 1000; ++at) {
        if (words[at].size() == 5) continue;
        for (char c : {'a', 'b', 'c'}) words.push_back(words[at] + c);
    }
    words.push_back(std::string(70, 'a') + "bc");
    words.push_back(std::string(70, 'a') + "cb");
    for (std::size_t i = 0; i < words.size(); i += 3) {
        for (std::size_t j = 0; j < words.size(); j += 2) {
            const std::string& a = words[i];
            const std::string& b = words[j];
            for (int bound : {0, 1, 2}) {
                const int expected = std::min(referenceDistance(a, b), bound + 1);
                ASSERT_EQ(boundedDistance(a, b, bound), expected)
                    << a << " / " << b << " bound " << bound;
                const std::string prefix = b.substr(0, a.size());
                const int both =
                    std::min(boundedDistance(a, prefix, bound), boundedDistance(a, b, bound));
                ASSERT_EQ(keyDistance(a, b, bound), both) << a << " / " << b << " bound " << bound;
            }
        }
    }
}

}  // namespace
}  // namespace app::search
