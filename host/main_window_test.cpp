#include "host/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>

namespace host {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static auto* a = new QApplication(argc, argv);  // lives for the whole run on purpose
    return *a;
}

// Closing waits for the closing work; work with nothing to do must not leave
// the window (and with it quitting) hanging.
TEST(MainWindow, ClosesOnceTheClosingWorkIsDone) {
    app();
    MainWindow atOnce;
    atOnce.setBeforeClose([](std::function<void()> proceed) { proceed(); });
    atOnce.show();
    EXPECT_TRUE(atOnce.close());
    EXPECT_FALSE(atOnce.isVisible());

    MainWindow later;
    std::function<void()> pending;
    int asked = 0;
    later.setBeforeClose([&](std::function<void()> proceed) {
        ++asked;
        pending = std::move(proceed);
    });
    later.show();
    EXPECT_FALSE(later.close());
    EXPECT_FALSE(later.close());  // a second request while waiting starts nothing new
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(later.isVisible());
    pending();
    EXPECT_FALSE(later.isVisible());
}

}  // namespace
}  // namespace host
