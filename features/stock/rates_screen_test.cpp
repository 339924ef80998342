#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/books/lifecycle.h"
#include "app/stock/rates.h"
#include "shell/app_shell.h"
#include "shell/navigation.h"
#include "shell/number_field.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::stock {
namespace {

// The program signed in to the practice shop as its owner.
struct Program : tarlo::test::TestProgram {
    Program() {
        start();
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    shell::Navigator& nav() { return shell().navigator(); }
    shell::UndoToast* toast() { return shell().findChild<shell::UndoToast*>("undoToast"); }
    QWidget* focus() { return QApplication::focusWidget(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focus(), static_cast<Qt::Key>(k), m);
    }
    std::string today() { return app::today(clock); }
    std::vector<app::stock::DailyRateItem> dailyItems() {
        const auto day = today();
        return onBook([day](app::db::Session& s) { return app::stock::listDailyRateItems(s, day); });
    }
    // The screen, loaded, with the focus in the box of the row `row`.
    bool openAt(std::size_t row) {
        go("stock.rates");
        return QTest::qWaitFor([&] { return boxIndex() == static_cast<int>(row); }, 5000);
    }
    // Which row's box holds the focus, or -1.
    int boxIndex() {
        const auto boxes = shell().findChildren<shell::NumberField*>("todayRate");
        for (int i = 0; i < boxes.size(); ++i)
            if (boxes[i]->isAncestorOf(focus())) return i;
        return -1;
    }
    QString label(const char* name) {
        auto* l = shell().findChild<QLabel*>(name);
        return l && l->isVisible() ? l->text() : QString();
    }
};

// Two rates typed by keys with Enter between, Ctrl+A: both stored as the
// day's rates and the selling rates, in one save; Ctrl+Z puts back the rows
// and the selling rates as they were.
TEST(RatesScreen, TypedRatesAreSavedAndUndoPutsThemBack) {
    Program p;
    const auto before = p.dailyItems();
    ASSERT_GE(before.size(), 2u);
    ASSERT_TRUE(p.openAt(0));
    auto* first = qobject_cast<QLineEdit*>(p.focus());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->selectedText(), first->text());  // ready to type over
    EXPECT_EQ(p.label("ratesFooter"), "Enter moves to the next item. Leave a box empty to keep the old rate.");
    EXPECT_FALSE(p.shell().findChild<QPushButton*>("saveRates")->isEnabled());

    QTest::keyClicks(p.focus(), "35");
    p.key(Qt::Key_Return);
    EXPECT_EQ(p.boxIndex(), 1);
    QTest::keyClicks(p.focus(), "52.5");
    p.key(Qt::Key_Return);
    EXPECT_EQ(p.label("ratesFooter"), "2 rates changed");
    p.key(Qt::Key_A, Qt::ControlModifier);

    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->isOpen(); }, 5000));
    const auto saved = p.dailyItems();
    EXPECT_EQ(saved[0].todayRate, app::Paise{3'500});
    EXPECT_EQ(saved[0].saleRate, app::Paise{3'500});
    EXPECT_EQ(saved[1].todayRate, app::Paise{5'250});
    EXPECT_EQ(saved[1].saleRate, app::Paise{5'250});
    for (std::size_t i = 2; i < saved.size(); ++i) EXPECT_EQ(saved[i], before[i]) << i;
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.label("ratesFooter").startsWith("Enter moves"); }, 5000));

    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->state() == shell::UndoState::Undone; }, 5000));
    EXPECT_EQ(p.dailyItems(), before);
}

// Typed rates are never lost by a slip of Esc: Stay keeps them in their
// boxes. A shop without daily-rate items is told how to get them.
TEST(RatesScreen, TypedRatesAreKeptAndAShopWithoutDailyItemsIsToldWhatToDo) {
    Program p;
    ASSERT_TRUE(p.openAt(0));
    QTest::keyClicks(p.focus(), "41");
    auto* box = p.focus();
    QString asked;
    QTimer::singleShot(100, [&] {
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = question->objectName();
            QTest::keyClick(question, Qt::Key_Escape);
        }
    });
    p.key(Qt::Key_Escape);
    QApplication::setActiveWindow(&p.program->window);
    EXPECT_EQ(asked, "leaveRates");
    EXPECT_EQ(p.nav().current().route, "stock.rates");
    EXPECT_EQ(p.focus(), box);
    EXPECT_EQ(qobject_cast<QLineEdit*>(box)->text(), "41");
    EXPECT_EQ(p.label("ratesFooter"), "1 rate changed");

    p.onBook([](app::db::Session& s) { s.execute("UPDATE items SET daily_rate = 0"); });
    tarlo::test::acceptMessageBoxes(1);  // Leave, the typed rate with it
    p.nav().replace({"stock.list", nlohmann::json::object()});
    p.go("stock.rates");
    auto* toList = p.find<QPushButton>("ratesToStockList");
    ASSERT_NE(toList, nullptr);
    EXPECT_EQ(p.shell().findChildren<shell::NumberField*>("todayRate").size(), 0);
    toList->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.nav().current().route == "stock.list"; }, 5000));
}

}  // namespace
}  // namespace features::stock
