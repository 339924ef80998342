#include "host/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>

#include "tests/support/qt_app.h"

namespace host {
namespace {

// Closing waits for the closing work; work with nothing to do must not leave
// the window (and with it quitting) hanging.
TEST(MainWindow, ClosesOnceTheClosingWorkIsDone) {
    tarlo::test::qtApp();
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
