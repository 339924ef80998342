#include "shell/app_shell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include "features/home/routes.h"
#include "host/db/db_host.h"
#include "shell/owner_pin_dialog.h"
#include "tests/support/memory_preferences.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace shell {
namespace {

using tarlo::test::MemoryPreferences;

QWidget* focused() { return QApplication::focusWidget(); }

// Starts the program on an empty app folder and goes, by keys alone, from the
// company picker into the practice shop, through its PIN, to Home.
TEST(StartUp, PracticeShopByKeysAlone) {
    tarlo::test::qtApp();

    tarlo::test::TempDir dir;
    host::db::DbHost db(dir.path());
    const app::SystemClock clock;
    const app::text::Texts texts;
    MemoryPreferences preferences;
    app::text::CurrentLanguage language(preferences, texts);
    app::db::CurrentBook current(postToUi);
    app::books::Lifecycle lifecycle(db, current, clock);
    ScreenRegistry registry;
    features::home::registerRoutes(registry);

    {
        AppShell shell({current, clock, language}, lifecycle, registry, preferences);
        shell.resize(1366, 768);
        shell.show();
        QApplication::setActiveWindow(&shell);
        shell.start();
        ASSERT_EQ(shell.currentWidget()->objectName(), "picker");
        ASSERT_NE(focused(), nullptr);
        // No shops yet: the only card is the practice shop.
        EXPECT_EQ(focused()->objectName(), "practiceCard");
        QTest::keyClick(focused(), Qt::Key_Return);
        ASSERT_EQ(shell.currentWidget()->objectName(), "pinScreen");

        QTest::keyClicks(focused(), "9999");
        EXPECT_EQ(shell.currentWidget()->objectName(), "pinScreen");  // wrong PIN stays
        QTest::keyClicks(focused(), app::books::kPracticeOwnerPin);
        ASSERT_EQ(shell.currentWidget()->objectName(), "frame");
        auto* home = shell.findChild<QWidget*>("homeScreen");
        ASSERT_NE(home, nullptr);
        EXPECT_EQ(shell.findChild<QLabel*>("shopName")->text(), "Annapurna Kirana Stores");
        EXPECT_EQ(lifecycle.user()->name, "Owner");

        // The shell's Esc at Home has nowhere to go back to; F8 goes nowhere while
        // the bill screen is not in this program.
        QTest::keyClick(focused() ? focused() : &shell, Qt::Key_F8);
        EXPECT_EQ(shell.navigator().current().route, "home");

        // A staff member asking for an owner's right gets the owner-PIN dialog:
        // the staff PIN is refused, the owner's allows; the owner is never asked.
        OwnerGate gate({current, clock, language});
        std::vector<bool> answers;
        gate.ask(std::string("owner"), "bill.cancel", &shell, [&](bool ok) { answers.push_back(ok); });
        EXPECT_EQ(answers, std::vector<bool>{true});
        gate.ask(std::string("staff"), "bill.cancel", &shell, [&](bool ok) { answers.push_back(ok); });
        auto* dialog = shell.findChild<OwnerPinDialog*>("ownerPinDialog");
        ASSERT_NE(dialog, nullptr);
        auto* pad = dialog->findChild<QWidget*>("pinPad");
        QTest::keyClicks(pad, app::books::kPracticeStaffPin);
        EXPECT_EQ(answers.size(), 1u);
        QTest::keyClicks(pad, app::books::kPracticeOwnerPin);
        EXPECT_EQ(answers, (std::vector<bool>{true, true}));

        // Bigger text is kept in the preference store and mirrored to the app book.
        QTest::keyClick(&shell, Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_EQ(readDisplayPrefs(preferences).scale, 1.125);
    }
    lifecycle.appBook()->run([](app::db::Session&) {}).get();  // the mirror write has landed
    {
        // A new preference store (another Windows profile, say) takes the mirrored choice.
        MemoryPreferences fresh;
        AppShell again({current, clock, language}, lifecycle, registry, fresh);
        again.start();
        EXPECT_EQ(readDisplayPrefs(fresh).scale, 1.125);
    }
    current.set(nullptr);
}

}  // namespace
}  // namespace shell
