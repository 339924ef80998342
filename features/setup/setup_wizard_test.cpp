/*
 * Drives the setup wizard through real key presses and clicks, checking where focus lands, which
 * texts show and what ends up in the book. A shared `Program` starts the test application; the
 * small helpers find the focused widget, read visible labels, type non-ASCII text and check scroll
 * positions. The first test walks a new shop end to end in Hindi and then edits it; the others
 * build a bare `SetupWizard` with preset answers and hooks to check field problems, the language's
 * state preset, a failed save and screenshots. Several checks wait with `waitFor` because some
 * steps move on only after a delay.
 */
#include "features/setup/setup_wizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <cstdlib>

#include "app/company/settings.h"
#include "app/company/shop_profiles.h"
#include "features/setup/routes.h"
#include "shell/app_shell.h"
#include "tests/support/test_program.h"

namespace features::setup {
namespace {

using tarlo::test::waitFor;

using app::text::Language;

// The tests follow keyboard flow by asserting on the `objectName` of whatever widget holds focus.
QWidget* focused() {
    return QApplication::focusWidget();
}

// Several pages can hold labels with the same name, such as `stepTitle`, so only a visible one
// counts. An empty result means no such label is shown, which is how the tests check that
// `stepProblem` stays blank.
QString labelText(QWidget* root, const char* name) {
    for (auto* l : root->findChildren<QLabel*>(name))
        if (l->isVisible()) return l->text();
    return QString();
}

// Key presses that carry letters outside ASCII, as an Indian keyboard layout sends them.
void typeText(QWidget* widget, const QString& text) {
    // Each press and release carries key code 0 and only the character as text, so the line edit
    // inserts whatever the event text holds.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The chosen state can be seen: inside the list's own window and inside the
// page's scrolled window.
bool chosenStateInView(QWidget* wizard) {
    // Both checks are needed: the item can lie inside the list's viewport while the list itself is
    // scrolled out of the page.
    auto* list = wizard->findChild<QListWidget*>("stateList");
    if (!list->currentItem()) return false;
    const QRect item = list->visualItemRect(list->currentItem());
    if (!list->viewport()->rect().contains(item)) return false;
    // This relies on the stacked widget sitting two levels below the page's `QScrollArea`; a
    // different nesting makes the cast return null.
    auto* page = qobject_cast<QScrollArea*>(wizard->findChild<QStackedWidget*>()->parentWidget()->parentWidget());
    // The item's corner is mapped from list coordinates to page-viewport coordinates so the two
    // rectangles can be compared.
    const QRect onPage(list->viewport()->mapTo(page->viewport(), item.topLeft()), item.size());
    return page->viewport()->rect().contains(onPage);
}

// The shell can hold more than one wizard, so the visible one is taken; null when none is shown
// yet.
SetupWizard* shownWizard(QWidget* root) {
    for (auto* w : root->findChildren<SetupWizard*>())
        if (w->isVisible()) return w;
    return nullptr;
}

void eraseAll() {
    // An `ASSERT` inside a void helper returns only from the helper, so the calling test carries
    // on after a failure here.
    auto* edit = qobject_cast<QLineEdit*>(focused());
    ASSERT_NE(edit, nullptr);
    while (!edit->text().isEmpty()) QTest::keyClick(edit, Qt::Key_Backspace);
}

// Holds references into the running test program so the tests can read texts, switch language and
// query the open book and the app book.
struct Program : tarlo::test::TestProgram {
    Program()
        : texts(program->texts), language(program->language), current(program->current),
          lifecycle(program->lifecycle), ui(program->shell->uiContext()) {}
    QString text(std::string_view key) const {
        // Looks a key up in the "settings" section in the current language, so expectations follow
        // whatever language the test has chosen.
        return QString::fromStdString(language.text("settings", key));
    }

    const app::text::Texts& texts;
    app::text::CurrentLanguage& language;
    app::db::CurrentBook& current;
    app::books::Lifecycle& lifecycle;
    shell::UiContext ui;
};

// A new app folder: the picker, "Set up my shop", every step in Hindi by keys
// alone, the PIN screen and Home; then the book holds what the kirana type brings.
TEST(SetupWizardScreen, NewKiranaShopInHindiByKeysAlone) {
    Program p;
    p.start();
    shell::AppShell& shell = p.shell();
    ASSERT_EQ(shell.currentWidget()->objectName(), "picker");
    ASSERT_EQ(focused()->objectName(), "practiceCard");
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused()->objectName(), "setupCard");
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_EQ(shell.currentWidget()->objectName(), "setupWizard");
    auto* wizard = static_cast<SetupWizard*>(shell.currentWidget());

    // Language: English is lit; the next card is Hindi, and Enter picks it and moves on.
    ASSERT_EQ(wizard->step(), Step::Language);
    // English is the lit card at first, so one Tab reaches Hindi.
    ASSERT_EQ(focused()->objectName(), "lang-en");
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused()->objectName(), "lang-hi");
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(p.language.get(), Language::Hi);
    ASSERT_EQ(wizard->step(), Step::Shop);
    EXPECT_EQ(labelText(wizard, "stepTitle"), p.text("shopTitle"));
    // Checks that the Hindi text differs from the English one; otherwise the title check above
    // would pass even if no translation happened.
    EXPECT_NE(p.text("shopTitle"),
              QString::fromStdString(p.texts.text(Language::En, "settings", "shopTitle")));

