/*
 * Drives the cheque life cycle through recordMoney and the cheque calls on the MoneyBook fixture:
 * recording a cheque receipt or payment, then depositing, clearing or bouncing it and undoing each
 * step, and the two lists. Each test records through the fixture's record helper, acts inside its
 * own book.tx, and checks the outcome with raw SQL, balances and refusal codes. The ChequeUndo
 * that a mark call returns is passed back to the matching undo, so that struct carries the only
 * memory of the earlier state.
 */
#include "app/money/cheques.h"

#include <gtest/gtest.h>

#include "app/khata/khata.h"
#include "app/money/money_fixture.h"

namespace app::money {
namespace {

using posting::PaymentMode;

// Two helpers on the fixture: a bounce run in its own transaction with no owner PIN, and the
// customer party's balance read through khata.
class Cheques : public MoneyBook {
protected:
    // The user defaults to id 1; the tests that call this without a user expect that id to be
    // allowed to bounce, which needs bill.cancel.
    ChequeUndo bounce(std::int64_t chequeId, std::int64_t user = 1) {
        return book.tx([&](db::Tx& tx) {
            return markChequeBounced(tx, chequeId, user, std::nullopt, book.clock);
        });
    }
    // Gives raw paise. A cheque receipt of 40000 leaves this at -40000, so a negative figure means
    // the party has paid in.
    std::int64_t rameshBalance() {
        return book.session([&](db::Session& s) { return khata::partyBalance(s, ramesh); }).count();
    }
};

// Clearing changes only the status and cleared_on. The bank was already raised when the receipt
// was recorded, so the voucher count must not move and the bank balance stays at the cheque's
// amount.
TEST_F(Cheques, ReceivedThenClearedThenUndone) {
    const auto done = record(chequeIn(40000));
    const auto vouchersBefore = book.count("SELECT count(*) FROM vouchers");
    const auto undo = book.tx(
        [&](db::Tx& tx) { return markChequeCleared(tx, *done.chequeId, staff, book.clock); });
    EXPECT_EQ(chequeStatus(*done.chequeId), "cleared");
    // cleared_on takes the fixture clock's day.
    EXPECT_EQ(book.select("SELECT cleared_on FROM cheques WHERE id = ?", {*done.chequeId})[0]
                  .at(0)
                  .toText(),
              "2026-12-14");
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers"), vouchersBefore)
        << "clearing posts nothing";
    EXPECT_EQ(balanceOf("bank"), 40000);

    // A cleared cheque is no longer open, so even the owner can neither clear it again nor bounce
    // it.
    EXPECT_EQ(
        refusal([&](db::Tx& tx) { markChequeCleared(tx, *done.chequeId, owner, book.clock); }),
        "chequeNotOpen");
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  markChequeBounced(tx, *done.chequeId, owner, std::nullopt, book.clock);
              }),
              "chequeNotOpen");

    book.tx([&](db::Tx& tx) { undoChequeCleared(tx, undo, staff, book.clock); });
    // The undo puts back the status saved in the ChequeUndo and nulls cleared_on.
    EXPECT_EQ(chequeStatus(*done.chequeId), "pending");
    EXPECT_TRUE(book.select("SELECT cleared_on FROM cheques WHERE id = ?", {*done.chequeId})[0]
                    .at(0)
                    .isNull());
    // Undone once is undone: a second undo finds it open and refuses.
    EXPECT_EQ(refusal([&](db::Tx& tx) { undoChequeCleared(tx, undo, owner, book.clock); }),
              "chequeNotOpen");
}

