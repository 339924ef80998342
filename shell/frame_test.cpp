#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "shell/app_shell.h"
#include "shell/goto_palette.h"
#include "shell/help_panel.h"
#include "tests/support/test_program.h"

namespace shell {
namespace {

using tarlo::test::waitFor;

QWidget* focused() { return QApplication::focusWidget(); }

class ThrowsWhenShown : public QWidget {
protected:
    void showEvent(QShowEvent*) override { throw std::runtime_error("no such table: stock_view"); }
};
void press(QWidget& shell, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(focused() ? focused() : &shell, key, mods);
}

// The frame around the screens, driven by keys in the practice shop: the
// header's Go-to, help and view switch, the held bills in the footer, and a
// screen that fails while being built.
TEST(Frame, HeaderFooterAndAFailingScreen) {
    tarlo::test::TestProgram t;
    ScreenRegistry& registry = t.program->registry;
    const auto& texts = t.program->texts;
    auto& preferences = t.preferences;
    registry.addScreen("sale.list", [](const ScreenContext&, const NavEntry&) -> QWidget* {
        throw std::runtime_error("disk I/O error while reading the bills");
    });
    registry.addScreen("sale.bill", [](const ScreenContext&, const NavEntry& e) -> QWidget* {
        auto* l = new QLabel(QString::fromStdString(e.params.dump()));
        l->setObjectName("billScreen");
        return l;
    });
    registry.addScreen("stock.list", [](const ScreenContext&, const NavEntry&) -> QWidget* {
        return new ThrowsWhenShown;
    });
    registry.addScreen("detailed.trial", [](const ScreenContext&, const NavEntry&) -> QWidget* {
        return new QLabel("trial");
    });

    {
        t.start();
        t.enterPractice(app::books::kPracticeOwnerPin);
        AppShell& shell = t.shell();
        ASSERT_EQ(t.page(), "frame");
        Navigator& nav = shell.navigator();

        // Areas whose first screen is not in this program cannot be chosen.
        EXPECT_TRUE(shell.findChild<QPushButton*>("rail-home")->isEnabled());
        EXPECT_TRUE(shell.findChild<QPushButton*>("rail-sale")->isEnabled());
        EXPECT_TRUE(shell.findChild<QPushButton*>("rail-purchase")->isEnabled());
        EXPECT_TRUE(shell.findChild<QPushButton*>("rail-money")->isEnabled());

        // A screen that throws is replaced by the user's words; the frame still works.
        QTest::mouseClick(shell.findChild<QPushButton*>("rail-sale"), Qt::LeftButton);
        EXPECT_EQ(nav.current().route, "sale.list");
        auto* content = shell.findChild<QStackedWidget*>("content");
        auto* failed = qobject_cast<QLabel*>(content->currentWidget());
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->text(), QString::fromStdString(texts.text(app::text::Language::En, "errors", "generic")));
        press(shell, Qt::Key_Escape);
        EXPECT_EQ(nav.current().route, "home");
        // And one that fails while being shown.
        QTest::mouseClick(shell.findChild<QPushButton*>("rail-stock"), Qt::LeftButton);
        EXPECT_EQ(nav.current().route, "stock.list");
        ASSERT_TRUE(waitFor([&] { return qobject_cast<QLabel*>(content->currentWidget()) != nullptr; }));
        failed = qobject_cast<QLabel*>(content->currentWidget());
        EXPECT_EQ(failed->text(), QString::fromStdString(texts.text(app::text::Language::En, "errors", "generic")));
        press(shell, Qt::Key_Escape);
        EXPECT_EQ(nav.current().route, "home");

        // Ctrl+K opens Go-to; Esc closes it without going back.
        press(shell, Qt::Key_K, Qt::ControlModifier);
        QPointer<GotoPalette> palette = shell.findChild<GotoPalette*>("gotoPalette");
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(palette->isVisible());
        ASSERT_TRUE(waitFor([&] { return palette->loaded(); }));
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
        EXPECT_TRUE(!palette || !palette->isVisible());
        EXPECT_EQ(nav.current().route, "home");

        // F1 shows the guide of the screen on display.
        press(shell, Qt::Key_F1);
        QPointer<HelpPanel> help = shell.findChild<HelpPanel*>("helpPanel");
        ASSERT_NE(help, nullptr);
        auto* step = help->findChild<QLabel*>("helpStep-1");
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->text(), "1. Home shows your shop and today's date.");
        QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
        EXPECT_TRUE(!help || !help->isVisible());

        // The owner may use the Detailed view; leaving it closes a Detailed-only screen.
        auto* view = shell.findChild<QComboBox*>("viewSwitch");
        ASSERT_TRUE(view->isVisibleTo(&shell));
        EXPECT_EQ(view->currentIndex(), 0);
        nav.go({"detailed.trial", nlohmann::json::object()});
        EXPECT_EQ(nav.current().route, "home");  // refused in the simple view
        view->activated(1);
        EXPECT_EQ(readDisplayPrefs(preferences).mode, ViewMode::Detailed);
        nav.go({"detailed.trial", nlohmann::json::object()});
        EXPECT_EQ(nav.current().route, "detailed.trial");
        view->activated(0);
        EXPECT_EQ(readDisplayPrefs(preferences).mode, ViewMode::Simple);
        EXPECT_EQ(nav.current().route, "home");

        auto* theme = shell.findChild<QComboBox*>("themeSwitch");
        theme->activated(theme->findData(int(Theme::Dark)));
        EXPECT_EQ(readTheme(preferences), Theme::Dark);

        // Held bills: Ctrl+1 opens the first on its draft; with none there it does nothing.
        press(shell, Qt::Key_2, Qt::ControlModifier);
        EXPECT_EQ(nav.current().route, "home");
        t.program->current.get()
            ->execute(R"(
                INSERT INTO held_bills (draft_key, party_name, total, route, created_at)
                VALUES ('sale:x1', 'Meena', 5000, '{"route":"sale.bill","params":{"draftKey":"sale:x1"}}',
                        '2026-12-14T05:00:00.000Z'))")
            .get();
        ASSERT_TRUE(waitFor([&] { return shell.findChild<QPushButton*>("heldBill-1") != nullptr; }));
        press(shell, Qt::Key_1, Qt::ControlModifier);
        EXPECT_EQ(nav.current(), (NavEntry{"sale.bill", {{"draftKey", "sale:x1"}}}));
        EXPECT_TRUE(shell.findChild<QPushButton*>("heldBill-1")->isChecked());
        auto* bill = shell.findChild<QLabel*>("billScreen");
        ASSERT_NE(bill, nullptr);
        EXPECT_EQ(bill->text(), R"({"draftKey":"sale:x1"})");

        // Locking ends the notice: nobody undoes it from behind the lock or after signing in.
        auto* toast = shell.findChild<UndoToast*>("undoToast");
        int undone = 0;
        toast->showNoticeAsync("Bill #1 made", {}, [&](UndoToast::Done done) {
            ++undone;
            done(nullptr);
        });
        QTest::mouseClick(shell.findChild<QPushButton*>("lock"), Qt::LeftButton);
        ASSERT_EQ(shell.currentWidget()->objectName(), "pinScreen");
        press(shell, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(undone, 0);
        t.typePin(app::books::kPracticeOwnerPin);
        ASSERT_EQ(t.page(), "frame");
        press(shell, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(undone, 0);
        EXPECT_FALSE(toast->isOpen());
    }
}

}  // namespace
}  // namespace shell