    // An empty shop name stops the step with its message.
    ASSERT_EQ(focused()->objectName(), "shopName");
    // Enter with an empty shop name keeps the step and shows the problem under the field.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(wizard->step(), Step::Shop);
    EXPECT_EQ(labelText(wizard, "shopNameProblem"), p.text("shopNameMissing"));
    QTest::keyClicks(focused(), "Sharma Kirana");
    QTest::keyClick(focused(), Qt::Key_Tab);
    // The second field takes the name in Devanagari; it is saved as `name_local`.
    typeText(focused(), QString::fromUtf8("शर्मा किराना"));
    QTest::keyClick(focused(), Qt::Key_Return);

    ASSERT_EQ(wizard->step(), Step::Owner);
    QTest::keyClicks(focused(), "Sunil");
    QTest::keyClick(focused(), Qt::Key_Tab);
    // Input filtering: the "x" is dropped, giving "98765-4321".
    QTest::keyClicks(focused(), "98x765-4321");  // only digits, spaces, + and - stay
    EXPECT_EQ(wizard->answers().phone, "98765-4321");
    QTest::keyClick(focused(), Qt::Key_Return);

    // PIN: a different second PIN is refused and asked again; Enter never moves on here.
    ASSERT_EQ(wizard->step(), Step::Pin);
    // After four digits the pad asks again, so the title turns to "pinAgainTitle".
    QTest::keyClicks(focused(), "1234");
    EXPECT_EQ(labelText(wizard, "stepTitle"), p.text("pinAgainTitle"));
    QTest::keyClicks(focused(), "9999");
    EXPECT_EQ(labelText(wizard, "pinMessage"), p.text("pinMismatch"));
    // Enter is ignored on the PIN step; only a matching second PIN moves on.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(wizard->step(), Step::Pin);
    QTest::keyClicks(focused(), "1234");
    EXPECT_EQ(labelText(wizard, "stepTitle"), p.text("pinSet"));
    // The move to the GSTIN step comes only after a delay, so it is awaited.
    ASSERT_TRUE(waitFor([&] { return wizard->step() == Step::Gst; }));

