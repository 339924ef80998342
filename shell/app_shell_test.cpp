#include "shell/app_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "shell/owner_pin_dialog.h"
#include "tests/support/test_program.h"

namespace shell {
namespace {

QWidget* focused() { return QApplication::focusWidget(); }

// Starts the program on an empty app folder and goes, by keys alone, from the
// company picker into the practice shop, through its PIN, to Home.
TEST(StartUp, PracticeShopByKeysAlone) {
    tarlo::test::TestProgram t;
    t.start();
    AppShell& shell = t.shell();
    auto& lifecycle = t.program->lifecycle;
    ASSERT_EQ(t.page(), "picker");
    ASSERT_NE(focused(), nullptr);
    // No shops yet: the only card is the practice shop.
    EXPECT_EQ(focused()->objectName(), "practiceCard");
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(t.waitForPage("pinScreen", 30000));  // the sample shop is built first; slow under sanitizers

    t.typePin("9999");
    EXPECT_EQ(t.page(), "pinScreen");  // wrong PIN stays
    t.typePin(app::books::kPracticeOwnerPin);
    ASSERT_EQ(t.page(), "frame");
    auto* home = shell.findChild<QWidget*>("homeScreen");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(shell.findChild<QLabel*>("shopName")->text(), "Annapurna Kirana Stores");
    EXPECT_EQ(lifecycle.user()->name, "Owner");

    // F8 opens a new bill from anywhere; the way back leads Home.
    QTest::keyClick(focused() ? focused() : &shell, Qt::Key_F8);
    EXPECT_EQ(shell.navigator().current().route, "sale.bill");
    shell.navigator().back();
    EXPECT_EQ(shell.navigator().current().route, "home");

    // A staff member asking for an owner's right gets the owner-PIN dialog:
    // the staff PIN is refused, the owner's allows; the owner is never asked.
    OwnerGate gate(shell.uiContext());
    std::vector<bool> answers;
    std::optional<std::string> typed;
    const auto answer = [&](bool ok, std::optional<std::string> pin) {
        answers.push_back(ok);
        typed = pin;
    };
    app::users::User owner;
    owner.role = app::users::Role::Owner;
    app::users::User staff;
    staff.role = app::users::Role::Staff;
    gate.ask(owner, "bill.cancel", &shell, answer);
    EXPECT_EQ(answers, std::vector<bool>{true});
    gate.ask(staff, "bill.cancel", &shell, answer);
    auto* dialog = shell.findChild<OwnerPinDialog*>("ownerPinDialog");
    ASSERT_NE(dialog, nullptr);
    auto* pad = dialog->findChild<QWidget*>("pinPad");
    QTest::keyClicks(pad, app::books::kPracticeStaffPin);
    tarlo::test::waitFor([&] { return pad->isEnabled(); });
    EXPECT_EQ(answers.size(), 1u);
    QTest::keyClicks(pad, app::books::kPracticeOwnerPin);
    tarlo::test::waitFor([&] { return answers.size() == 2; });
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
    EXPECT_EQ(typed, std::string(app::books::kPracticeOwnerPin));  // for the action to check again

    // Bigger text is kept in the preference store and mirrored to the app book.
    QTest::keyClick(&shell, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(readDisplayPrefs(t.preferences).scale, 1.125);
    lifecycle.appBook()->run([](app::db::Session&) {}).get();  // the mirror write has landed

    // A new preference store (another Windows profile, say) takes the mirrored choice.
    tarlo::test::MemoryPreferences fresh;
    AppShell again(shell.uiContext(), lifecycle, t.program->registry, fresh);
    again.start();
    tarlo::test::waitFor([&] { return readDisplayPrefs(fresh).scale == 1.125; });
    EXPECT_EQ(readDisplayPrefs(fresh).scale, 1.125);
}

}  // namespace
}  // namespace shell
