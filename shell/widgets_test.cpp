/*
 * Drives NumberField and PickerBox with real key and mouse events from QTest. WidgetTest puts the
 * widget under test on a shown, active form above a line edit named after, so Tab and focus moves
 * can be checked against it, and its UiContext supplies the texts the error messages are read
 * from. NumberField tests cover typed sums, rounding to the field's places, the value taken on
 * leaving and the calculator panel; PickerBox tests use ten documents ranked by use count and
 * cover list keys, Esc and the create row.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/core/preferences.h"
#include "app/db/current_book.h"
#include "shell/keys.h"
#include "shell/live_query.h"
#include "shell/number_field.h"
#include "shell/picker_box.h"
#include "tests/support/qt_app.h"

namespace shell {
namespace {

using namespace std::chrono_literals;

class NoPreferences final : public app::Preferences {
public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void set(std::string_view, const std::string&) override {}
};

// keyClicks only knows ASCII; "₹" comes as a key with its text, as a layout gives it.
void typeText(QWidget* widget, const QString& text) {
    // One character at a time keeps the order when ASCII and other text are mixed, as in
    // "₹1,250.50".
    for (const QChar c : text) {
        if (c.unicode() < 128) QTest::keyClicks(widget, QString(c));
        else QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A form with the widget under test and an input after it, shown and active,
// so focus and Tab behave as on the counter.
class WidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tarlo::test::qtApp();
    }

    // The layout reparents the widget onto form, which owns it from here; showing and activating
    // the form is what lets setFocus and Tab take effect.
    template <class W>
    W* place(W* widget) {
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(widget);
        after = new QLineEdit(&form);
        after->setObjectName("after");
        layout->addWidget(after);
        form.show();
        QApplication::setActiveWindow(&form);
        return widget;
    }

    app::db::CurrentBook current{postToUi};
    app::FixedClock clock{app::Clock::TimePoint{} + 1'000'000h};
    app::text::Texts texts;
    NoPreferences preferences;
    app::text::CurrentLanguage language{preferences, texts};
    app::Background background;
    UiContext ui{current, clock, language, background};
    QWidget form;
    QLineEdit* after = nullptr;
};

using NumberFieldTest = WidgetTest;

// count is the stored integer: hundredths for money, rates and plain numbers, thousandths for
// quantities, so 531 rupees is 53100 and 3 pieces is 3000.
TEST_F(NumberFieldTest, TypedSumsAndNumbers) {
    struct Case {
        const char* name;
        NumberFieldOptions options;
        const char* typed;
        const char* shownWhileTyping;  // the "= result" beside the text, or empty
        const char* textAfter;         // after Enter
        std::optional<std::int64_t> count;
        const char* errorKey;  // in `common`, or empty
    };
    const auto money = NumberField::money();
    auto wholeRupees = NumberField::money();
    wholeRupees.decimals = 0;
    // Worked cases: "450+18%" adds 18% of 450, which is 81, giving 531; "10-25" is -15, shown and
    // taken as 0 when negatives are refused; a single number shows no "= result" label, only sums
    // do.
    const Case cases[] = {
        {"times", money, "12x45", "= 540", "540", 54000, ""},
        {"percent added", money, "450+18%", "= 531", "531", 53100, ""},
        {"brackets", money, "(200+50)/2", "= 125", "125", 12500, ""},
        {"grouping commas", money, "1,000+10%", "= 1100", "1100", 110000, ""},
        {"paise rounded", money, "12.346", "", "12.35", 1235, ""},
        {"rupee sign", money, "₹1,250.50", "", "1250.5", 125050, ""},
        {"negative refused", money, "-5", "", "0", 0, ""},
        {"negative sum refused", money, "10-25", "= 0", "0", 0, ""},
        {"negative allowed", NumberField::money(Negatives::Allowed), "-5", "", "-5", -500, ""},
        {"divide by zero", money, "5/0", "", "5/0", std::nullopt, "sumNotValid"},
        {"two points", money, "2..5+1", "", "2..5+1", std::nullopt, "sumNotValid"},
        {"open bracket", money, "(2+3", "", "(2+3", std::nullopt, "sumNotValid"},
        {"not a number", money, "abc", "", "abc", std::nullopt, "numberNotValid"},
        {"whole pieces", NumberField::quantity(0), "2.5", "", "3", 3000, ""},
        {"kilos", NumberField::quantity(3), "1.2345", "", "1.235", 1235, ""},
        // Rounded once to the field's places, not first to thousandths.
        {"two places rounded once", NumberField::quantity(2), "1.2345", "", "1.23", 1230, ""},
        {"pieces rounded once", NumberField::quantity(0), "2.4995", "", "2", 2000, ""},
        {"whole rupees rounded once", wholeRupees, "2.495", "", "2", 200, ""},
        {"rate with its sign", NumberField::rate(), "18%", "", "18", 1800, ""},
        {"rate", NumberField::rate(), "12.5", "", "12.5", 1250, ""},
        {"plain number", NumberFieldOptions{}, "1,234.567", "", "1234.57", 123457, ""},
    };
    // Rounding once matters: 2.4995 to whole pieces gives 2, while rounding first to 2.500 would
    // give 3, and 2.495 in whole rupees likewise gives 2, not 3 by way of 2.50. Each case gets a
    // fresh field so no text carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NumberField field(ui, c.options);
        field.show();
        typeText(field.input(), QString::fromUtf8(c.typed));
        auto* result = field.findChild<QLabel*>("numberResult");
        // A hidden result label counts as an empty expectation.
        EXPECT_EQ(result->isVisibleTo(&field) ? result->text() : QString(), QString::fromUtf8(c.shownWhileTyping));
        QTest::keyClick(field.input(), Qt::Key_Return);
        EXPECT_EQ(field.input()->text(), QString::fromUtf8(c.textAfter));
        EXPECT_EQ(field.count(), c.count);
        // An empty errorKey means no error text and, on the next line, a hidden error label.
        EXPECT_EQ(field.error(), *c.errorKey ? ui.text("common", c.errorKey) : QString());
        EXPECT_EQ(field.findChild<QLabel*>("numberError")->isVisibleTo(&field), *c.errorKey != 0);
    }
}

TEST_F(NumberFieldTest, ASumIsTakenOnLeavingAndAPendingOneIsWhatASaveReads) {
    auto* field = place(new NumberField(ui, NumberField::money()));
    QSignalSpy changed(field, &NumberField::valueChanged);
    field->input()->setFocus();
    QTest::keyClicks(field->input(), "12");
    EXPECT_EQ(field->paise(), app::Paise{1200});  // plain text counts at once
    QTest::keyClicks(field->input(), "x4");
    EXPECT_EQ(field->input()->text(), "12x4");
    EXPECT_EQ(field->paise(), app::Paise{4800});  // not taken yet, but never the stale 12
    // Typing may already have emitted valueChanged; leaving must add exactly one more.
    const int before = changed.count();
    QTest::keyClick(field->input(), Qt::Key_Tab);
    // Tab leaves for the next input on the form, and leaving is what turns "12x4" into 48.
    EXPECT_EQ(QApplication::focusWidget(), after);
    EXPECT_EQ(field->input()->text(), "48");
    EXPECT_EQ(field->paise(), app::Paise{4800});
    EXPECT_EQ(changed.count(), before + 1);

    // Coming back selects the whole text, so typing replaces it.
    field->input()->setFocus();
    // Lets the focus-in handling run before the selection is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(field->input()->selectedText(), "48");
    QTest::keyClicks(field->input(), "7");
    // "7" replaced the selected "48", so 7 rupees is 700 paise.
    EXPECT_EQ(field->paise(), app::Paise{700});
}

TEST_F(NumberFieldTest, CalculatorWorksASumOutAndEnterPutsItInTheField) {
    auto* field = place(new NumberField(ui, NumberField::money()));
    field->input()->setFocus();
    QTest::keyClicks(field->input(), "12x4");
    // Alt+= opens the panel seeded with the field's text.
    QTest::keyClick(field->input(), Qt::Key_Equal, Qt::AltModifier);
    // QPointer turns null if the panel is deleted, so the later check holds whether Return hides
    // it or deletes it.
    QPointer<CalculatorPanel> panel = field->findChild<CalculatorPanel*>();
    ASSERT_NE(panel, nullptr);
    auto* display = panel->findChild<QLineEdit*>("calcDisplay");
    EXPECT_EQ(display->text(), "12x4");
    EXPECT_FALSE(panel->findChild<QLabel*>("calcHint")->text().isEmpty());

    QTest::keyClick(display, Qt::Key_Equal);
    EXPECT_EQ(display->text(), "48");
    // = evaluates in place and records the sum with its result.
    EXPECT_EQ(panel->history(), QStringList{"12x4 = 48"});
    QTest::keyClicks(display, "+2a");  // a letter has no place in a sum
    EXPECT_EQ(display->text(), "48+2");
    QTest::mouseClick(panel->findChild<QPushButton*>("calcKey-*"), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QPushButton*>("calcKey-3"), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QPushButton*>("calcBackspace"), Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QPushButton*>("calcKey-5"), Qt::LeftButton);
    // The button keys write * where typing used x, and 3 was taken back by backspace; evaluated,
    // 48+2*5 is 58, multiplication first.
    EXPECT_EQ(display->text(), "48+2*5");
    QTest::keyClick(display, Qt::Key_Return);
    EXPECT_FALSE(panel && panel->isVisible());
    // Return evaluates, writes the result into the field and closes the panel.
    EXPECT_EQ(field->input()->text(), "58");
    EXPECT_EQ(field->paise(), app::Paise{5800});
}

TEST_F(NumberFieldTest, CalculatorKeepsFourLinesRefusesABadSumAndEscLeavesTheField) {
    auto* field = place(new NumberField(ui, NumberField::money()));
    // 1000 paise shows as "10" in the field.
    field->setCount(1000);
    field->openCalculator();
    QPointer<CalculatorPanel> panel = field->findChild<CalculatorPanel*>();
    ASSERT_NE(panel, nullptr);
    auto* display = panel->findChild<QLineEdit*>("calcDisplay");
    // Each sum after the first continues from the previous result: 1+1 = 2, then 2+1 = 3 up to 5+1
    // = 6. Five lines are made and the oldest, "1+1 = 2", is dropped, leaving four.
    for (const char* sum : {"1+1", "+1", "+1", "+1", "+1"}) {
        QTest::keyClicks(display, sum);
        QTest::keyClick(display, Qt::Key_Equal);
    }
    EXPECT_EQ(panel->history(), (QStringList{"2+1 = 3", "3+1 = 4", "4+1 = 5", "5+1 = 6"}));

    QTest::mouseClick(panel->findChild<QPushButton*>("calcClear"), Qt::LeftButton);
    QTest::keyClicks(display, "5/0");
    // A bad sum keeps the panel open with its error, where Return on a good one closes it.
    QTest::keyClick(display, Qt::Key_Return);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->findChild<QLabel*>("calcError")->isVisibleTo(panel));

    QTest::keyClick(display, Qt::Key_Escape);
    EXPECT_FALSE(panel && panel->isVisible());
    // Esc discards the panel's work; the field keeps its earlier 1000.
    EXPECT_EQ(field->count(), 1000);
    EXPECT_EQ(field->input()->text(), "10");
}

class PickerTest : public WidgetTest {
protected:
    // Use counts rise with the index, so Maida ranks first with nothing typed; ids run 100 to 109,
    // Chawal being 100.
    void SetUp() override {
        picker = place(new PickerBox(ui));
        std::vector<app::search::SearchDocument> docs;
        const char* names[] = {"Chawal", "Cheeni", "Dal", "Atta", "Namak", "Tel", "Sabun", "Chai", "Biscuit", "Maida"};
        for (int i = 0; i < 10; ++i) {
            app::search::SearchDocument d;
            d.names = {names[i]};
            d.useCount = i;  // Maida is the most used
            d.id = 100 + i;
            docs.push_back(d);
        }
        picker->setDocuments(docs);
        picker->input()->setFocus();
    }
    // Text of list row i as shown.
    QString row(int i) const { return picker->findChild<QListWidget*>("pickerList")->item(i)->text(); }

    PickerBox* picker = nullptr;
};

TEST_F(PickerTest, ArrowsStayInsideTheListAndEnterPicksAndMovesOn) {
    std::vector<std::int64_t> picked;
    QObject::connect(picker, &PickerBox::picked, [&](const auto& d) { picked.push_back(d.id); });
    QTest::keyClick(picker->input(), Qt::Key_Down);
    ASSERT_TRUE(picker->isListOpen());
    // Ten documents, but eight rows in the list.
    EXPECT_EQ(picker->rowCount(), 8);
    EXPECT_EQ(row(0), "Maida");
    EXPECT_EQ(picker->currentRow(), 0);
    // Twenty presses each way stop at the last and first rows; the selection does not wrap.
    for (int i = 0; i < 20; ++i) QTest::keyClick(picker->input(), Qt::Key_Down);
    EXPECT_EQ(picker->currentRow(), 7);
    for (int i = 0; i < 20; ++i) QTest::keyClick(picker->input(), Qt::Key_Up);
    EXPECT_EQ(picker->currentRow(), 0);

    // The extra a still ranks Chawal first.
    QTest::keyClicks(picker->input(), "chaawal");
    EXPECT_EQ(row(0), "Chawal");
    QTest::keyClick(picker->input(), Qt::Key_Return);
    EXPECT_EQ(picked, std::vector<std::int64_t>{100});
    EXPECT_EQ(picker->input()->text(), "");
    EXPECT_FALSE(picker->isListOpen());
    // Picking clears the box, closes the list and moves focus on to after.
    EXPECT_EQ(QApplication::focusWidget(), after);
}

TEST_F(PickerTest, EscClosesTheOpenListInsteadOfGoingBack) {
    KeyDispatcher keys;
    int backs = 0;
    // Stands for a page's Esc handler; backs counts the presses that reach it.
    keys.add({"Esc"}, [&] {
        ++backs;
        return true;
    });
    QTest::keyClicks(picker->input(), "dal");
    ASSERT_TRUE(picker->isListOpen());
    // While the list is open, Esc is used by the picker and never reaches the dispatcher.
    QTest::keyClick(picker->input(), Qt::Key_Escape);
    EXPECT_FALSE(picker->isListOpen());
    EXPECT_EQ(backs, 0);
    QTest::keyClick(picker->input(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

TEST_F(PickerTest, CreatesOnceFromTheTypedTextAndPicksTheNewRecord) {
    picker->setCreateLabel([](const QString& typed) { return "Add " + typed; });
    QSignalSpy asked(picker, &PickerBox::createRequested);
    std::vector<std::int64_t> picked;
    QObject::connect(picker, &PickerBox::picked, [&](const auto& d) { picked.push_back(d.id); });
    QTest::keyClicks(picker->input(), "Poha");
    EXPECT_EQ(row(picker->rowCount() - 1), "Add Poha");
    // Alt+C twice and Enter on the create row, all before createFinished, still make only one
    // request.
    QTest::keyClick(picker->input(), Qt::Key_C, Qt::AltModifier);
    QTest::keyClick(picker->input(), Qt::Key_C, Qt::AltModifier);
    // As many Downs as rows reach the create row, since Down stops at the end.
    for (int i = 0; i < picker->rowCount(); ++i) QTest::keyClick(picker->input(), Qt::Key_Down);
    QTest::keyClick(picker->input(), Qt::Key_Return);  // the create row, while the first is still being made
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toString(), "Poha");

    app::search::SearchDocument made;
    made.names = {"Poha"};
    made.id = 555;
    // The new record is picked as if it had been chosen from the list.
    picker->createFinished(made);
    EXPECT_EQ(picked, std::vector<std::int64_t>{555});
    EXPECT_EQ(picker->input()->text(), "");
}

}  // namespace
}  // namespace shell
