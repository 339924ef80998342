#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/books/lifecycle.h"
#include "app/sale/held_bills.h"
#include "features/sale/bill_dialogs.h"
#include "features/sale/bill_screen.h"
#include "features/sale/item_box.h"
#include "shell/app_shell.h"
#include "shell/number_field.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::sale {
namespace {

// The program signed in to the practice shop as its owner, with the keys a
// cashier presses.
struct Program : tarlo::test::TestProgram {
    Program() {
        start();
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    QWidget* focus() { return QApplication::focusWidget(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QWidget* to = focus() ? focus() : static_cast<QWidget*>(&program->window);
        QTest::keyClick(to, static_cast<Qt::Key>(k), m);
    }
    // The bill screen, loaded, with the focus in the item box.
    BillScreen* openBill(nlohmann::json params = nlohmann::json::object()) {
        BillScreen* old = shell().currentWidget() ? shell().currentWidget()->findChild<BillScreen*>() : nullptr;
        go("sale.bill", std::move(params));
        return waitForBill(old);
    }
    // The bill screen on show once it has loaded; a new one when `old` is given.
    BillScreen* waitForBill(BillScreen* old = nullptr) {
        BillScreen* bill = nullptr;
        const bool ready = tarlo::test::waitFor([&] {
            bill = shell().currentWidget() ? shell().currentWidget()->findChild<BillScreen*>() : nullptr;
            return bill && bill != old && bill->isLoaded();
        });
        return ready ? bill : nullptr;
    }
    QLineEdit* itemInput(BillScreen* bill) { return bill->itemBox()->input(); }
    // Letters in the item box, Enter, then the quantity and Enter.
    void addByName(BillScreen* bill, const QString& letters, const char* qty) {
        auto* input = itemInput(bill);
        input->setFocus();
        for (const QChar c : letters)
            QTest::sendKeyEvent(QTest::Click, input, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::keyClick(input, Qt::Key_Return);
        answerQuantity(qty);
    }
    void answerQuantity(const char* qty) {
        QuantityDialog* dialog = nullptr;
        ASSERT_TRUE(tarlo::test::waitFor([&] { return (dialog = shell().findChild<QuantityDialog*>()) && dialog->isVisible(); }));
        QTest::keyClicks(dialog->input(), qty);
        QTest::keyClick(dialog->input(), Qt::Key_Return);
        ASSERT_TRUE(tarlo::test::waitFor([&] { return shell().findChild<QuantityDialog*>() == nullptr; }));
        // The offscreen platform does not hand the window back its focus.
        QApplication::setActiveWindow(&program->window);
    }
    // A scanner: the whole code 10 ms a character, then Enter as fast.
    void scan(QWidget* input, const QString& code) {
        ulong at = 5'000'000;
        for (const QChar c : code) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c.unicode() - '0'), Qt::NoModifier, QString(c));
            press.setTimestamp(at += 10);
            QApplication::sendEvent(input, &press);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        enter.setTimestamp(at + 10);
        QApplication::sendEvent(input, &enter);
    }
    void pickCustomer(const char* letters) {
        key(Qt::Key_P, Qt::AltModifier);
        QTest::keyClicks(focus(), letters);
        QTest::qWait(100);
        key(Qt::Key_Return);
    }
    QString message() {
        auto* line = shell().findChild<QLabel*>("billMessage");
        return line && line->isVisible() ? line->text() : QString();
    }
    std::string text(const std::string& sql) {
        return onBook([sql](app::db::Session& s) { return s.select(sql)[0].at(0).toText(); });
    }
    std::int64_t itemId(const std::string& name) { return count("SELECT id FROM items WHERE name = '" + name + "'"); }
    std::int64_t stockOf(const std::string& name) {
        return count("SELECT coalesce(sum(qty), 0) FROM stock_movements WHERE item_id = " +
                     std::to_string(itemId(name)));
    }
};

// A whole bill as a cashier makes it: a name in Latin letters with 1.5,
// another with a sum for its quantity, one typed in Devanagari, one scanned,
// a customer, a split between cash and UPI with the rest as udhaar, Ctrl+A.
// The book then holds exactly that bill; a return against it gives back
// what was sold and takes the udhaar back.
TEST(BillScreen, WholeBillByKeysAndItsReturn) {
    Program p;
    auto* bill = p.openBill();
    ASSERT_NE(bill, nullptr);
    const std::string tea = p.text("SELECT barcode FROM items WHERE name = 'Tea 250 g'");
    ASSERT_FALSE(tea.empty());
    const auto sugarBefore = p.stockOf("Sugar (loose)"), teaBefore = p.stockOf("Tea 250 g");

    p.addByName(bill, "sugar", "1.5");
    p.addByName(bill, "chawal", "2x3");
    p.addByName(bill, "नमक", "2");
    p.scan(p.itemInput(bill), QString::fromStdString(tea));
    ASSERT_TRUE(tarlo::test::waitFor([&] { return bill->state().lines.size() == 4; })) << p.message().toStdString();
    // The same item again joins its line.
    p.addByName(bill, "sugar", "1");
    ASSERT_EQ(bill->state().lines.size(), 4u);
    EXPECT_EQ(bill->state().lines[0].qty, app::MilliQty{2500});
    EXPECT_EQ(bill->state().lines[1].qty, app::MilliQty{6000});
    EXPECT_EQ(bill->state().lines[2].name, "Iodised salt 1 kg");
    EXPECT_EQ(bill->state().lines[3].qty, app::MilliQty{1000});

    p.pickCustomer("Anil Desh");
    ASSERT_TRUE(tarlo::test::waitFor([&] { return bill->state().partyId.has_value(); }));
    // 2.5 kg sugar at 46, 6 kg rice at 60, 2 salt at 28, one tea at 140.
    const std::int64_t total = 11500 + 36000 + 5600 + 14000;
    auto* split = p.shell().findChild<QPushButton*>("paySplit");
    ASSERT_NE(split, nullptr);
    QTest::mouseClick(split, Qt::LeftButton);
    auto* cash = p.shell().findChild<shell::NumberField*>("splitCash");
    auto* upi = p.shell().findChild<shell::NumberField*>("splitUpi");
    ASSERT_TRUE(cash && upi);
    cash->input()->selectAll();
    QTest::keyClicks(cash->input(), "300");
    QTest::keyClick(cash->input(), Qt::Key_Tab);
    upi->input()->setFocus();
    QTest::keyClicks(upi->input(), "200");
    QTest::keyClick(upi->input(), Qt::Key_Tab);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return bill->state().split.upi == app::Paise{20000}; }));
    EXPECT_EQ(bill->state().pay, app::sale::Pay::Split);

    const auto before = p.count("SELECT count(*) FROM vouchers WHERE type = 'sale'");
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return p.count("SELECT count(*) FROM vouchers WHERE type = 'sale'") == before + 1; }))
        << p.message().toStdString();
    const auto id = p.count("SELECT max(id) FROM vouchers WHERE type = 'sale'");
    const auto v = [&](const std::string& column) {
        return p.count("SELECT " + column + " FROM vouchers WHERE id = " + std::to_string(id));
    };
    EXPECT_EQ(v("total"), total);
    EXPECT_EQ(v("party_id"), p.count("SELECT id FROM parties WHERE name = 'Anil Deshmukh'"));
    EXPECT_EQ(p.count("SELECT count(*) FROM voucher_lines WHERE voucher_id = " + std::to_string(id)), 4);
    EXPECT_EQ(p.count("SELECT qty FROM voucher_lines WHERE line_no = 1 AND voucher_id = " + std::to_string(id)), 2500);
    EXPECT_EQ(p.count("SELECT group_concat(mode || ':' || amount, ',') IS NOT NULL FROM voucher_payments"), 1);
    EXPECT_EQ(p.text("SELECT group_concat(mode || ':' || amount, ',') FROM (SELECT mode, amount FROM voucher_payments "
                     "WHERE voucher_id = " + std::to_string(id) + " ORDER BY id)"),
              "cash:30000,upi:20000");
    EXPECT_EQ(p.count("SELECT sum(amount) FROM ledger_entries WHERE voucher_id = " + std::to_string(id)), 0);
    // What was not paid is on Anil's account.
    EXPECT_EQ(p.count("SELECT sum(e.amount) FROM ledger_entries e JOIN parties pa ON pa.ledger_id = e.ledger_id "
                      "WHERE pa.name = 'Anil Deshmukh' AND e.voucher_id = " + std::to_string(id)),
              total - 50000);
    EXPECT_EQ(p.stockOf("Sugar (loose)"), sugarBefore - 2500);
    EXPECT_EQ(p.stockOf("Tea 250 g"), teaBefore - 1000);
    // The screen starts afresh and remembers the bill just made.
    ASSERT_TRUE(tarlo::test::waitFor([&] { return bill->state().lines.empty(); }));
    auto* last = p.shell().findChild<QPushButton*>("lastBill");
    ASSERT_TRUE(last && last->isVisible());
    EXPECT_EQ(p.count("SELECT count(*) FROM drafts"), 0);

    // The return: every line as sold, paid back into the udhaar.
    auto* ret = p.openBill({{"returnOf", id}});
    ASSERT_NE(ret, nullptr) << p.message().toStdString();
    ASSERT_EQ(ret->state().lines.size(), 4u);
    EXPECT_EQ(ret->state().pay, app::sale::Pay::Credit);
    EXPECT_FALSE(ret->itemBox()->isVisible());
    // Only one kilo of the sugar comes back; more than was sold is capped.
    auto* sugarQty = p.shell().findChild<QLineEdit*>("lineQty0");
    ASSERT_NE(sugarQty, nullptr);
    sugarQty->setFocus();
    sugarQty->selectAll();
    QTest::keyClicks(sugarQty, "1");
    QTest::keyClick(sugarQty, Qt::Key_Return);
    auto* riceQty = p.shell().findChild<QLineEdit*>("lineQty1");
    riceQty->setFocus();
    riceQty->selectAll();
    QTest::keyClicks(riceQty, "9");
    QTest::keyClick(riceQty, Qt::Key_Return);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return ret->state().lines[0].qty == app::MilliQty{1000}; }));
    EXPECT_EQ(ret->state().lines[1].qty, app::MilliQty{6000});
    const auto sugarAfterSale = p.stockOf("Sugar (loose)");
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return p.count("SELECT count(*) FROM vouchers WHERE type = 'credit_note'") == 1; }))
        << p.message().toStdString();
    const auto back = p.count("SELECT max(id) FROM vouchers WHERE type = 'credit_note'");
    EXPECT_EQ(p.count("SELECT reference_voucher_id FROM vouchers WHERE id = " + std::to_string(back)), id);
    EXPECT_EQ(p.count("SELECT total FROM vouchers WHERE id = " + std::to_string(back)), 4600 + 36000 + 5600 + 14000);
    EXPECT_EQ(p.count("SELECT count(*) FROM voucher_payments WHERE voucher_id = " + std::to_string(back)), 0);
    EXPECT_EQ(p.stockOf("Sugar (loose)"), sugarAfterSale + 1000);
}

