#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "shell/app_shell.h"
#include "tests/support/test_program.h"

namespace features::home {
namespace {

// Home's big actions are the four of the counter, in their order, each with
// its key; one whose screen this program lacks is not offered at all.
TEST(HomeScreen, BigActionsInOrderWithKeysAndNoDeadButtons) {
    tarlo::test::TestProgram t;
    const auto stub = [](const shell::ScreenContext&, const shell::NavEntry&) -> QWidget* { return new QLabel; };
    t.program->registry.addScreen("sale.bill", stub);
    t.program->registry.addScreen("money.inout", stub);
    t.start();
    t.enterPractice(app::books::kPracticeOwnerPin);
    auto* home = t.find<QWidget>("homeScreen");
    ASSERT_NE(home, nullptr);

    QStringList shown;
    for (auto* b : home->findChildren<QPushButton*>()) shown << b->text();
    EXPECT_EQ(shown, (QStringList{"New bill  F8", "Money in  F6", "Goods came  F9", "Money out  F5"}));
    EXPECT_NE(home->findChild<QPushButton*>("homePurchase"), nullptr);
    EXPECT_EQ(home->findChild<QPushButton*>("homeNewBill")->property("kind").toString(), "primary");

    home->findChild<QPushButton*>("homeMoneyOut")->click();
    EXPECT_EQ(t.shell().navigator().current().route, "money.inout");
    EXPECT_EQ(t.shell().navigator().current().params, (nlohmann::json{{"tab", "out"}}));
}

}  // namespace
}  // namespace features::home
