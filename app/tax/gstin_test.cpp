/*
 * Table-driven tests of validateGstin covering normalisation, each problem in checking order and
 * the reported length, plus the error-text mapping and the state table lookups.
 */
#include "app/tax/gstin.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/tax/states.h"

namespace app::tax {
namespace {

// The expected problem for a GSTIN that passes every check.
constexpr std::optional<GstinProblem> kValid = std::nullopt;

TEST(Gstin, NormalisesThenChecksInOrder) {
    struct Case {
        const char* text;
        std::optional<GstinProblem> problem;
        std::int64_t length;
    };
    // Each Case gives the problem expected from the first failing check and the character count
    // the length message should quote. The State cases fail only on the state code.
    const Case cases[] = {
        {"27AAPFU0939F1ZV", kValid, 15},
        {"33GSPTN0231G1ZM", kValid, 15},
        {"27aapfu0939f1zv", kValid, 15},
        {" 27 AAPFU 0939F 1ZV\t", kValid, 15},
        {"27AAPFU0939F\u00A01ZV", kValid, 15},  // a no-break space pasted from a page
        {"99AAAAA0000A1ZR", kValid, 15},        // 99 stands outside the state table
        {"97ABCDE1234F1ZT", kValid, 15},
        {"", GstinProblem::Empty, 0},
        {" \t ", GstinProblem::Empty, 0},
        {"27AAPFU0939F1Z", GstinProblem::Length, 14},
        {"27AAPFU 0939F1Z", GstinProblem::Length,
         14},  // the message counts what was typed, not spaces
        {"27AAPFU0939F1ZVX", GstinProblem::Length, 16},
        // Fifteen characters in 19 bytes: a format fault, not a length one.
        {"\u0968\u096DAAPFU0939F1ZV", GstinProblem::Format, 15},
        {"27AAPFU0939F1YV", GstinProblem::Format, 15},  // no Z
        {"27AAPFU0939F0ZV", GstinProblem::Format, 15},  // entity number 0
        {"27AAPF10939F1ZV", GstinProblem::Format, 15},  // a digit among the PAN letters
        {"27-APFU0939F1ZV", GstinProblem::Format, 15},
        // Each of these carries its right check character.
        {"25AAAAA0000A1Z6", GstinProblem::State, 15},
        {"28AAAAA0000A1Z0", GstinProblem::State, 15},
        {"00AAAAA0000A1ZI", GstinProblem::State, 15},
        {"27AAPFU0939F1ZW", GstinProblem::Checksum, 15},
        {"27AAPUF0939F1ZV", GstinProblem::Checksum, 15},  // two letters swapped
    };
    // SCOPED_TRACE makes any failing expectation report the input it came from.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GstinCheck check = validateGstin(c.text);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.length, c.length);
        EXPECT_EQ(check.valid(), !c.problem);
        if (c.problem) {
            // A failed check leaves gstin empty; only a valid one fills it.
            EXPECT_EQ(check.gstin, "");
        }
    }
}

TEST(Gstin, ValidGivesNormalisedTextStateAndPan) {
    // Mixed case and inner spaces still give the clean fifteen characters, and the PAN is the ten
    // characters after the state code.
    const GstinCheck check = validateGstin(" 27aapfu 0939f1zv");
    EXPECT_EQ(check.gstin, "27AAPFU0939F1ZV");
    EXPECT_EQ(check.stateCode, "27");
    EXPECT_EQ(check.pan, "AAPFU0939F");
}

TEST(Gstin, ProblemsMapToTheirErrorTexts) {
    EXPECT_EQ(gstinProblemText(GstinProblem::Empty, 0), (ErrorText{"gstinEmpty", {}}));
    // The length text is the only one that carries a parameter, the count passed in.
    EXPECT_EQ(gstinProblemText(GstinProblem::Length, 14),
              (ErrorText{"gstinLength", {{"length", std::int64_t{14}}}}));
    EXPECT_EQ(gstinProblemText(GstinProblem::Format, 15), (ErrorText{"gstinFormat", {}}));
    EXPECT_EQ(gstinProblemText(GstinProblem::State, 15), (ErrorText{"gstinState", {}}));
    EXPECT_EQ(gstinProblemText(GstinProblem::Checksum, 15), (ErrorText{"gstinChecksum", {}}));
}

TEST(States, TableHoldsThe37RowsAndLooksUpPaddedCodes) {
    const auto all = states();
    ASSERT_EQ(all.size(), 37u);
    EXPECT_EQ(all.front().code, "01");
    EXPECT_EQ(all.back().code, "97");
    // Codes must rise strictly, which also rules out duplicates.
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].code, all[i].code);

    // A single digit is padded, so "7" finds code 07.
    const auto delhi = findState("7");
    ASSERT_TRUE(delhi);
    EXPECT_EQ(delhi->name, "Delhi");
    EXPECT_EQ(findState(" 07 ")->code, "07");
    const auto maharashtra = findState("27");
    ASSERT_TRUE(maharashtra);
    EXPECT_EQ(maharashtra->nameHi, "महाराष्ट्र");
    EXPECT_EQ(maharashtra->shortName, "MH");
    EXPECT_EQ(findState("38")->name, "Ladakh");
    // 25 and 28 are not in the table, and 99 is not a row even though validateGstin accepts it.
    // "007" stays three characters after padding, so it matches nothing.
    for (const char* missing : {"", "  ", "25", "28", "99", "007"})
        EXPECT_FALSE(findState(missing)) << missing;
}

}  // namespace
}  // namespace app::tax
