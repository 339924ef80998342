/*
 * Drives the money screens through the whole program by keystrokes, then checks both what the
 * screens show and what the book holds through SQL counts. Program starts the app, signs in to the
 * practice shop with its owner PIN, and adds helpers to type, press keys, wait for focus by object
 * name, create a customer with an opening balance, and read the rows of a named list. Lists,
 * balances and notices fill in after the keystroke that causes them, so each check on them waits
 * with qWaitFor for up to five seconds instead of reading at once.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "app/books/lifecycle.h"
#include "app/parties/parties.h"
#include "shell/app_shell.h"
#include "shell/navigation.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::money {
namespace {

// The program signed in to the practice shop as its owner.
struct Program : tarlo::test::TestProgram {
    Program() {
        start();
        // Signing in should land on the main frame; if the practice PIN stops opening it, every
        // test fails here first.
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    QWidget* focus() { return QApplication::focusWidget(); }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // The key goes to whatever holds focus now, so each press follows wherever the last one
        // moved focus.
        QTest::keyClick(focus(), static_cast<Qt::Key>(k), m);
    }
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, focus(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    bool focusOn(const char* name) {
        // Returns false on time-out rather than failing, so the caller chooses ASSERT or EXPECT.
        return QTest::qWaitFor([&] { return focus() && focus()->objectName() == name; }, 5000);
    }
    std::int64_t customer(const std::string& name, app::Paise opening) {
        const app::Clock* c = &clock;
        const std::int64_t userId = program->lifecycle.user()->id;
        // The lambda holds the clock by pointer and the user id by value instead of reaching back
        // into the fixture; the party is created in its own transaction and its id returned.
        return onBook([name, opening, c, userId](app::db::Session& s) {
            return s.transaction([&](app::db::Tx& tx) {
                app::parties::NewParty party;
                party.name = name;
                party.openingBalance = opening;
                return app::parties::createParty(tx, party, userId, *c).partyId;
            });
        });
    }
    QStringList rows(const char* list) {
        QStringList out;
        // A list that does not exist yields an empty result, so a wait on it keeps polling instead
        // of crashing.
        if (auto* w = shell().findChild<QListWidget*>(list))
            for (int i = 0; i < w->count(); ++i) out << w->item(i)->text();
        return out;
    }
};

// Money in from a customer by UPI, all by keys; the khata then shows the
// payment and the balance it leaves.
TEST(MoneyScreens, UpiMoneyInShowsOnTheKhataPage) {
    Program p;
    // 150000 paise is ₹1,500, the figure the card shows before the payment.
    const auto id = p.customer("Zorawar Textiles", app::Paise{150000});

    p.go("money.inout");
    ASSERT_NE(p.find<QWidget>("moneyInout"), nullptr);
    auto* picker = p.find<QWidget>("moneyPartyIn");
    ASSERT_NE(picker, nullptr);
    // Focus lands inside the money-in picker as the screen opens, so typing searches parties at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isAncestorOf(p.focus()); }, 5000));
    auto* card = p.find<QLabel>("moneyCardName");
    EXPECT_EQ(card->text(), "Pick who paid you");
    p.type("Zorawar");
    auto* matches = picker->findChild<QListWidget*>("pickerList");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return matches->count() > 0 && matches->item(0)->text().startsWith("Zorawar Textiles"); }, 5000));
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.focusOn("moneyAmountInput"));
    auto* before = p.find<QLabel>("moneyCardBefore");
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->text(), QString::fromUtf8("Zorawar Textiles owes you ₹1,500"));
    // The amount field sums the expression: the receipt is ₹500 (50000 paise), and ₹1,500 − ₹500
    // leaves the ₹1,000 the after line and the notice show.
    p.type("400+100");
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.focusOn("moneyMode-cash"));
    // From the cash chip, key 2 moves to the UPI chip.
    p.key(Qt::Key_2);
    ASSERT_TRUE(p.focusOn("moneyMode-upi"));
    EXPECT_EQ(p.find<QLabel>("moneyCardAfter")->text(), QString::fromUtf8("After this, ₹1,000 is still to receive"));
    // Ctrl+A saves from the mode chips, with no need to return to a save button.
    p.key(Qt::Key_A, Qt::ControlModifier);

    auto* done = p.find<QLabel>("moneyDone");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), QString::fromUtf8("₹500 received from Zorawar Textiles\nZorawar Textiles now owes you ₹1,000"));
    // Exactly one receipt voucher for this party with a total of 50000 paise and a UPI payment
    // line.
    EXPECT_EQ(p.count("SELECT count(*) FROM vouchers v JOIN voucher_payments m ON m.voucher_id = v.id "
                      "WHERE v.type = 'receipt' AND v.party_id = " + std::to_string(id) +
                      " AND v.total = 50000 AND m.mode = 'upi'"),
              1);
    // The recent list refreshes after the save, so it is waited on rather than read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !p.rows("moneyRecent").filter("Zorawar Textiles").isEmpty(); }, 5000));

    p.go("parties.list");
    ASSERT_NE(p.find<QWidget>("khataList"), nullptr);
    ASSERT_TRUE(p.focusOn("khataSearch"));
    p.type("zorawar");
    // Search narrows the khata list to this one party before its row is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.rows("khataRows").size() == 1; }, 5000));
    EXPECT_TRUE(p.rows("khataRows").front().contains(QString::fromUtf8("₹1,000 To receive")));
    p.key(Qt::Key_Return);
    ASSERT_NE(p.find<QWidget>("khataPage"), nullptr);
    auto* balance = p.find<QLabel>("khataBalance");
    ASSERT_NE(balance, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !balance->text().isEmpty(); }, 5000));
    EXPECT_EQ(balance->text(), QString::fromUtf8("₹1,000  To receive"));
    EXPECT_EQ(p.find<QLabel>("khataSentence")->text(), "Zorawar Textiles has to pay you");
    const QStringList timeline = p.rows("khataTimeline");
    ASSERT_EQ(timeline.size(), 3);  // the month, the payment, the opening
    EXPECT_TRUE(timeline[1].contains("Payment received")) << timeline[1].toStdString();
    // The minus is the typographic sign, not a hyphen, so the expected text must match it exactly.
    EXPECT_TRUE(timeline[1].contains(QString::fromUtf8("−₹500   ·   Balance ₹1,000 To receive"))) << timeline[1].toStdString();
    EXPECT_EQ(timeline[2], QString::fromUtf8("Opening balance   ₹1,500 To receive"));
}

// Cash paid into the bank beyond what the drawer holds: warned, not stopped,
// and taken back whole by the notice's undo.
TEST(MoneyScreens, CashToBankBeyondTheDrawerWarnsThenUndoes) {
    Program p;
    // Drawer balance in paise: the opening balance of the ledger coded 'cash' plus the sum of its
    // entries, with coalesce giving 0 when it has none.
    const auto cashBalance = [&] {
        return p.count("SELECT l.opening_balance + coalesce(sum(e.amount), 0) FROM ledgers l "
                       "LEFT JOIN ledger_entries e ON e.ledger_id = l.id WHERE l.code = 'cash'");
    };
    const auto before = cashBalance();
    p.go("money.contra");
    ASSERT_NE(p.find<QWidget>("moneyContra"), nullptr);
    ASSERT_TRUE(p.focusOn("contraAmountInput"));
    // The destination list must hold at least two entries before typing, so the amount goes into a
    // form that has finished filling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.find<QComboBox>("contraTo")->count() >= 2; }, 5000));
    EXPECT_TRUE(p.find<QPushButton>("contraPair-cashToBank")->isChecked());
    // Two thousand rupees more than the drawer holds: a drawer of 500000 paise gives 5000 + 2000 =
    // 7000 rupees, which would leave it at −200000.
    const std::int64_t rupees = before / 100 + 2000;
    p.type(QString::number(rupees));
    auto* warning = p.find<QLabel>("contraWarning");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), "The drawer would go below zero. Check the amount.");
    // The warning does not block the save; the drawer then drops by the full amount in paise.
    p.key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cashBalance() == before - rupees * 100; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM vouchers WHERE type = 'contra' AND status = 'active'"), 1);

    auto* toast = p.shell().findChild<shell::UndoToast*>("undoToast");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->isOpen(); }, 5000));
    // undo() returning true means the toast took the undo; the drawer returns to its first figure
    // and no active contra voucher is left.
    EXPECT_TRUE(toast->undo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cashBalance() == before; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM vouchers WHERE type = 'contra' AND status = 'active'"), 0);
}

// A cheque taken with money in waits on the cheques list; its bounce puts the
// party's balance back, and the notice takes the bounce back again.
TEST(MoneyScreens, ChequeFromMoneyInBouncesAndComesBack) {
    Program p;
    // A zero opening balance, so the ₹750 received shows as exactly −75000 paise on the party's
    // ledger.
    const auto id = p.customer("Yashwant Hardware", app::Paise{0});
    // Party balance in paise, read through the party's own ledger: opening plus the sum of its
    // entries.
    const auto balance = [&] {
        return p.count("SELECT l.opening_balance + coalesce(sum(e.amount), 0) FROM parties pa JOIN ledgers l "
                       "ON l.id = pa.ledger_id LEFT JOIN ledger_entries e ON e.ledger_id = l.id WHERE pa.id = " +
                       std::to_string(id));
    };
    p.go("money.inout");
    auto* picker = p.find<QWidget>("moneyPartyIn");
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isAncestorOf(p.focus()); }, 5000));
    p.type("Yashwant");
    auto* matches = picker->findChild<QListWidget*>("pickerList");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return matches->count() > 0 && matches->item(0)->text().startsWith("Yashwant Hardware"); }, 5000));
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.focusOn("moneyAmountInput"));
    p.type("750");
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.focusOn("moneyMode-cash"));
    // Key 4 picks the cheque chip, and Return then moves focus into the cheque number field.
    p.key(Qt::Key_4);
    p.key(Qt::Key_Return);
    ASSERT_TRUE(p.focusOn("chequeNumber"));
    // A save with no cheque number is refused, with the reason shown on the form.
    p.key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(p.find<QLabel>("moneyMessage")->text(), "Type the cheque number");
    p.type("004512");
    p.key(Qt::Key_A, Qt::ControlModifier);
    // The party's balance drops by 75000 paise at the save even though the cheque itself is still
    // pending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return balance() == -75000; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM cheques WHERE number = '004512' AND status = 'pending' AND amount = 75000"), 1);

    p.go("money.cheques");
    ASSERT_NE(p.find<QWidget>("moneyCheques"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.rows("chequeRows").filter("004512").isEmpty(); }, 5000));
    EXPECT_TRUE(p.rows("chequeRows").front().contains("Yashwant Hardware"));
    // Alt+B bounces the cheque on the list, the one this test has just taken; the party's balance
    // goes back to 0.
    p.key(Qt::Key_B, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return balance() == 0; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM cheques WHERE number = '004512' AND status = 'bounced'"), 1);

    // The notice of the money in is still open until the bounce's takes its place.
    auto* toast = p.shell().findChild<shell::UndoToast*>("undoToast");
    // Looks through the toast's labels for "bounced", telling the bounce notice apart from the
    // earlier receipt notice.
    const auto saysBounced = [&] {
        for (auto* l : toast->findChildren<QLabel*>())
            if (l->text().contains("bounced")) return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->isOpen() && saysBounced(); }, 5000));
    // Undoing the bounce brings back −75000 and a pending cheque; the receipt itself is never
    // undone here.
    EXPECT_TRUE(toast->undo());
    ASSERT_TRUE(QTest::qWaitFor([&] { return balance() == -75000; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM cheques WHERE number = '004512' AND status = 'pending'"), 1);
}

}  // namespace
}  // namespace features::money
