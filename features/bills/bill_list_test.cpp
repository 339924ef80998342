/*
 * Drives the running app through the test program to check two bill flows end to end: finding a
 * bill in the list by keyboard and opening it, and cancelling a bill with a reason and then
 * undoing it. The fixture seeds each bill straight into the book with SQL and the posting call,
 * then reads voucher state back with SQL to check what the screens did.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/books/lifecycle.h"
#include "app/posting/voucher_posting.h"
#include "shell/app_shell.h"
#include "shell/navigation.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::bills {
namespace {

struct Program : tarlo::test::TestProgram {
    Program() {
        start();
        // Enters practice mode with the owner PIN; the check on "frame" confirms the shell got
        // past the entry screens before any test navigates.
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    QWidget* focus() { return QApplication::focusWidget(); }
    // A GST-free bill of ₹`rupees` on udhaar to a party of its own.
    std::int64_t billTo(const std::string& party, const std::string& phone, std::int64_t rupees) {
        // The ledger, the party and the voucher are written in one transaction, so the bill's
        // party always has its own debtor ledger.
        return onBook([&](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) {
                const auto ledger = tx.execute(R"(
                        INSERT INTO ledgers (name, group_id, created_at)
                        VALUES (?, (SELECT id FROM ledger_groups WHERE code = 'sundry_debtors'), 'x'))",
                                               {party})
                                        .lastInsertId;
                const auto partyId = tx.execute(R"(
                        INSERT INTO parties (ledger_id, kind, name, phone, created_at, updated_at)
                        VALUES (?, 'customer', ?, ?, 'x', 'x'))",
                                                {ledger, party, phone})
                                         .lastInsertId;
                app::posting::TradeInput in;
                in.date = "2026-12-14";
                in.partyId = partyId;
                // Quantity is in thousandths and rate in paise, so one unit at 250 rupees is
                // MilliQty{1000} and Paise{25000}.
                in.lines.push_back({.description = "Service", .qty = app::MilliQty{1000},
                                    .rate = app::Paise{rupees * 100}});
                // Posts as the first owner user found; indexing [0] needs at least one owner row
                // in the book.
                const auto owner = tx.select("SELECT id FROM users WHERE role = 'owner' LIMIT 1")[0].at(0).toInt();
                return app::posting::createVoucher(tx, in, {.userId = owner}, clock).id;
            });
        });
    }
    std::string status(std::int64_t id) {
        return onBook([id](app::db::Session& s) {
            return s.select("SELECT status FROM vouchers WHERE id = ?", {id})[0].at(0).toText();
        });
    }
};

TEST(BillScreens, SearchByKeysAndOpenWithEnter) {
    Program p;
    p.billTo("Qadir Brothers", "9000011111", 150);
    const auto wanted = p.billTo("Zorawar Singh", "9988776655", 250);
    p.go("sale.list");
    auto* search = p.find<QLineEdit>("billSearch");
    ASSERT_NE(search, nullptr);
    auto* rows = p.find<QListWidget>("billRows");
    ASSERT_NE(rows, nullptr);
    search->setFocus();
    // Ctrl+F is pressed with the search already focused, and the digits are typed into whatever
    // then has focus, so the row count drops to one only if focus ends up on the search field.
    QTest::keyClick(search, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(p.focus(), "99887");  // a phone prefix
    // The list refreshes asynchronously, so the test waits up to five seconds for the filter to
    // apply instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->count() == 1; }, 5000));
    EXPECT_TRUE(rows->item(0)->text().contains("Zorawar Singh"));
    QTest::keyClick(p.focus(), Qt::Key_Return);
    ASSERT_NE(p.find<QWidget>("billView"), nullptr);
    // Enter on the single row must open that bill's view with its voucher id as the navigation
    // parameter.
    EXPECT_EQ(p.shell().navigator().current().params.value("voucherId", 0), wanted);

    p.go("sale.list");
    search = p.find<QLineEdit>("billSearch");
    ASSERT_NE(search, nullptr);
    // The text contains "%", so the empty state appears only if that character is matched
    // literally rather than as a match-all.
    QTest::keyClicks(search, "no such bill %");
    EXPECT_NE(p.find<QWidget>("billEmptyTitle"), nullptr);
}

TEST(BillScreens, CancelWithReasonAndUndo) {
    Program p;
    const auto id = p.billTo("Zorawar Singh", "9988776655", 250);
    p.go("sale.view", {{"voucherId", id}});
    auto* cancel = p.find<QPushButton>("cancelBill");
    ASSERT_NE(cancel, nullptr);

    bool blankRefused = false;
    // The handler runs on the next modal dialog, which is the cancel dialog opened by the click
    // below while its exec is blocking.
    tarlo::test::onNextModal([&](QWidget* dialog) {
        auto* other = dialog->findChild<QRadioButton*>("reasonOther");
        auto* yes = dialog->findChild<QPushButton*>("yesCancel");
        other->click();
        // With "Other" chosen and its field still empty, the confirm button must be disabled.
        blankRefused = !yes->isEnabled();
        QTest::keyClicks(dialog->findChild<QLineEdit*>("otherReason"), "  Wrong rate ");
        yes->click();
    });
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.status(id) == "cancelled"; }, 5000));
    EXPECT_TRUE(blankRefused);
    EXPECT_EQ(p.onBook([id](app::db::Session& s) {
                  return s.select("SELECT cancel_reason FROM vouchers WHERE id = ?", {id})[0].at(0).toText();
              }),
              "Wrong rate");
    auto* toast = p.shell().findChild<shell::UndoToast*>("undoToast");
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->isOpen(); }, 5000));
    EXPECT_TRUE(toast->undo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.status(id) == "active"; }, 5000));
    // After undo the voucher must be active again with exactly two ledger entries.
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM ledger_entries WHERE voucher_id = " + std::to_string(id)), 2);
}

}  // namespace
}  // namespace features::bills
