/*
 * Drives the purchase screens the way a user does. Each test builds a Program, which starts the
 * app in the practice books with the owner PIN. It then opens a screen by route name, finds
 * widgets by object name and types keys or clicks. Screens fill in after the test acts, so every
 * step waits on the focus, a widget's contents or the undo toast with QTest::qWaitFor, bounded at
 * 5000 ms. Results are read back through onBook with the app's list helpers or plain SQL, and
 * Ctrl+Z checks that the toast reaches Undone and the change is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <tuple>

#include "app/books/lifecycle.h"
#include "app/purchase/expenses.h"
#include "app/purchase/purchase_bills.h"
#include "app/purchase/purchase_save.h"
#include "shell/navigation.h"
#include "shell/number_field.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::purchase {
namespace {

using namespace app::purchase;

// Each test gets its own Program; the constructor marks the test failed unless the practice login
// lands on the main frame.
struct Program : tarlo::test::TestProgram {
    Program() {
        start();
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    // Found by object name anywhere under the shell; tests wait on its open and Undone states to
    // know a save or an undo has finished.
    shell::UndoToast* toast() { return shell().findChild<shell::UndoToast*>("undoToast"); }
    QWidget* focus() { return QApplication::focusWidget(); }
    // At most 8 recent expenses; the first test reads index 0 as the one it has just saved.
    std::vector<RecentExpense> recent() {
        return onBook([](app::db::Session& s) { return recentExpenses(s, 8); });
    }
    // Cancelled bills are included so a test can still find its bill after cancelling it.
    std::vector<BillRow> bills() {
        return onBook([](app::db::Session& s) { return listPurchaseBills(s, {.includeCancelled = true}); });
    }
};

// A new type added by keys is chosen at once; the amount typed and Enter on
// the way of paying saves it as money out, and Ctrl+Z takes it back.
TEST(ExpensesScreen, ANewTypeAndAnAmountAreSavedByKeysAndUndone) {
    Program p;
    p.go("purchase.expenses");
    auto* newType = p.find<QPushButton>("expenseNewType");
    ASSERT_NE(newType, nullptr);
    // Counted first, so the check after saving is relative to whatever the practice book already
    // holds.
    const auto before = p.recent().size();
    newType->click();
    // The new type button moves focus to the type name field once its form appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.focus() && p.focus()->objectName() == "expenseTypeName"; }, 5000));
    QTest::keyClicks(p.focus(), "Chai paani");
    QTest::keyClick(p.focus(), Qt::Key_Return);
    auto* amount = p.find<shell::NumberField>("expenseAmount");
    ASSERT_TRUE(QTest::qWaitFor([&] { return amount->isAncestorOf(p.focus()); }, 5000));
    QTest::keyClicks(p.focus(), "120");
    QTest::keyClick(p.focus(), Qt::Key_Return);
    // Any button counts here; the test does not pick a way of paying, and the mode checked below
    // is cash.
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QAbstractButton*>(p.focus()) != nullptr; }, 5000));
    QTest::keyClick(p.focus(), Qt::Key_Return);

    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->isOpen(); }, 5000));
    auto saved = p.recent();
    ASSERT_EQ(saved.size(), before + 1);
    EXPECT_EQ(saved[0].ledgerName, "Chai paani");
    // 120 typed is 120 rupees, stored as 12000 paise.
    EXPECT_EQ(saved[0].amount, app::Paise{12000});
    EXPECT_EQ(saved[0].mode, "cash");

    // Sent to the shell window rather than the focused field.
    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->state() == shell::UndoState::Undone; }, 5000));
    EXPECT_EQ(p.recent().size(), before);
}

// A saved bill is listed with what is left to pay; Alt+X asks, cancels
// it, and the row stays, cancelled, without Change or Return goods.
TEST(PurchaseBillsScreen, CancelAsksAndLeavesTheRowCancelled) {
    Program p;
    const auto made = p.onBook([&](app::db::Session& s) {
        // kind = 'customer' is 0 for other parties and 1 for customers, so a non-customer party
        // sorts first, lowest id first.
        const auto supplier = s.select("SELECT id FROM parties ORDER BY kind = 'customer', id LIMIT 1")[0]["id"].toInt();
        const auto item = s.select("SELECT id FROM items WHERE deleted_at IS NULL ORDER BY id LIMIT 1")[0]["id"].toInt();
        SaveRequest r;
        r.state = newState(Kind::Purchase, app::today(p.clock));
        r.state.partyId = supplier;
        r.state.billNo = "INV-77";
        Line l;
        l.itemId = item;
        l.name = "Line";
        // MilliQty counts thousandths, so 2000 is 2 units; 50000 paise is 500 a unit.
        l.qty = app::MilliQty{2000};
        l.rate = app::Paise{50000};
        r.state.lines = {l};
        r.state.pay = Pay::Cash;
        // 40000 paise paid is less than 2 × 500 = 1000 before any tax, so the bill keeps an amount
        // left to pay, which its row shows.
        r.state.paid = app::Paise{40000};
        // The first owner user is passed to savePurchase as the one who saves it.
        const auto owner = s.select("SELECT id FROM users WHERE role = 'owner' ORDER BY id LIMIT 1")[0]["id"].toInt();
        return s.transaction([&](app::db::Tx& tx) { return savePurchase(tx, r, owner, p.clock); });
    });
    p.go("purchase.bills");
    auto* rows = p.find<QListWidget>("purchaseRows");
    ASSERT_NE(rows, nullptr);
    // The practice shop has bills of its own; the search finds ours by the
    // supplier's bill number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->count() > 0; }, 5000));
    // Typed in lower case; the search still has to match INV-77 alone.
    QTest::keyClicks(p.find<QLineEdit>("purchaseSearch"), "inv-77");
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->count() == 1; }, 5000));
    EXPECT_TRUE(rows->item(0)->text().contains("INV-77"));
    EXPECT_TRUE(rows->item(0)->text().contains("left"));
    // Return goods is offered while the bill stands; after cancelling it must be hidden.
    EXPECT_TRUE(p.find<QPushButton>("purchaseReturn")->isVisible());

    // Set up before Alt+X, so the one confirmation box the cancel opens is accepted.
    tarlo::test::acceptMessageBoxes(1);
    QTest::keyClick(p.focus(), Qt::Key_X, Qt::AltModifier);
    // Finds the bill by its voucher id among all bills, cancelled ones too, falling back to a
    // default BillRow when it is not listed.
    const auto ours = [&] {
        for (const auto& b : p.bills())
            if (b.id == made.voucherId) return b;
        return BillRow{};
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return ours().cancelled; }, 5000));
    // item(0) can be null while the list is empty, so it is checked before its text is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->item(0) && rows->item(0)->text().contains("Cancelled"); }, 5000));
    EXPECT_FALSE(p.shell().findChild<QPushButton*>("purchaseReturn")->isVisible());
    EXPECT_FALSE(p.shell().findChild<QPushButton*>("purchaseCancel")->isVisible());

    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->state() == shell::UndoState::Undone; }, 5000));
    EXPECT_FALSE(ours().cancelled);
}

}  // namespace
}  // namespace features::purchase

namespace features::purchase {
namespace {

// Supplier, bill number and one item typed by keys, quantity and rate with
// Enter between, Ctrl+A: the bill is saved, the stock goes up, the item
// remembers the rate and the next empty bill waits for its first item.
TEST(PurchaseEntryScreen, ABillTypedByKeysIsSaved) {
    Program p;
    // One onBook call reads the first supplier, a goods item without batch tracking and that
    // item's stock before the test; COALESCE gives 0 when the item has no movements yet.
    const auto [supplierName, itemId, itemName, stockBefore] = p.onBook([](app::db::Session& s) {
        const auto sup = s.select("SELECT name FROM parties WHERE kind = 'supplier' AND deleted_at IS NULL ORDER BY id LIMIT 1");
        const auto item = s.select(R"(
            SELECT id, name FROM items WHERE deleted_at IS NULL AND kind = 'goods' AND track_batches = 0 ORDER BY id LIMIT 1)");
        const auto id = item[0]["id"].toInt();
        return std::tuple{sup[0]["name"].toText(), id, item[0]["name"].toText(),
                          s.select("SELECT COALESCE(sum(qty), 0) FROM stock_movements WHERE item_id = ?", {id})[0].at(0).toInt()};
    });
    p.go("purchase.entry");
    // Loaded once the totals show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.find<QLabel>("purchaseTotal")->text().isEmpty(); }, 5000));
    auto* supplier = p.find<QWidget>("purchaseSupplier");
    ASSERT_TRUE(QTest::qWaitFor([&] { return supplier->isAncestorOf(p.focus()); }, 5000));
    QTest::keyClicks(p.focus(), QString::fromStdString(supplierName));
    QTest::keyClick(p.focus(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.focus()->objectName() == "purchaseBillNo"; }, 5000));
    QTest::keyClicks(p.focus(), "KB-12");
    QTest::keyClick(p.focus(), Qt::Key_Return);
    auto* items = p.find<QWidget>("purchaseItemPicker");
    ASSERT_TRUE(items->isAncestorOf(p.focus()));
    QTest::keyClicks(p.focus(), QString::fromStdString(itemName));
    QTest::keyClick(p.focus(), Qt::Key_Return);
    // Focus lands on an editor inside the quantity NumberField, so its parent's name is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.focus()->parentWidget()->objectName() == "purchaseQty"; }, 5000));
    // 12 units, later found in stock as 12000 thousandths.
    QTest::keyClicks(p.focus(), "12");
    QTest::keyClick(p.focus(), Qt::Key_Return);
    ASSERT_EQ(p.focus()->parentWidget()->objectName(), "purchaseRate");
    // The rate field may already hold a rate; it is emptied through the text property so 37.5 is
    // not typed onto it.
    p.focus()->setProperty("text", QString());
    // 37.5 rupees is 3750 paise, the purchase rate checked below.
    QTest::keyClicks(p.focus(), "37.5");
    QTest::keyClick(p.focus(), Qt::Key_Return);
    EXPECT_TRUE(items->isAncestorOf(p.focus()));
    QTest::keyClick(p.focus(), Qt::Key_A, Qt::ControlModifier);

    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->isOpen(); }, 5000));
    // bills()[0] is taken as the bill just saved, so the list is relied on to put the newest
    // first.
    const auto bill = p.bills()[0];
    EXPECT_EQ(bill.refNo, "KB-12");
    EXPECT_EQ(bill.partyName, supplierName);
    EXPECT_EQ(bill.lineCount, 1);
    // The structured bindings are copied into the lambda by init-captures.
    p.onBook([&, itemId = itemId, stockBefore = stockBefore](app::db::Session& s) {
        EXPECT_EQ(s.select("SELECT purchase_rate FROM items WHERE id = ?", {itemId})[0].at(0).toInt(), 3750);
        EXPECT_EQ(s.select("SELECT COALESCE(sum(qty), 0) FROM stock_movements WHERE item_id = ?", {itemId})[0].at(0).toInt(),
                  stockBefore + 12000);
        // No purchase entry draft is left once the bill is saved.
        EXPECT_EQ(s.select("SELECT count(*) FROM drafts WHERE kind = 'purchase.entry'")[0].at(0).toInt(), 0);
        return 0;
    });
    EXPECT_TRUE(items->isAncestorOf(p.focus()));
    // An empty bill number shows the screen has moved on to a new bill.
    EXPECT_EQ(p.find<QLineEdit>("purchaseBillNo")->text(), "");
}

}  // namespace
}  // namespace features::purchase

namespace features::purchase {
namespace {

// A return started for a supplier offers that supplier's bills; filling from
// one brings its lines, and Ctrl+A saves the return against it.
TEST(PurchaseEntryScreen, AReturnIsFilledFromTheSuppliersBill) {
    Program p;
    const auto bill = p.bills();
    ASSERT_FALSE(bill.empty());
    // The last listed bill, which the test requires to be a purchase rather than a return.
    const BillRow bought = bill.back();
    ASSERT_EQ(bought.kind, Kind::Purchase);
    // The type param debit_note opens the entry screen as a return.
    p.go("purchase.entry", {{"type", "debit_note"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.find<QLabel>("purchaseTotal")->text().isEmpty(); }, 5000));
    // Focus starts on the supplier, as in the bill test, so the name is typed straight in.
    QTest::keyClicks(p.focus(), QString::fromStdString(bought.partyName));
    QTest::keyClick(p.focus(), Qt::Key_Return);
    auto* against = p.find<QComboBox>("purchaseReturnOf");
    ASSERT_NE(against, nullptr);
    // Index 0 of the combo is not a bill; bills start at 1 and carry their voucher id as item
    // data.
    ASSERT_TRUE(QTest::qWaitFor([&] { return against->count() >= 2; }, 5000));
    EXPECT_EQ(against->itemData(1).toLongLong(), bought.id);
    against->setCurrentIndex(1);
    p.find<QPushButton>("purchaseFillFromBill")->click();
    auto* lines = p.find<QTableWidget>("purchaseLines");
    // Filling copies every line of the bill, so the row count matches its lineCount.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines->rowCount() == bought.lineCount; }, 5000));
    QTest::keyClick(p.focus(), Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->isOpen(); }, 5000));
    const auto after = p.bills();
    EXPECT_EQ(after[0].kind, Kind::Return);
    // The whole bill is returned, so both totals are equal.
    EXPECT_EQ(after[0].total, bought.total);
    // The return's voucher points back to the bought bill through reference_voucher_id.
    EXPECT_EQ(p.onBook([&](app::db::Session& s) {
                  return s.select("SELECT reference_voucher_id FROM vouchers WHERE id = ?", {after[0].id})[0].at(0).toInt();
              }),
              bought.id);
}

}  // namespace
}  // namespace features::purchase