// The refusals a cashier meets: udhaar for a walk-in (the focus goes to the
// customer box), a code no item has, and a sixth bill on hold.
TEST(BillScreen, WalkInUdhaarUnknownCodeAndSixthHold) {
    Program p;
    auto* bill = p.openBill();
    ASSERT_NE(bill, nullptr);
    p.addByName(bill, "sugar", "1");
    p.key(Qt::Key_3, Qt::AltModifier);
    ASSERT_EQ(bill->state().pay, app::sale::Pay::Credit);
    p.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(p.message(), "A walk-in customer pays the full amount. Pick a customer for udhaar.");
    EXPECT_EQ(p.focus()->objectName(), p.shell().findChild<QWidget*>("customerPicker")->findChild<QLineEdit*>()->objectName());
    EXPECT_EQ(p.count("SELECT count(*) FROM vouchers WHERE type = 'sale' AND date = '2026-12-14'"), 0);

    p.scan(p.itemInput(bill), "99999999");
    EXPECT_EQ(p.message(), "No item has barcode 99999999. Add it from the Stock area.");

    for (int n = 1; n <= 5; ++n) {
        ASSERT_NE(bill, nullptr);
        if (n > 1) p.addByName(bill, "chawal", "1");
        p.key(Qt::Key_F11);
        ASSERT_TRUE(tarlo::test::waitFor([&] { return p.count("SELECT count(*) FROM held_bills") == n; }));
        bill = p.waitForBill(bill);
    }
    p.addByName(bill, "chawal", "1");
    p.key(Qt::Key_F11);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return !p.message().isEmpty(); }));
    EXPECT_EQ(p.message(), "5 bills are already on hold. Finish one of them first.");
    EXPECT_EQ(p.count("SELECT count(*) FROM held_bills"), 5);
}

