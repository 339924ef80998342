/*
 * Drives the whole program through TestProgram and checks what a person would see. The tests cover
 * locking and unlocking, which must keep the route, the way back and the text typed in the screen.
 * They also cover the countdown after too many wrong PINs, and a language switch that must change
 * every program text on view. Further tests cover focus rings on the header controls reached by
 * Tab, the text scale reaching fonts and sizes, and whether any text is clipped in a small window
 * at the biggest text.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "shell/app_shell.h"
#include "shell/pin_pad.h"
#include "shell/text_fit.h"
#include "shell/theme.h"
#include "tests/support/test_program.h"

namespace shell {
namespace {

using tarlo::test::waitFor;

// A screen with something typed in it, to see whether it survives.
void addTypingScreen(ScreenRegistry& registry) {
    // The factory builds a new line edit each time, so a rebuilt screen shows up as the old
    // QPointer turning null.
    registry.addScreen("sale.bill", [](const ScreenContext&, const NavEntry&) -> QWidget* {
        auto* edit = new QLineEdit;
        edit->setObjectName("typed");
        return edit;
    });
}

// The texts a person reads in the window now.
QSet<QString> visibleTexts(QWidget& root) {
    QSet<QString> out;
    // Takes only visible widgets, so texts of hidden pages are left out; a combo box adds its
    // current text.
    for (auto* l : root.findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) out << l->text();
    for (auto* b : root.findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) out << b->text();
    for (auto* c : root.findChildren<QComboBox*>())
        if (c->isVisible()) out << c->currentText();
    return out;
}

TEST(Look, UnlockKeepsTheWayBackAndWhatWasTyped) {
    tarlo::test::TestProgram t;
    addTypingScreen(t.program->registry);
    t.start();
    t.enterPractice(app::books::kPracticeOwnerPin);
    AppShell& shell = t.shell();
    t.go("sale.bill");
    QPointer<QLineEdit> typed = t.find<QLineEdit>("typed");
    ASSERT_TRUE(typed);
    QTest::keyClicks(typed, "Toor");

    QTest::mouseClick(shell.findChild<QPushButton*>("lock"), Qt::LeftButton);
    ASSERT_EQ(t.page(), "pinScreen");
    EXPECT_EQ(shell.findChild<QLabel*>("pinShop")->text().toStdString(), t.program->lifecycle.company()->name);
    t.typePin(app::books::kPracticeOwnerPin);
    ASSERT_EQ(t.page(), "frame");
    EXPECT_EQ(shell.navigator().current().route, "sale.bill");
    EXPECT_TRUE(shell.navigator().canGoBack());
    // Still non-null only if the same line edit survived the lock and unlock.
    ASSERT_TRUE(typed) << "the screen was built again";
    EXPECT_EQ(typed->text(), "Toor");

    // Staff unlocking on the same screen get it built afresh, as theirs.
    QTest::mouseClick(shell.findChild<QPushButton*>("lock"), Qt::LeftButton);
    t.typePin(app::books::kPracticeStaffPin);
    ASSERT_EQ(t.page(), "frame");
    EXPECT_EQ(shell.navigator().current().route, "sale.bill");
    EXPECT_TRUE(shell.navigator().canGoBack());
    // A different person unlocking gets the screen rebuilt, so the owner's line edit must be
    // destroyed.
    EXPECT_TRUE(waitFor([&] { return !typed; }));

    // A signed-in staff member meets a closed Settings with the reason, not silence.
    auto* settings = shell.findChild<QPushButton*>("rail-settings");
    ASSERT_TRUE(settings->isEnabled());
    // The zero-delay timer fires inside the modal loop started by the click and presses Esc on the
    // dialog, so the click returns.
    QTimer::singleShot(0, [] {
        if (auto* ask = QApplication::activeModalWidget()) QTest::keyClick(ask, Qt::Key_Escape);
    });
    QTest::mouseClick(settings, Qt::LeftButton);
    EXPECT_EQ(shell.navigator().current().route, "sale.bill");
    EXPECT_FALSE(settings->isChecked());
}

TEST(Look, WrongPinWaitShowsAtOnceAndCountsDown) {
    tarlo::test::TestProgram t;
    t.start();
    t.enterPractice("0000");
    auto* pad = t.shell().findChild<PinPad*>("pinPad");
    auto* message = pad->findChild<QLabel*>("pinMessage");
    // The miss on entering plus these three makes four, and the message is still the plain retry.
    for (int i = 0; i < 3; ++i) t.typePin("0000");  // the fourth miss; the first was on entering
    EXPECT_EQ(message->text().toStdString(), "That PIN is not right. Try again.");
    // The fifth miss starts the wait.
    t.typePin("0000");
    EXPECT_EQ(message->text().toStdString(), "Too many wrong PINs. Wait 30 seconds and try again.");
    EXPECT_TRUE(pad->waiting());
    // Allows up to 3000 ms for the countdown to reach 29.
    EXPECT_TRUE(waitFor([&] { return message->text().contains("29 seconds"); }, 3000));
}

TEST(Look, LanguageSwitchChangesEveryVisibleTextAtOnce) {
    tarlo::test::TestProgram t;
    t.start();
    t.enterPractice(app::books::kPracticeOwnerPin);
    AppShell& shell = t.shell();
    t.go("settings.home", {{"section", "safety"}});
    ASSERT_TRUE(t.find<QWidget>("safetySection"));
    const QSet<QString> english = visibleTexts(t.program->window);

    auto* box = shell.findChild<QComboBox*>("languageSwitch");
    ASSERT_NE(box, nullptr);
    // Emits the signal directly, as a choice by the user would. languageBox queues the switch,
    // hence the wait that follows.
    box->activated(box->findData(int(app::text::Language::Hi)));
    ASSERT_TRUE(waitFor([&] { return t.program->language.get() == app::text::Language::Hi; }));
    ASSERT_TRUE(t.find<QWidget>("safetySection"));
    EXPECT_EQ(shell.navigator().current(), (NavEntry{"settings.home", {{"section", "safety"}}}));
    EXPECT_TRUE(shell.navigator().canGoBack());

    // What stays is data and names, never a word of the program's.
    const QString shop = QString::fromStdString(t.program->lifecycle.company()->name);
    // Texts shown in both languages. After the shop name and two fixed strings are taken out,
    // anything left was not translated.
    QSet<QString> still = english & visibleTexts(t.program->window);
    still.remove(shop);
    still.remove("Tarlo");
    still.remove(QString::fromUtf8("हिन्दी"));  // the language box names each language in itself
    EXPECT_TRUE(still.isEmpty()) << still.values().join(" | ").toStdString();
    EXPECT_EQ(shell.findChild<QPushButton*>("lock")->text(),
              QString::fromStdString(t.program->texts.text(app::text::Language::Hi, "shell", "lock")));
}

// The share of pixels in the focus ring's colour.
int focusPixels(QWidget* w) {
    // Counts only pixels exactly in the ring's colour, so blended edge pixels are not counted.
    const QImage image = w->grab().toImage();
    const QColor ring = currentColours().focus;
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == ring) ++n;
    return n;
}

TEST(Look, EveryHeaderControlReachedByTabDrawsItsFocusRing) {
    tarlo::test::TestProgram t;
    addTypingScreen(t.program->registry);
    t.start();
    t.enterPractice(app::books::kPracticeOwnerPin);
    AppShell& shell = t.shell();
    t.go("sale.bill");  // so that Back can be pressed
    auto* header = shell.findChild<QWidget*>("header");
    auto* back = shell.findChild<QPushButton*>("back");
    back->setFocus();
    const QStringList wanted{"back", "gotoButton", "viewSwitch", "themeSwitch", "languageSwitch",
                             "smallerText", "biggerText", "lock", "help"};
    QStringList reached;
    // Stops when focus leaves the header, or after 20 steps if Tab keeps cycling within it.
    for (int i = 0; i < 20 && QApplication::focusWidget() && header->isAncestorOf(QApplication::focusWidget()); ++i) {
        QWidget* w = QApplication::focusWidget();
        reached << w->objectName();
        const int withFocus = focusPixels(w);
        EXPECT_GT(withFocus, 0) << w->objectName().toStdString() << " shows no ring";
        QTest::keyClick(w, Qt::Key_Tab);
        // Grabbed again after Tab, when focus has moved on, so any ring left on the widget would
        // be counted.
        EXPECT_EQ(focusPixels(w), 0) << w->objectName().toStdString() << " keeps a ring without focus";
    }
    // Only whether each control was reached is checked, not the order.
    for (const auto& name : wanted) EXPECT_TRUE(reached.contains(name)) << name.toStdString() << " not reached by Tab";
}

TEST(Look, TextScaleReachesEveryWidgetAtOnce) {
    tarlo::test::TestProgram t;
    t.start();
    t.enterPractice(app::books::kPracticeOwnerPin);
    AppShell& shell = t.shell();
    auto* lock = shell.findChild<QPushButton*>("lock");
    auto* title = shell.findChild<QLabel*>("shopName");
    ASSERT_NE(title, nullptr);
    const int bodyAt1 = QFontInfo(lock->font()).pixelSize();
    const int titleAt1 = QFontInfo(title->font()).pixelSize();
    const int heightAt1 = lock->sizeHint().height();
    EXPECT_EQ(bodyAt1, 14);
    // Four Ctrl+= presses on the lock button bring the scale to 1.5, so 14 px body text becomes 14
    // × 1.5 = 21.
    for (int i = 0; i < 4; ++i) QTest::keyClick(lock, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(currentScale(), 1.5);
    EXPECT_EQ(QFontInfo(lock->font()).pixelSize(), 21);
    // The title grows by the same factor, rounded to whole pixels.
    EXPECT_EQ(QFontInfo(title->font()).pixelSize(), int(std::lround(titleAt1 * 1.5)));
    // The button's height is checked loosely, at 1.4 times, not the exact factor.
    EXPECT_GE(lock->sizeHint().height(), heightAt1 * 1.4);
}

// The smallest window the program allows, the biggest text, the longest
// words: every text of the frame and its screens shows whole.
TEST(Look, NothingIsCutOnASmallScreenAtTheBiggestText) {
    tarlo::test::TestProgram t;
    // Set before start, so the frame is first laid out at this size.
    t.program->window.resize(1024, 640);
    t.start();
    t.enterPractice(app::books::kPracticeOwnerPin);
    AppShell& shell = t.shell();
    auto* bigger = shell.findChild<QPushButton*>("biggerText");
    // Five clicks still read 1.5.
    for (int i = 0; i < 5; ++i) bigger->click();
    ASSERT_DOUBLE_EQ(currentScale(), 1.5);
    for (const auto language : {app::text::Language::Hi, app::text::Language::Ta}) {
        t.program->language.set(language);
        for (const auto& [route, params] : std::vector<std::pair<std::string, nlohmann::json>>{
                 {"home", nlohmann::json::object()},
                 {"settings.home", {{"section", "safety"}}},
                 {"safety.activity", nlohmann::json::object()}}) {
            t.go(route, params);
            QTest::qWait(50);  // layouts settle on the next turn
            QStringList cut;
            // Every text that clippedTexts reports is collected and described, so that one failure
            // lists them all.
            for (const auto& c : clippedTexts(&t.program->window)) cut << describe(c);
            EXPECT_TRUE(cut.isEmpty()) << route << ": " << cut.join("\n").toStdString();
        }
    }
}

}  // namespace
}  // namespace shell