    // GSTIN: a valid one sets the state; one wrong letter shows the field's
    // error and Next stays; put right, Enter moves on.
    ASSERT_EQ(focused()->objectName(), "gstin");
    // Typed in lower case and stored in upper case; the first two digits, "27", become the state
    // code.
    QTest::keyClicks(focused(), "27aapfa1234c1zv");
    EXPECT_EQ(wizard->answers().gstin, "27AAPFA1234C1ZV");
    EXPECT_EQ(wizard->answers().stateCode, "27");
    // Typed as the page first shows: the list still had its old size.
    EXPECT_TRUE(waitFor([&] { return chosenStateInView(wizard); }));
    EXPECT_TRUE(labelText(wizard, "gstinStatus").endsWith(p.text("gstinOk")));
    // Replacing the last character with "x" gives a GSTIN that fails its checksum, so the status
    // line shows the checksum error.
    QTest::keyClick(focused(), Qt::Key_Backspace);
    QTest::keyClicks(focused(), "x");
    const QString checksumText = QString::fromStdString(p.language.text("errors", "gstinChecksum"));
    EXPECT_EQ(labelText(wizard, "gstinStatus"), checksumText);
    // With the GSTIN wrong, Enter keeps the step.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(wizard->step(), Step::Gst);
    // Putting the "V" back makes the GSTIN valid again, and Enter moves on.
    QTest::keyClick(focused(), Qt::Key_Backspace);
    QTest::keyClicks(focused(), "V");
    QTest::keyClick(focused(), Qt::Key_Return);

