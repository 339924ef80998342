#include "app/text/time_text.h"

#include <gtest/gtest.h>

#include <chrono>

namespace app::text {
namespace {

using namespace std::chrono;

// The footer once read "17:05" while the screens read "5:05 pm": every shown
// time is 12-hour, in the shop's zone (the tests pin Asia/Kolkata, UTC+5:30).
TEST(TimeText, TwelveHourLocalTimes) {
    const auto day = sys_days{year{2026} / 12 / 14};
    struct Case {
        Clock::TimePoint at;
        Language language;
        std::string when;
        std::string time;
    };
    const Case cases[] = {
        {day + 11h + 35min, Language::En, "14 Dec, 5:05 pm", "5:05 pm"},
        {day - 5h - 25min, Language::En, "14 Dec, 12:05 am", "12:05 am"},  // just after local midnight
        {day + 6h + 30min, Language::Hinglish, "14 Dec, 12:00 pm", "12:00 pm"},
        {day + 3h + 30min, Language::Hi, "14 दिसंबर, 9:00 am", "9:00 am"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(whenText(c.language, c.at), c.when);
        EXPECT_EQ(timeText(c.language, c.at), c.time);
    }
    EXPECT_EQ(whenText(Language::En, std::string("2026-12-14T11:35:00.000Z")), "14 Dec, 5:05 pm");
    EXPECT_EQ(whenText(Language::En, std::string("not a time")), "not a time");
    EXPECT_EQ(clockText(Language::En, 20 * 60), "8:00 pm");
    EXPECT_EQ(clockText(Language::En, 7 * 60 + 5), "7:05 am");
}

}  // namespace
}  // namespace app::text