// Trace: the receipt leaves the party at -40000 and the bank at 40000. The bounce journal debits
// the party 40000 and credits the bank 40000, bringing both to 0. The undo cancels that journal,
// which takes the party back to -40000.
TEST_F(Cheques, ReceivedThenBouncedPutsTheUdhaarBackAndUndoTakesItAway) {
    const auto done = record(chequeIn(40000, "881"));
    EXPECT_EQ(rameshBalance(), -40000);

    const auto undo = bounce(*done.chequeId);
    ASSERT_TRUE(undo.journalId);
    EXPECT_EQ(chequeStatus(*done.chequeId), "bounced");
    // bounce_voucher_id ties the cheque to its journal; the undo is expected to clear it.
    EXPECT_EQ(book.count("SELECT bounce_voucher_id FROM cheques WHERE id = ?", {*done.chequeId}),
              *undo.journalId);
    const auto j = book.select("SELECT type, date, narration FROM vouchers WHERE id = ?",
                               {*undo.journalId})[0];
    EXPECT_EQ(j["type"].toText(), "journal");
    EXPECT_EQ(j["date"].toText(), "2026-12-14");
    // The narration uses the same "Cheque " plus number form that recordMoney gives a cheque
    // voucher with no note.
    EXPECT_EQ(j["narration"].toText(), "Cheque 881 bounced");
    EXPECT_EQ(entriesOf(*undo.journalId), (Entries{{"Ramesh", 40000}, {"bank", -40000}}));
    EXPECT_EQ(rameshBalance(), 0);
    EXPECT_EQ(balanceOf("bank"), 0);

    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  markChequeBounced(tx, *done.chequeId, owner, std::nullopt, book.clock);
              }),
              "chequeNotOpen")
        << "a second bounce would take the money out twice";
    // Still exactly one journal, so the refused second bounce wrote nothing.
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers WHERE type = 'journal'"), 1);

    book.tx([&](db::Tx& tx) { undoChequeBounced(tx, undo, owner, std::nullopt, book.clock); });
    EXPECT_EQ(chequeStatus(*done.chequeId), "pending");
    EXPECT_TRUE(
        book.select("SELECT bounce_voucher_id FROM cheques WHERE id = ?", {*done.chequeId})[0]
            .at(0)
            .isNull());
    // The journal is cancelled, not deleted, so it stays countable in vouchers.
    EXPECT_EQ(voucherStatus(*undo.journalId), "cancelled");
    EXPECT_EQ(rameshBalance(), -40000);
}

// When the movement names a bank ledger, the cheque stores it as its money ledger. The bounce then
// credits that ledger and leaves the system bank untouched at zero.
TEST_F(Cheques, ABounceTakesTheMoneyOutOfTheAccountThatGotIt) {
    MoneyMovement m = chequeIn(40000);
    m.bankLedgerId = hdfc;
    const auto done = record(m);
    const auto undo = bounce(*done.chequeId);
    EXPECT_EQ(entriesOf(*undo.journalId), (Entries{{"Ramesh", 40000}, {"hdfc", -40000}}));
    EXPECT_EQ(balanceOf("hdfc"), 0);
    EXPECT_EQ(balanceOf("bank"), 0);
}

// An issued cheque reverses the sides: the bank is debited and the supplier party credited.
TEST_F(Cheques, AnIssuedChequeBouncesTheOtherWay) {
    MoneyMovement m = chequeIn(7000);
    m.direction = Direction::Out;
    m.partyId = gupta;
    const auto done = record(m);
    const auto undo = bounce(*done.chequeId);
    EXPECT_EQ(entriesOf(*undo.journalId), (Entries{{"bank", 7000}, {"Gupta Wholesale", -7000}}));
}

// With the year locked the bounce must be refused. The test does not fix the code; the pending
// status and the zero journal count show the transaction rolled back whole.
TEST_F(Cheques, ABounceInAClosedYearChangesNothing) {
    const auto done = record(chequeIn(40000));
    book.exec("UPDATE financial_years SET is_locked = 1 WHERE label = '2026-27'");
    EXPECT_NE(refusal([&](db::Tx& tx) {
                  markChequeBounced(tx, *done.chequeId, owner, std::nullopt, book.clock);
              }),
              "");
    EXPECT_EQ(chequeStatus(*done.chequeId), "pending");
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers WHERE type = 'journal'"), 0);
}

// Staff lacks bill.cancel, so the bounce is refused and the cheque stays pending. The same user
// with an owner PIN typed on the spot is expected to get through.
TEST_F(Cheques, BouncingNeedsTheCancelRight) {
    const auto done = record(chequeIn(40000));
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  markChequeBounced(tx, *done.chequeId, staff, std::nullopt, book.clock);
              }),
              "notAllowed");
    EXPECT_EQ(chequeStatus(*done.chequeId), "pending");
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  markChequeBounced(tx, *done.chequeId, staff, std::string_view("1234"),
                                    book.clock);
              }),
              "");
}