    // Type: found by its Hindi name and by Latin letters; Enter takes the best
    // match, and Enter in the empty box moves on.
    ASSERT_EQ(wizard->step(), Step::Type);
    ASSERT_EQ(focused()->objectName(), "typeSearch");
    auto* list = wizard->findChild<QListWidget*>("typeList");
    // Searching by the Hindi name finds kirana first.
    typeText(focused(), QString::fromUtf8("किराना"));
    ASSERT_GT(list->count(), 0);
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), "kirana");
    eraseAll();
    // With the box empty and no type chosen, Enter shows the missing-type problem instead of
    // moving on.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(labelText(wizard, "typeProblem"), p.text("typeMissing"));
    QTest::keyClicks(focused(), "kirana");
    ASSERT_GT(list->count(), 0);
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), "kirana");
    // The first Enter picks the top match; the next Enter, below, moves to the summary.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(wizard->answers().mainType, "kirana");
    QTest::keyClick(focused(), Qt::Key_Return);

    ASSERT_EQ(wizard->step(), Step::Summary);
    EXPECT_EQ(labelText(wizard, "sumShop"), "Sharma Kirana");
    EXPECT_EQ(labelText(wizard, "sumOwner"), "Sunil");
    EXPECT_EQ(labelText(wizard, "sumType"), p.text("bizKirana"));
    // The summary shows the GST rate that the kirana type brings, 5.
    EXPECT_EQ(labelText(wizard, "sumGst"),
              QString::fromStdString(
                  p.language.text("settings", "sumGst", {{"rate", std::string("5")}})));
    QTest::keyClick(focused(), Qt::Key_Return);
    // Saving runs through the `finish` hook, so the PIN screen appears later.
    ASSERT_TRUE(waitFor([&] { return shell.currentWidget()->objectName() == "pinScreen"; }));
    // Built before Hindi was chosen, the PIN screen speaks Hindi all the same.
    EXPECT_EQ(shell.currentWidget()->findChild<QPushButton*>("otherShop")->text(),
              QString::fromStdString(p.language.text("shell", "otherShop")));

    p.typePin("1234");
    ASSERT_EQ(shell.currentWidget()->objectName(), "frame");
    ASSERT_NE(shell.findChild<QWidget*>("homeScreen"), nullptr);
    EXPECT_EQ(shell.findChild<QLabel*>("shopName")->text(), "Sharma Kirana");
    EXPECT_EQ(p.lifecycle.user()->name, "Sunil");
    // The chosen language is kept in preferences by its code.
    EXPECT_EQ(p.preferences.get("tarlo.lang"), "hi");

    // The query runs on the book's session, and `.get()` waits for its result.
    const auto rows =
        p.current.get()
            ->run([](app::db::Session& s) {
                nlohmann::json out;
                const auto c = s.select(
                    "SELECT name, name_local, gstin, state_code, phone, shop_type FROM company")[0];
                for (const char* col :
                     {"name", "name_local", "gstin", "state_code", "phone", "shop_type"})
                    out[col] = c[col].toText();
                for (const auto& r : s.select("SELECT name FROM item_categories ORDER BY id"))
                    out["groups"].push_back(r["name"].toText());
                // Only switches that are on are collected, in the order `readSwitches` gives them.
                for (const auto& [key, on] : app::company::readSwitches(s))
                    if (on) out["on"].push_back(key);
                for (const auto& r :
                     s.select("SELECT label FROM custom_fields WHERE deleted_at IS NULL"))
                    out["fields"].push_back(r["label"].toText());
                for (const char* key :
                     {"items.default_gst_rate", "items.default_units", "items.daily_rates"})
                    out[key] = *app::company::readSetting(s, key);
                return out;
            })
            .get();
    EXPECT_EQ(rows["name"], "Sharma Kirana");
    EXPECT_EQ(rows["name_local"], "शर्मा किराना");
    EXPECT_EQ(rows["gstin"], "27AAPFA1234C1ZV");
    EXPECT_EQ(rows["state_code"], "27");
    EXPECT_EQ(rows["phone"], "98765-4321");
    EXPECT_EQ(rows["shop_type"], "kirana");
    // The saved item groups must match the preset for kirana exactly, in order.
    const auto preset = app::company::preset("kirana", {});
    EXPECT_EQ(rows["groups"], nlohmann::json(preset.itemGroups));
    EXPECT_EQ(rows["on"],
              nlohmann::json({"billing_counter", "cheques", "customer_rate_lists", "expenses",
                              "export_tally", "offers", "sales_returns", "stock_count"}));
    EXPECT_EQ(rows["fields"], nlohmann::json({"MRP"}));
    // Stored as 500 while the summary showed a rate of 5.
    EXPECT_EQ(rows["items.default_gst_rate"], 500);
    EXPECT_EQ(rows["items.default_units"], nlohmann::json({"pcs", "kg", "g", "l", "pkt", "bag"}));
    EXPECT_EQ(rows["items.daily_rates"], true);

    // The edit wizard, from the open shop: a longer name and one more type,
    // saved to the book and to the shop list; Esc on its first step leaves it.
    shell.navigator().go({"settings.setup", nlohmann::json::object()});
    ASSERT_TRUE(waitFor([&] { return shownWizard(&shell) != nullptr; }));
    auto* edit = shownWizard(&shell);
    ASSERT_EQ(edit->step(), Step::Shop);
    // Esc on the first step leaves without saving and returns to home.
    QTest::keyClick(focused(), Qt::Key_Escape);
    EXPECT_EQ(shell.navigator().current().route, "home");
    shell.navigator().go({"settings.setup", nlohmann::json::object()});
    // Waiting for focus as well, since keys go to the focused widget.
    ASSERT_TRUE(waitFor(
        [&] { return shownWizard(&shell) != nullptr && focused()->objectName() == "shopName"; }));
    edit = shownWizard(&shell);
    // End puts the cursor after the saved name, so the typed text is appended.
    QTest::keyClick(focused(), Qt::Key_End);
    QTest::keyClicks(focused(), " Stores");
    QTest::keyClick(focused(), Qt::Key_Return);
    // In edit mode Enter jumps from shop straight to GSTIN: the owner and PIN steps are left out.
    ASSERT_EQ(edit->step(), Step::Gst);
    // Past the first step, Esc goes back one step and the route stays.
    QTest::keyClick(focused(), Qt::Key_Escape);  // a step back, not out of the screen
    ASSERT_EQ(edit->step(), Step::Shop);
    EXPECT_EQ(shell.navigator().current().route, "settings.setup");
    // Two Enters: shop to GSTIN, then GSTIN to type.
    QTest::keyClick(focused(), Qt::Key_Return);
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_EQ(edit->step(), Step::Type);
    auto* tabs = edit->findChild<QTabBar*>("typeTabs");
    tabs->setCurrentIndex(1);  // "I also sell"
    QTest::keyClicks(focused(), "dairy");
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(edit->answers().alsoSells, std::vector<std::string>{"dairy"});
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_EQ(edit->step(), Step::Summary);
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return shell.navigator().current().route == "home"; }));
    const auto after = p.current.get()->select("SELECT name, also_sells FROM company").get()[0];
    EXPECT_EQ(after["name"].toText(), "Sharma Kirana Stores");
    // The extra types are stored as a JSON array in text.
    EXPECT_EQ(after["also_sells"].toText(), R"(["dairy"])");
    // Exactly one "Paneer" group after adding dairy: it is there and not added twice.
    EXPECT_EQ(p.current.get()
                  ->select("SELECT count(*) AS n FROM item_categories WHERE name = 'Paneer'")
                  .get()[0]["n"]
                  .toInt(),
              1);
    // The shop list in the app book is renamed as well as the shop's own book.
    EXPECT_EQ(p.lifecycle.appBook()->select("SELECT name FROM companies").get()[0]["name"].toText(),
              "Sharma Kirana Stores");
    // Home greets with the new name without the shop being reopened.
    EXPECT_TRUE(waitFor([&] {
        const auto* name = shell.findChild<QLabel*>("shopName");
        return name && name->text() == "Sharma Kirana Stores";
    }));
}