// A bill left half made is written as a draft within moments, and offered
// back when the bill screen is opened again.
TEST(BillScreen, DraftWrittenAndResumed) {
    Program p;
    auto* bill = p.openBill();
    ASSERT_NE(bill, nullptr);
    p.addByName(bill, "sugar", "2");
    const auto key = bill->draftKey();
    ASSERT_TRUE(tarlo::test::waitFor([&] { return p.count("SELECT count(*) FROM drafts WHERE key = '" + key + "'") == 1; }));
    p.go("home");
    ASSERT_TRUE(tarlo::test::waitFor([&] { return p.shell().findChild<BillScreen*>() == nullptr; }));
    tarlo::test::acceptMessageBoxes(1);
    bill = p.openBill();
    ASSERT_NE(bill, nullptr);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return bill->draftKey() == key; }));
    ASSERT_EQ(bill->state().lines.size(), 1u);
    EXPECT_EQ(bill->state().lines[0].qty, app::MilliQty{2000});
}

// Undo straight after saving cancels the bill and brings the same lines
// back on screen in a draft of their own, saying so.
TEST(BillScreen, UndoAfterSaveBringsTheBillBack) {
    Program p;
    auto* bill = p.openBill();
    ASSERT_NE(bill, nullptr);
    p.addByName(bill, "sugar", "2");
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return p.count("SELECT count(*) FROM vouchers WHERE type = 'sale'") > 0; }));
    const auto id = p.count("SELECT max(id) FROM vouchers WHERE type = 'sale'");
    const auto number = p.text("SELECT number FROM vouchers WHERE id = " + std::to_string(id));
    ASSERT_TRUE(tarlo::test::waitFor([&] { return bill->state().lines.empty(); }));
    auto* toast = p.shell().findChild<shell::UndoToast*>("undoToast");
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(toast->undo());
    ASSERT_TRUE(tarlo::test::waitFor([&] {
        return p.count("SELECT count(*) FROM vouchers WHERE status = 'cancelled' AND id = " + std::to_string(id)) == 1;
    }));
    auto* back = p.waitForBill(bill);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->state().lines.size(), 1u);
    EXPECT_EQ(back->state().lines[0].qty, app::MilliQty{2000});
    EXPECT_EQ(p.message(), QString("Bill #%1 is undone. It is back on screen to fix.").arg(QString::fromStdString(number)));
}

