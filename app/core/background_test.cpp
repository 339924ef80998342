/*
 * Tests Background. finish() must stop a long task that polls its token, join it and then refuse
 * new work. wait() must let tasks end unasked, outlast a task that throws and leave the object
 * open for more.
 */
#include "app/core/background.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace app {
namespace {

TEST(Background, FinishStopsLongWorkAndJoinsIt) {
    Background background;
    std::atomic<bool> stoppedCleanly = false;
    std::promise<void> started;
    ASSERT_TRUE(background.run([&](std::stop_token stop) {
        started.set_value();
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stoppedCleanly = true;
    }));
    started.get_future().wait();
    EXPECT_EQ(background.running(), 1u);
    background.finish();
    EXPECT_TRUE(stoppedCleanly);
    EXPECT_EQ(background.running(), 0u);
    // Nothing starts once the owner has finished: it would outlive what it uses.
    EXPECT_FALSE(background.run([](std::stop_token) {}));
}

TEST(Background, WaitLetsWorkEndOnItsOwnAndAThrowDoesNotEscape) {
    Background background;
    std::atomic<int> done = 0;
    for (int i = 0; i < 3; ++i)
        background.run([&](std::stop_token stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Counts only when no stop was asked, so done reaching 3 proves that wait() never
            // requested a stop.
            if (!stop.stop_requested()) ++done;
        });
    background.run([](std::stop_token) { throw std::runtime_error("lost"); });
    background.wait();
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(background.run([](std::stop_token) {}));
}

}  // namespace
}  // namespace app