// Each problem shows right under the field that has it, in red with the
// input marked, and goes as soon as the field is put right (they once sat at
// the foot of the page, black, until Next was pressed again).
TEST(SetupWizardScreen, FieldProblemsSitUnderTheirFieldAndClearWhenPutRight) {
    Program p;
    // The PIN is preset so the PIN step can be passed with Next alone.
    SetupAnswers a;
    a.pin = "1234";
    // Empty hooks: this test never reaches the summary's save.
    SetupWizard wizard(p.ui, WizardMode::NewShop, a, {});
    wizard.resize(1024, 640);
    wizard.show();
    // The window must be active for focus and key presses to reach its widgets.
    QApplication::setActiveWindow(&wizard);
    // Leaves the language step with English kept.
    wizard.findChild<QPushButton*>("next")->click();

    const auto tone = [](QWidget* w) { return w->property("tone").toString(); };
    // The label must be visible, red, start at or below the field's bottom edge, and sit closer
    // than one field height below it.
    const auto sitsUnder = [&](const char* problem, QWidget* field) {
        auto* label = wizard.findChild<QLabel*>(problem);
        const int labelTop = label->mapTo(&wizard, QPoint(0, 0)).y();
        const int fieldBottom = field->mapTo(&wizard, QPoint(0, field->height())).y();
        return label->isVisible() && tone(label) == "bad" && labelTop >= fieldBottom &&
               labelTop - fieldBottom < field->height();
    };
    struct Case {
        Step step;
        const char* field;
        const char* problem;
        const char* missing;
        const char* fix;
    };
    const Case cases[] = {
        {Step::Shop, "shopName", "shopNameProblem", "shopNameMissing", "Sharma Kirana"},
        {Step::Owner, "ownerName", "ownerNameProblem", "ownerNameMissing", "Sunil"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(wizard.step(), c.step);
        auto* field = wizard.findChild<QLineEdit*>(c.field);
        ASSERT_EQ(focused(), field);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(wizard.step(), c.step);
        EXPECT_EQ(labelText(&wizard, c.problem), p.text(c.missing));
        EXPECT_TRUE(sitsUnder(c.problem, field)) << c.problem;
        EXPECT_EQ(tone(field), "bad");
        // Field problems never use the step-wide label.
        EXPECT_EQ(labelText(&wizard, "stepProblem"), "");
        // The problem goes at the first typed letter, before Enter or Next.
        QTest::keyClicks(field, c.fix);  // gone at the first letter, before Next
        EXPECT_FALSE(wizard.findChild<QLabel*>(c.problem)->isVisible()) << c.problem;
        EXPECT_EQ(tone(field), "");
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Passes the PIN step because the answers already hold one.
    wizard.findChild<QPushButton*>("next")->click();  // the PIN was given

    ASSERT_EQ(wizard.step(), Step::Gst);
    auto* gstin = wizard.findChild<QLineEdit*>("gstin");
    // With no GSTIN and no state chosen, Enter shows the state's problem.
    QTest::keyClick(gstin, Qt::Key_Return);
    EXPECT_EQ(labelText(&wizard, "stateProblem"), p.text("stateMissing"));
    // The last character is wrong, so the GSTIN fails and the box turns red.
    QTest::keyClicks(gstin, "33AAPFA1234C1Z3");  // one wrong letter: the box turns red
    EXPECT_EQ(tone(gstin), "bad");
    QTest::keyClick(gstin, Qt::Key_Backspace);
    // The corrected GSTIN is valid: the box clears, the state code comes from its first two
    // digits, "33", and the state's problem goes.
    QTest::keyClicks(gstin, "2");
    EXPECT_EQ(tone(gstin), "");
    EXPECT_EQ(wizard.answers().stateCode, "33");
    EXPECT_FALSE(wizard.findChild<QLabel*>("stateProblem")->isVisible());
    QTest::keyClick(gstin, Qt::Key_Return);

    ASSERT_EQ(wizard.step(), Step::Type);
    // Enter with no type chosen shows the missing-type problem.
    QTest::keyClick(focused(), Qt::Key_Return);
    EXPECT_EQ(labelText(&wizard, "typeProblem"), p.text("typeMissing"));
    QTest::keyClicks(focused(), "kirana");
    QTest::keyClick(focused(), Qt::Key_Return);
    // Choosing a type clears the problem.
    EXPECT_FALSE(wizard.findChild<QLabel*>("typeProblem")->isVisible());
}

// Tamil readers are most likely in Tamil Nadu; a state already picked stays.
TEST(SetupWizardScreen, LanguagePresetsTheStateUnlessOneIsChosen) {
    Program p;
    // An empty state gets Tamil's preset "33"; an already chosen "07" is kept.
    for (const auto& [before, after] :
         {std::pair<std::string, std::string>{"", "33"}, {"07", "07"}}) {
        SetupAnswers a;
        a.stateCode = before;
        SetupWizard wizard(p.ui, WizardMode::NewShop, a, {});
        wizard.show();
        QApplication::setActiveWindow(&wizard);
        // Tabs until the Tamil card has focus; the loop also stops if focus is lost, and the next
        // line catches that.
        while (focused() && focused()->objectName() != "lang-ta")
            QTest::keyClick(focused(), Qt::Key_Tab);
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), Qt::Key_Return);
        EXPECT_EQ(wizard.step(), Step::Shop);
        EXPECT_EQ(wizard.answers().stateCode, after) << before;
        // Language is shared by the whole program, so it is reset for the next round and later
        // tests.
        p.language.set(Language::En);
    }
}

