#include "app/sale/scanner.h"

#include <gtest/gtest.h>

namespace app::sale {
namespace {

// Feeds `code` one character every `gapMs`, from `startMs`; gives the time of the last.
std::int64_t type(ScanDetector& d, std::string_view code, std::int64_t startMs,
                  std::int64_t gapMs) {
    std::int64_t at = startMs;
    for (std::size_t i = 0; i < code.size(); ++i) {
        if (i > 0) at += gapMs;
        d.character(code.substr(i, 1), at);
    }
    return at;
}

TEST(ScanDetector, QuickKeysEndingInEnterAreAScan) {
    ScanDetector d;
    const auto last = type(d, "89012345678", 1000, 8);
    EXPECT_EQ(d.enter(last + 10), "89012345678");
    EXPECT_EQ(d.enter(last + 20), std::nullopt) << "the buffer empties after a scan";
}

TEST(ScanDetector, TheSameKeysTypedByHandAreNot) {
    ScanDetector d;
    const auto last = type(d, "89012345678", 1000, 120);
    EXPECT_EQ(d.enter(last + 10), std::nullopt);
}

TEST(ScanDetector, ASlowKeyStartsTheBufferAgain) {
    ScanDetector d;
    // "sug" typed by hand, a pause, then a scanner's burst: only the burst counts.
    auto last = type(d, "sug", 0, 200);
    last = type(d, "4006381333931", last + 300, 5);
    EXPECT_EQ(d.enter(last + 5), "4006381333931");

    // Fast keys, then a slow Enter: typed by hand after all.
    last = type(d, "12345", 10'000, 5);
    EXPECT_EQ(d.enter(last + 51), std::nullopt);

    // Too short to be a code, however fast.
    last = type(d, "123", 20'000, 5);
    EXPECT_EQ(d.enter(last + 5), std::nullopt);

    // Exactly 50 ms apart still counts as the scanner's pace.
    last = type(d, "ABCD", 30'000, 50);
    EXPECT_EQ(d.enter(last + 50), "ABCD");
}

}  // namespace
}  // namespace app::sale