// undoMoney cancels the cheque along with its voucher, so a later bounce finds it gone.
TEST_F(Cheques, AChequeWithoutItsVoucherNeverBounces) {
    const auto undone = record(chequeIn(40000, "1"));
    book.tx([&](db::Tx& tx) { undoMoney(tx, undone, owner, std::nullopt, book.clock); });
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  markChequeBounced(tx, *undone.chequeId, owner, std::nullopt, book.clock);
              }),
              "chequeGone");

    // Left open by some older path while its voucher went: still refused.
    const auto stale = record(chequeIn(40000, "2"));
    // Raw SQL cancels only the voucher and leaves its cheque pending. The bounce, the due list and
    // the full list must all still treat that cheque as gone.
    book.exec("UPDATE vouchers SET status = 'cancelled' WHERE id = " +
              std::to_string(stale.voucherId));
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  markChequeBounced(tx, *stale.chequeId, owner, std::nullopt, book.clock);
              }),
              "chequeGone");
    EXPECT_TRUE(book.session([&](db::Session& s) { return chequesDue(s, "2026-12-14"); }).empty());
    EXPECT_TRUE(book.session([&](db::Session& s) { return listCheques(s); }).empty());
    // An id with no row gives the same code as a cheque whose voucher is gone.
    EXPECT_EQ(
        refusal([&](db::Tx& tx) { markChequeBounced(tx, 9999, owner, std::nullopt, book.clock); }),
        "chequeGone");
}

// Five cheques: dated today, post-dated, issued with an earlier date, cleared, and undone.
// Expected list order: open ones first, newest cheque date first ("later", "today", "issued"),
// then the cleared one. The undone cheque is cancelled, so it is left out.
TEST_F(Cheques, ListsShowOpenChequesFirstAndDueOnlyReceivedOnesDatedByToday) {
    const auto today = record(chequeIn(100, "today"));
    MoneyMovement later = chequeIn(200, "later");
    later.cheque.date = "2026-12-20";
    const auto postDated = record(later);
    MoneyMovement out = chequeIn(300, "issued");
    out.direction = Direction::Out;
    out.partyId = gupta;
    out.cheque.date = "2026-12-01";
    const auto issued = record(out);
    const auto cleared = record(chequeIn(400, "cleared"));
    book.tx([&](db::Tx& tx) { markChequeCleared(tx, *cleared.chequeId, owner, book.clock); });
    const auto gone = record(chequeIn(500, "gone"));
    book.tx([&](db::Tx& tx) { undoMoney(tx, gone, owner, std::nullopt, book.clock); });

    const auto all = book.session([&](db::Session& s) { return listCheques(s); });
    std::vector<std::string> numbers;
    for (const auto& c : all) numbers.push_back(c.number);
    EXPECT_EQ(numbers, (std::vector<std::string>{"later", "today", "issued", "cleared"}));
    // all[1] is the cheque dated today; its party text comes from the party row.
    EXPECT_EQ(all[1].party, "Ramesh");

    // Due on the fixture's day, received only: the post-dated cheque fails the date test, the
    // issued one the direction, and the cleared one the open test, so one cheque remains.
    const auto due = book.session([&](db::Session& s) { return chequesDue(s, "2026-12-14"); });
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].id, *today.chequeId);
    // All adds the issued cheque. Due lists sort by cheque date ascending, so its earlier date
    // puts it first.
    const auto both = book.session(
        [&](db::Session& s) { return chequesDue(s, "2026-12-14", DueDirection::All); });
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].id, *issued.chequeId) << "oldest cheque date first";
    (void)postDated;
}

// A deposited cheque still counts as open, so it stays in the due list.
TEST_F(Cheques, ADepositKeepsTheChequeOpenUntilItClearsOrBounces) {
    const auto done = record(chequeIn(40000));
    const auto undo = book.tx([&](db::Tx& tx) {
        return markChequeDeposited(tx, *done.chequeId, "2026-12-15", owner, book.clock);
    });
    EXPECT_EQ(chequeStatus(*done.chequeId), "deposited");
    EXPECT_EQ(book.session([&](db::Session& s) { return chequesDue(s, "2026-12-14"); }).size(), 1u);
    book.tx([&](db::Tx& tx) { undoChequeDeposited(tx, undo, owner, book.clock); });
    EXPECT_EQ(chequeStatus(*done.chequeId), "pending");
    // The undo restores the deposit_date saved before, which recordMoney had set to the cheque's
    // own date, the fixture's day.
    EXPECT_EQ(book.select("SELECT deposit_date FROM cheques WHERE id = ?", {*done.chequeId})[0]
                  .at(0)
                  .toText(),
              "2026-12-14");

    book.tx([&](db::Tx& tx) {
        markChequeDeposited(tx, *done.chequeId, "2026-12-15", owner, book.clock);
    });
    // Bouncing a deposited cheque saves "deposited" as the status before, so undoing the bounce
    // returns it to deposited rather than pending.
    const auto bounced = bounce(*done.chequeId);
    EXPECT_EQ(bounced.status, "deposited");
    book.tx([&](db::Tx& tx) { undoChequeBounced(tx, bounced, owner, std::nullopt, book.clock); });
    EXPECT_EQ(chequeStatus(*done.chequeId), "deposited");
}

}  // namespace
}  // namespace app::money
