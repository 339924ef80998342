/*
 * Drives the stock list and item screens end to end in a program signed in to the practice shop.
 * Each test builds its own Program, moves with go() or keys, waits on widgets with QTest::qWaitFor
 * and checks the result in the shop's database through count() or onBook(). onNextModal sets up a
 * handler before the click that opens a dialog, because the dialog blocks until it is answered.
 * The undo tests press Ctrl+Z on the shell while the undo toast is open and check that the
 * database goes back to its earlier count.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/books/lifecycle.h"
#include "features/stock/item_row.h"
#include "shell/app_shell.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::stock {
namespace {

// The program signed in to the practice shop, whose sample items these screens show.
struct Program : tarlo::test::TestProgram {
    // Signs in with the practice owner's PIN; every test expects the main frame afterwards.
    Program() {
        start();
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    shell::UndoToast* toast() { return shell().findChild<shell::UndoToast*>("undoToast"); }
    // Looks an item up by its exact name in the open book and returns the id in the first row
    // found, so the name must exist in the sample data.
    std::int64_t itemId(const std::string& name) {
        return onBook([name](app::db::Session& s) {
            return s.select("SELECT id FROM items WHERE name = ?", {name})[0].at(0).toInt();
        });
    }
};

// Types any script, key by key, as an input method would hand the letters over.
void typeText(QWidget* widget, const QString& text) {
    // Qt::Key_unknown with the character as text delivers letters that have no key code, such as
    // Devanagari, the way an input method would.
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Typing a few letters in either script finds the item; the arrows and Enter open it.
TEST(StockScreens, FindsAnItemByEitherScriptAndOpensItsPage) {
    // The list fills asynchronously, so the test waits for more than 50 rows before it searches.
    Program p;
    p.go("stock.list");
    auto* search = p.find<QLineEdit>("stockSearch");
    auto* rows = p.find<QListWidget>("stockRows");
    ASSERT_TRUE(search && rows);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->count() > 50; }, 10000));
    EXPECT_TRUE(search->hasFocus());

    // The same item must come first whether it is searched in English or in Hindi.
    for (const char* typed : {"toned milk", "टोंड दूध"}) {
        search->clear();
        typeText(search, QString::fromUtf8(typed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows->isVisible() && rows->count() > 0 &&
                                                 rows->item(0)->text() == "Toned milk 500 ml"; },
                                    10000))
            << typed;
    }
    // Down and then Up lands back on the first row, so Return opens the top result.
    QTest::keyClick(search, Qt::Key_Down);
    QTest::keyClick(search, Qt::Key_Up);
    QTest::keyClick(search, Qt::Key_Return);
    auto* name = p.find<QLabel>("itemName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Toned milk 500 ml");
    // Its batches, with the one that expired yesterday.
    auto* batches = p.find<QWidget>("batchesCard");
    ASSERT_NE(batches, nullptr);
    bool expired = false;
    for (auto* l : batches->findChildren<QLabel*>()) expired |= l->text().contains("Expired");
    EXPECT_TRUE(expired);
}

// An item made by keys alone, with a Hindi name, is found in the list by
// either spelling and opens its page.
TEST(StockScreens, ANewItemIsFoundByEitherScript) {
    Program p;
    p.go("stock.list");
    auto* search = p.find<QLineEdit>("stockSearch");
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 5000));
    // Alt+N in the search box opens the new-item form with the name field focused.
    QTest::keyClick(search, Qt::Key_N, Qt::AltModifier);
    auto* name = p.find<QLineEdit>("itemName");
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 5000));
    QTest::keyClicks(name, "Kesar kulfi");
    // Return moves to the next field, which must be the local-name field.
    QTest::keyClick(name, Qt::Key_Return);
    QWidget* hindi = QApplication::focusWidget();
    ASSERT_EQ(hindi->objectName(), "itemNameLocal");
    typeText(hindi, QString::fromUtf8("केसर कुल्फी"));
    // The test then waits for the item page's name label, so Ctrl+A is expected to save the form
    // and open the new item's page.
    QTest::keyClick(hindi, Qt::Key_A, Qt::ControlModifier);
    auto* page = p.find<QLabel>("itemName");
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->text() == "Kesar kulfi"; }, 5000));

    p.go("stock.list");
    search = p.find<QLineEdit>("stockSearch");
    auto* rows = p.find<QListWidget>("stockRows");
    ASSERT_TRUE(search && rows);
    for (const char* typed : {"kesar kulfi", "केसर कुल्फी"}) {
        search->clear();
        typeText(search, QString::fromUtf8(typed));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return rows->isVisible() && rows->count() > 0 && rows->item(0)->text() == "Kesar kulfi"; }, 10000))
            << typed;
    }
    QTest::keyClick(search, Qt::Key_Return);
    page = p.find<QLabel>("itemName");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), "Kesar kulfi");
    // Exactly one row has both spellings, which shows the form saved once with the local name.
    EXPECT_EQ(p.count("SELECT count(*) FROM items WHERE name = 'Kesar kulfi' AND name_local = 'केसर कुल्फी'"), 1);
}

// The "Running low" tile shows only what needs buying, and the search box
// keeps the filter.
TEST(StockScreens, TheLowTileFiltersTheList) {
    Program p;
    p.go("stock.list");
    auto* rows = p.find<QListWidget>("stockRows");
    auto* low = p.find<QPushButton>("lowTile");
    ASSERT_TRUE(rows && low);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->count() > 50; }, 10000));
    // Counts live goods whose opening stock plus all movements is at or below min_stock, with
    // negative minimums taken as zero; an item with no stock left counts even without a minimum.
    const auto needBuying = p.count(R"(
        SELECT count(*) FROM items i
        WHERE i.deleted_at IS NULL AND i.kind = 'goods'
          AND i.opening_stock + coalesce((SELECT sum(qty) FROM stock_movements WHERE item_id = i.id), 0)
              <= max(i.min_stock, 0))");
    // The first click filters the list down to that count, and every row left must carry a badge.
    low->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->count() == needBuying; }, 5000));
    for (int i = 0; i < rows->count(); ++i) EXPECT_FALSE(rows->item(i)->data(kBadgeRole).toString().isEmpty());
    // A second click clears the filter, so the list grows past the low count again.
    low->click();
    EXPECT_GT(rows->count(), needBuying);
}

// Serial numbers typed in the dialog are added once; the undo takes back
// exactly those, not the ones that were there before.
TEST(StockScreens, SerialNumbersAddAndUndo) {
    Program p;
    const auto torch = p.itemId("Rechargeable LED torch");
    // Counts this item's serials, so the test can compare the count before and after without
    // knowing the sample count.
    const std::string serials = "SELECT count(*) FROM item_serials WHERE item_id = " + std::to_string(torch);
    const auto before = p.count(serials);
    p.go("stock.item", {{"itemId", torch}});
    auto* add = p.find<QPushButton>("addSerials");
    ASSERT_NE(add, nullptr);
    // Set up before the click, because add->click() blocks in the dialog's exec() until the dialog
    // closes.
    tarlo::test::onNextModal([](QWidget* dialog) {
        auto* text = dialog->findChild<QPlainTextEdit*>("serialText");
        QTest::keyClicks(text, "TX-901, TX-902");
        auto* save = dialog->findChild<QPushButton*>("saveSerials");
        // Two numbers separated by a comma are counted as two before saving.
        EXPECT_EQ(save->text(), "Save 2 numbers");
        save->click();
    });
    add->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count(serials) == before + 2; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->isOpen(); }, 5000));
    // Ctrl+Z on the shell triggers the toast's undo; returning to the earlier count shows that
    // only the two new numbers were removed.
    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count(serials) == before; }, 5000));
}

// Delete asks first, goes back to the list, and the undo brings the item back.
TEST(StockScreens, DeleteFromThePageAndUndo) {
    Program p;
    const auto id = p.itemId("Rice (loose)");
    const std::string live = "SELECT count(*) FROM items WHERE deleted_at IS NULL AND id = " + std::to_string(id);
    // Opening the list first means the screen's back() after a delete lands on the list.
    p.go("stock.list");
    p.go("stock.item", {{"itemId", id}});
    auto* del = p.find<QPushButton>("deleteItem");
    ASSERT_NE(del, nullptr);
    // Return accepts the confirm box, which answers yes to the delete.
    tarlo::test::onNextModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    del->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count(live) == 0; }, 5000));
    // After the delete the screen has gone back, so the list rows are showing again.
    EXPECT_TRUE(p.find<QListWidget>("stockRows") != nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->isOpen(); }, 5000));
    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count(live) == 1; }, 5000));
}

}  // namespace
}  // namespace features::stock
