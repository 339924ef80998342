#include "app/core/clock.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
    EXPECT_EQ(parseIsoUtc("2026-03-31T20:15:00Z"), t - 7ms);
    EXPECT_THROW(parseIsoUtc("2026-03-31 20:15:00"), std::invalid_argument);
    EXPECT_THROW(parseIsoUtc("2026-02-30T00:00:00Z"), std::invalid_argument);
}

TEST(Json, EncodeAndDecodeWithFallback) {
    EXPECT_EQ(encodeJson(std::nullopt), "null");
    EXPECT_EQ(encodeJson(nlohmann::json{{"a", 1}}), R"({"a":1})");
    EXPECT_EQ(decodeJson(std::string("[1,2]"), nullptr), nlohmann::json::array({1, 2}));
    EXPECT_EQ(decodeJson(std::string("{oops"), "x"), "x");
    EXPECT_EQ(decodeJson(std::nullopt, 5), 5);
}

}  // namespace
}  // namespace app