// The next customer's items go straight in after Ctrl+A.
TEST(BillScreen, NextBillTypedRightAfterSaving) {
    Program p;
    auto* bill = p.openBill();
    ASSERT_NE(bill, nullptr);
    p.addByName(bill, "sugar", "1");
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return bill->state().lines.empty(); }));
    p.addByName(bill, "sugar", "2");
    ASSERT_EQ(bill->state().lines.size(), 1u);
    EXPECT_EQ(bill->state().lines[0].qty, app::MilliQty{2000});
}

// The counter has the window to itself: no rail and no display tools, and
// they are back on the ordinary bill screen.
TEST(BillScreen, CounterTakesTheWholeWindow) {
    Program p;
    const auto shown = [&](const char* name) {
        auto* w = p.shell().findChild<QWidget*>(name);
        return w && w->isVisible();
    };
    ASSERT_NE(p.openBill(), nullptr);
    EXPECT_TRUE(shown("rail"));
    EXPECT_TRUE(shown("displayTools"));
    p.go("sale.counter", nlohmann::json::object());
    ASSERT_NE(p.waitForBill(), nullptr);
    EXPECT_FALSE(shown("rail"));
    EXPECT_FALSE(shown("displayTools"));
}

// Ctrl+P saves the bill and offers it to the printer; a cancelled print
// dialog leaves the bill saved and says nothing was sent.
TEST(BillScreen, SaveAndPrintWithTheDialogCancelled) {
    Program p;
    auto* bill = p.openBill();
    ASSERT_NE(bill, nullptr);
    p.addByName(bill, "sugar", "1");
    int dialogs = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible()) {
                ++dialogs;
                d->reject();
            }
    });
    closer.start(20);
    const auto before = p.count("SELECT count(*) FROM vouchers WHERE type = 'sale' AND status = 'active'");
    p.key(Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return dialogs > 0; }));
    EXPECT_EQ(p.count("SELECT count(*) FROM vouchers WHERE type = 'sale' AND status = 'active'"), before + 1);
    EXPECT_TRUE(bill->state().lines.empty());
    EXPECT_FALSE(p.message().contains("printer"));
}

