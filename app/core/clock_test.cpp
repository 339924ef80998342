/*
 * Tests the clock helpers: UTC timestamps with a pinned clock, the local date across midnight,
 * strict book-date checks against a table of accepted and refused texts, and the JSON helpers'
 * fallbacks.
 */
#include "app/core/clock.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/errors.h"
#include "app/core/json.h"

namespace app {
namespace {

using namespace std::chrono;

TEST(Clock, TimestampsAreUtcWithMillisecondsAndDatesAreLocal) {
    // 2026-03-31 20:15:00.007 UTC is already 1 April in India (TZ is pinned to Asia/Kolkata).
    const auto t = sys_days{2026y / March / 31} + 20h + 15min + 7ms;
    FixedClock clock(t);
    EXPECT_EQ(nowIso(clock), "2026-03-31T20:15:00.007Z");
    EXPECT_EQ(today(clock), "2026-04-01");
    EXPECT_EQ(parseIsoUtc("2026-03-31T20:15:00.007Z"), t);
    // Without a fraction the milliseconds stay 0, so the parsed time is 7 ms earlier.
    EXPECT_EQ(parseIsoUtc("2026-03-31T20:15:00Z"), t - 7ms);
    EXPECT_THROW(parseIsoUtc("2026-03-31 20:15:00"), std::invalid_argument);
    // Well formed but not a real day, so the ok() check refuses it.
    EXPECT_THROW(parseIsoUtc("2026-02-30T00:00:00Z"), std::invalid_argument);
}

// Impossible dates used to be saved ("2025-02-30", "+025-04-01", "9999-12-31")
// and to fail later as "Something went wrong".
TEST(BookDate, OnlyCalendarDaysWithinTheBooksYears) {
    struct Case {
        const char* text;
        const char* refusal;  // an `errors` key, or empty when the date is taken
    };
    const Case cases[] = {
        {"2026-12-14", ""},
        {"2024-02-29", ""},
        {"2000-02-29", ""},
        {"1900-04-01", ""},
        {"2100-03-31", ""},
        {"2025-02-30", "dateNotReal"},
        {"2025-04-31", "dateNotReal"},
        {"2023-02-29", "dateNotReal"},
        {"1900-02-29", "dateNotReal"},
        {"2025-13-01", "dateNotReal"},
        {"2025-00-10", "dateNotReal"},
        {"2025-04-00", "dateNotReal"},
        {"+025-04-01", "dateNotReal"},
        {"-025-04-01", "dateNotReal"},
        {" 2025-04-1", "dateNotReal"},
        {"2025-4-011", "dateNotReal"},
        {"2025-04-+1", "dateNotReal"},
        {"2025/04/01", "dateNotReal"},
        {"2025-04-01T10:00", "dateNotReal"},
        {"", "dateNotReal"},
        {"1900-03-31", "dateOutOfRange"},
        {"2100-04-01", "dateOutOfRange"},
        {"9999-12-31", "dateOutOfRange"},
        {"0000-01-01", "dateOutOfRange"},
    };
    // Only AppError is caught; any other exception escapes and fails the test.
    for (const auto& c : cases) {
        std::string refusal;
        try {
            checkBookDate(c.text);
        } catch (const AppError& e) {
            refusal = e.key();
        }
        EXPECT_EQ(refusal, c.refusal) << c.text;
        // Out-of-range dates are still calendar dates: "9999-12-31" passes isCalendarDate and is
        // refused only by the range check.
        EXPECT_EQ(isCalendarDate(c.text), std::string(c.refusal) != "dateNotReal") << c.text;
    }
}

TEST(Json, EncodeAndDecodeWithFallback) {
    EXPECT_EQ(encodeJson(std::nullopt), "null");
    EXPECT_EQ(encodeJson(nlohmann::json{{"a", 1}}), R"({"a":1})");
    EXPECT_EQ(decodeJson(std::string("[1,2]"), nullptr), nlohmann::json::array({1, 2}));
    // Text that is not valid JSON yields the fallback instead of throwing.
    EXPECT_EQ(decodeJson(std::string("{oops"), "x"), "x");
    // A missing value also yields the fallback.
    EXPECT_EQ(decodeJson(std::nullopt, 5), 5);
}

}  // namespace
}  // namespace app
