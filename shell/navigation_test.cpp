/*
 * Tests the navigator's stack rules and guard voting, the key combo texts, the dispatcher's order
 * and dialog blocking, and the checking of stored display preferences. The key tests need a Qt
 * application, which the fixture obtains once for the suite. The navigator and preferences tests
 * run without one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include "shell/display_prefs.h"
#include "shell/keys.h"
#include "shell/navigation.h"
#include "tests/support/qt_app.h"

namespace shell {
namespace {

// params defaults to an empty object, the same as NavEntry's own default, so entries built here
// compare equal by their dump.
NavEntry at(const char* route, nlohmann::json params = nlohmann::json::object()) {
    return {route, std::move(params)};
}

// changes counts listener calls. Only the two pushes that changed the stack count, because go to
// an equal top returns before any request is made.
TEST(Navigator, StackRules) {
    Navigator nav;
    int changes = 0;
    nav.listen([&] { ++changes; });
    nav.go(at("home"));  // equal to the top: nothing
    EXPECT_EQ(nav.depth(), 1u);
    nav.go(at("sale.view", {{"voucherId", 3}}));
    nav.go(at("sale.view", {{"voucherId", 3}}));
    EXPECT_EQ(nav.depth(), 2u);
    nav.go(at("sale.view", {{"voucherId", 4}}));
    EXPECT_EQ(nav.depth(), 3u);
    EXPECT_EQ(changes, 2);

    // Sixty pushes on depth 3 exceed the limit, so the stack is trimmed to kMaxEntries. Backing
    // out then stops at one entry, and back() reports false.
    for (int i = 0; i < 60; ++i) nav.go(at("stock.item", {{"itemId", i}}));
    EXPECT_EQ(nav.depth(), Navigator::kMaxEntries);
    while (nav.back()) {
    }
    EXPECT_EQ(nav.depth(), 1u);
    EXPECT_FALSE(nav.back());

    // A rail jump discards the whole stack: Stock yields home plus stock.list, and Home yields
    // home alone.
    nav.goFromRail(Area::Stock);
    EXPECT_EQ(nav.depth(), 2u);
    EXPECT_EQ(nav.current().route, "stock.list");
    nav.goFromRail(Area::Home);
    EXPECT_EQ(nav.depth(), 1u);
    // replace swaps only the top, so sale.list becomes sale.bill at depth 2.
    nav.go(at("sale.list"));
    nav.replace(at("sale.bill"));
    EXPECT_EQ(nav.depth(), 2u);
    EXPECT_EQ(nav.current().route, "sale.bill");
}

// The guard refuses one route at once and holds every other answer, standing in for a confirmation
// the user has not yet given.
TEST(Navigator, GuardsRefuseAndOnlyTheNewestWaitingNavigationLands) {
    Navigator nav;
    std::vector<Navigator::Answer> waiting;
    auto remove = nav.addGuard([&](const NavEntry& target, Navigator::Answer answer) {
        if (target.route == "secret") return answer(false);
        waiting.push_back(std::move(answer));  // asks the user first
    });
    nav.go(at("secret"));
    EXPECT_EQ(nav.current().route, "home");
    waiting.clear();

    // Both requests wait, but only stock.list's token is pending. It lands, and the older answer,
    // though given last, fails the token check.
    nav.go(at("sale.list"));
    nav.go(at("stock.list"));  // a newer navigation replaces the waiting one
    ASSERT_EQ(waiting.size(), 2u);
    waiting[1](true);
    waiting[0](true);  // the older answer comes late: ignored
    EXPECT_EQ(nav.current().route, "stock.list");
    EXPECT_EQ(nav.depth(), 2u);
    // back returns true as soon as it has asked; the stack moves only once the held answer allows
    // it.
    EXPECT_TRUE(nav.back());  // going back asks too
    ASSERT_EQ(waiting.size(), 3u);
    EXPECT_EQ(nav.current().route, "stock.list");
    waiting[2](true);
    EXPECT_EQ(nav.current().route, "home");
    // With the guard removed nobody is asked, so the formerly refused route lands at once.
    remove();
    nav.go(at("secret"));
    EXPECT_EQ(nav.current().route, "secret");
}

// Key events and widgets need the application object, which is set up once for the whole suite.
class KeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tarlo::test::qtApp();
    }
};

// Each case builds a key press carrying the text Qt would attach. A shifted symbol is named by its
// character alone, as with "%", and Ctrl with a digit keeps the digit. normaliseCombo fixes the
// case of modifiers, shortens Escape, and reads a trailing plus as the key.
TEST_F(KeysTest, ComboTexts) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        const char* combo;
    };
    const Case cases[] = {
        {Qt::Key_F8, Qt::NoModifier, "", "F8"},
        {Qt::Key_K, Qt::ControlModifier, "\x0b", "Ctrl+K"},
        {Qt::Key_G, Qt::AltModifier, "g", "Alt+G"},
        {Qt::Key_Equal, Qt::AltModifier, "=", "Alt+="},
        {Qt::Key_Escape, Qt::NoModifier, "", "Esc"},
        {Qt::Key_Up, Qt::ShiftModifier, "", "Shift+ArrowUp"},
        {Qt::Key_Percent, Qt::ShiftModifier, "%", "%"},
        {Qt::Key_3, Qt::ControlModifier, "3", "Ctrl+3"},
    };
    for (const auto& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
        EXPECT_EQ(comboText(e).toStdString(), c.combo);
    }
    EXPECT_EQ(normaliseCombo("ctrl+k"), "Ctrl+K");
    EXPECT_EQ(normaliseCombo("Escape"), "Esc");
    EXPECT_EQ(normaliseCombo("Ctrl++"), "Ctrl++");
}

// A binding added later for a combo runs first, and one returning false passes the combo on to the
// older binding. With true as dispatch's second argument, F8 is not handled, while the Esc binding
// added with InDialog::Yes still runs.
TEST_F(KeysTest, NewestFirstDeclinesFallThroughAndDialogsBlock) {
    KeyDispatcher keys;
    std::vector<std::string> ran;
    keys.add({"F7"}, [&] { ran.push_back("old F7"); return true; });
    keys.add({"F7"}, [&] { ran.push_back("journal declined"); return false; });  // simple view
    keys.add({"F8"}, [&] { ran.push_back("F8"); return true; });
    keys.add({"Ctrl+A"}, [&] { ran.push_back("save"); return true; });
    keys.add({"Esc"}, [&] { ran.push_back("close dialog"); return true; }, InDialog::Yes);

    EXPECT_TRUE(keys.dispatch("F7", false));
    EXPECT_EQ(ran, (std::vector<std::string>{"journal declined", "old F7"}));
    ran.clear();
    EXPECT_FALSE(keys.dispatch("F8", true));
    EXPECT_TRUE(keys.dispatch("Esc", true));
    EXPECT_EQ(ran, std::vector<std::string>{"close dialog"});
    ran.clear();

    // A text field does not get to treat Ctrl+A as "select all".
    QLineEdit field;
    field.setText("Rice");
    field.show();
    field.setFocus();
    // The save binding runs and the field selects nothing, while a plain letter afterwards is
    // still typed.
    QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(ran, std::vector<std::string>{"save"});
    EXPECT_FALSE(field.hasSelectedText());
    QTest::keyClick(&field, Qt::Key_X);
    EXPECT_EQ(field.text(), "Ricex");  // plain typing still reaches the field

    // With a modal dialog open, F8 does nothing.
    ran.clear();
    QDialog dialog;
    dialog.setModal(true);
    dialog.show();
    // The key goes to the modal dialog itself, and none of the added bindings runs.
    QTest::keyClick(&dialog, Qt::Key_F8);
    EXPECT_TRUE(ran.empty());
}

// Stored preferences are checked field by field. A scale of 2 falls back to 1.0 while a valid mode
// is kept. An unknown mode falls back to simple while a scale of 1.25 is kept. A non-object gives
// all defaults. stepScale leaves 1.5 going up and 0.875 going down unchanged, and steps 1.0 up by
// 0.125.
TEST(DisplayPrefs, StoredValuesAreChecked) {
    EXPECT_EQ(prefsFromJson({{"mode", "detailed"}, {"scale", 2}}), (DisplayPrefs{ViewMode::Detailed, 1.0}));
    EXPECT_EQ(prefsFromJson({{"mode", "fancy"}, {"scale", 1.25}}), (DisplayPrefs{ViewMode::Simple, 1.25}));
    EXPECT_EQ(prefsFromJson("garbage"), DisplayPrefs{});
    EXPECT_EQ(stepScale(1.5, +1), 1.5);
    EXPECT_EQ(stepScale(0.875, -1), 0.875);
    EXPECT_EQ(stepScale(1.0, +1), 1.125);
}

}  // namespace
}  // namespace shell