// Changing a saved bill opens it as it was, keeps its number and date, and
// saves the new quantity over the old.
TEST(BillScreen, ChangingASavedBillKeepsItsNumber) {
    Program p;
    auto* bill = p.openBill();
    ASSERT_NE(bill, nullptr);
    p.addByName(bill, "sugar", "2");
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return p.count("SELECT count(*) FROM vouchers WHERE type = 'sale'") > 0; }));
    const auto id = std::to_string(p.count("SELECT max(id) FROM vouchers WHERE type = 'sale'"));
    const auto number = p.text("SELECT number FROM vouchers WHERE id = " + id);

    auto* change = p.openBill({{"voucherId", std::stoll(id)}});
    ASSERT_NE(change, nullptr) << p.message().toStdString();
    EXPECT_EQ(change->mode().mode, app::sale::Mode::Edit);
    EXPECT_EQ(change->draftKey(), "sale:edit:" + id);
    auto* title = p.shell().findChild<QLabel*>("billTitle");
    EXPECT_EQ(title->text(), QString("Changing bill #%1").arg(QString::fromStdString(number)));
    ASSERT_EQ(change->state().lines.size(), 1u);
    auto* qty = p.shell().findChild<QLineEdit*>("lineQty0");
    qty->setFocus();
    qty->selectAll();
    QTest::keyClicks(qty, "3");
    QTest::keyClick(qty, Qt::Key_Return);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return change->state().lines[0].qty == app::MilliQty{3000}; }));
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return p.count("SELECT total FROM vouchers WHERE id = " + id) == 13800; }))
        << p.message().toStdString();
    EXPECT_EQ(p.text("SELECT number FROM vouchers WHERE id = " + id), number);
    EXPECT_EQ(p.count("SELECT count(*) FROM vouchers WHERE type = 'sale'"), 1);
    EXPECT_EQ(p.count("SELECT count(*) FROM drafts"), 0);
}

// A rate typed over the item's own asks once; "Save new rate" makes it the
// item's selling rate and the line's usual rate.
TEST(BillScreen, NewRateSavedForNextTime) {
    Program p;
    auto* bill = p.openBill();
    ASSERT_NE(bill, nullptr);
    p.addByName(bill, "sugar", "1");
    auto* rate = p.shell().findChild<QLineEdit*>("lineRate0");
    ASSERT_NE(rate, nullptr);
    rate->setFocus();
    rate->selectAll();
    QTest::keyClicks(rate, "48");
    tarlo::test::acceptMessageBoxes(1);
    QTest::keyClick(rate, Qt::Key_Return);
    ASSERT_TRUE(tarlo::test::waitFor([&] { return p.count("SELECT sale_rate FROM items WHERE name = 'Sugar (loose)'") == 4800; }))
        << p.message().toStdString();
    ASSERT_TRUE(tarlo::test::waitFor([&] { return bill->state().lines[0].baseRate == app::Paise{4800}; }));
    EXPECT_EQ(bill->state().lines[0].rate, app::Paise{4800});
}

}  // namespace
}  // namespace features::sale