// A save that fails shows the user's words on the step and leaves the answers
// and the button ready for another try.
TEST(SetupWizardScreen, FailedSaveShowsWhyAndAllowsRetry) {
    Program p;
    SetupAnswers a;
    a.shopName = "Sharma Kirana";
    a.ownerName = "Sunil";
    a.pin = "1234";
    a.stateCode = "27";
    a.mainType = "kirana";
    int tries = 0;
    WizardHooks hooks;
    hooks.finish = [&](const SetupAnswers& saved, std::function<void(std::exception_ptr)> done) {
        EXPECT_EQ(saved.shopName, "Sharma Kirana");
        // `done` is called at once: the first try fails with an app error key, the second
        // succeeds.
        done(++tries == 1 ? std::make_exception_ptr(app::AppError("pinNotFourDigits")) : nullptr);
    };
    SetupWizard wizard(p.ui, WizardMode::NewShop, a, hooks);
    wizard.show();
    QApplication::setActiveWindow(&wizard);
    // Six Nexts pass language, shop, owner, PIN, GSTIN and type, all possible because every answer
    // is preset.
    for (int i = 0; i < 6; ++i) wizard.findChild<QPushButton*>("next")->click();
    ASSERT_EQ(wizard.step(), Step::Summary);
    QTest::keyClick(focused(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return tries == 1; }));
    // The failure shows as the translated text of its key, not as the key itself.
    EXPECT_EQ(labelText(&wizard, "stepProblem"),
              QString::fromStdString(p.language.text("errors", "pinNotFourDigits")));
    // The busy state is cleared after the failure, so Next can be pressed again.
    EXPECT_TRUE(wizard.findChild<QPushButton*>("next")->isEnabled());
    QTest::keyClick(focused(), Qt::Key_Return);
    // The second Enter calls `finish` again with the same answers.
    EXPECT_TRUE(waitFor([&] { return tries == 2; }));
}

// Pictures of every step at 1366 × 768 in English, Hindi and Tamil (the
// longest words), for looking at
// by eye: TARLO_WIZARD_SHOTS=/tmp/wizard-shots feature_setup_test
TEST(SetupWizardScreen, Pictures) {
    // Saving pictures is opt-in; without the variable the test is skipped.
    const char* folder = std::getenv("TARLO_WIZARD_SHOTS");
    if (!folder) GTEST_SKIP() << "set TARLO_WIZARD_SHOTS to a folder to save the pictures";
    QDir().mkpath(folder);
    Program p;
    // Two window sizes; the smaller one's files get a "small-" prefix.
    const std::pair<QSize, QString> sizes[] = {{{1366, 768}, ""}, {{1024, 640}, "small-"}};
    for (const auto& [size, prefix] : sizes)
        for (Language l : {Language::En, Language::Hi, Language::Ta}) {
            p.language.set(l);
            SetupAnswers a;
            a.shopName = "Sharma Kirana Stores";
            a.ownerName = "Sunil";
            a.gstin = "27AAPFA1234C1ZV";
            a.stateCode = "27";
            a.mainType = "hardware";
            a.alsoSells = {"paint", "electrical"};
            WizardHooks hooks;
            // Empty hooks, so the summary's Enter is never pressed and nothing is saved.
            hooks.finish = [](const SetupAnswers&, std::function<void(std::exception_ptr)>) {
            };
            hooks.cancel = [] {
            };
            hooks.practice = [] {
            };
            SetupWizard wizard(p.ui, WizardMode::NewShop, a, hooks);
            wizard.resize(size);
            wizard.show();
            QApplication::setActiveWindow(&wizard);
            // File names are folder, size prefix, language code, step number and an optional
            // suffix.
            const QString name =
                QString("%1/%2%3-")
                    .arg(folder, prefix,
                         QString::fromStdString(std::string(app::text::languageCode(l))));
            // Seven rounds, one for each step of a new shop.
            for (int i = 1; i <= 7; ++i) {
                // On the PIN step the first PIN is typed so the "again" stage can be pictured,
                // then the second completes it.
                if (wizard.step() == Step::Pin) {
                    QTest::keyClicks(focused(), "1234");
                    wizard.grab().save(name + QString("%1-pin-again.png").arg(i));
                    QTest::keyClicks(focused(), "1234");
                }
                QTest::qWait(20);
                wizard.grab().save(name + QString("%1.png").arg(i));
                if (wizard.step() == Step::Pin) {
                    // The PIN step moves on only after a delay, so the loop waits before the next
                    // round.
                    ASSERT_TRUE(waitFor([&] { return wizard.step() != Step::Pin; }));
                } else if (wizard.step() == Step::Type) {
                    wizard.findChild<QTabBar*>("typeTabs")->setCurrentIndex(1);
                    QTest::qWait(20);
                    wizard.grab().save(name + QString("%1-also.png").arg(i));
                    // Focus is put back on the search box so Enter reaches the type step's
                    // handler.
                    wizard.findChild<QLineEdit*>("typeSearch")->setFocus();
                    QTest::keyClick(focused(), Qt::Key_Return);
                } else if (wizard.step() != Step::Summary) {
                    QTest::keyClick(focused(), Qt::Key_Return);
                }
            }
        }
    // Restores English for the tests that follow.
    p.language.set(Language::En);
}

}  // namespace
}  // namespace features::setup
