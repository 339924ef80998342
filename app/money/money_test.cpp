/*
 * Tests money in and out, contra transfers between own accounts, bank account creation and the
 * recent-voucher list against the MoneyBook fixture. Each test records through the money API
 * inside a transaction, then reads ledger_entries, vouchers and cheques back. From those rows it
 * checks postings, statuses, and that a refused call wrote nothing. Table-driven cases run in
 * loops, with SCOPED_TRACE naming the failing case. Settings are rewritten on each pass, but
 * vouchers from earlier passes stay in the book.
 */
#include "app/money/money.h"

#include <gtest/gtest.h>

#include "app/company/settings.h"
#include "app/money/money_fixture.h"

namespace app::money {
namespace {

using posting::PaymentMode;

// An empty subclass, so these tests report under the Money suite while sharing MoneyBook's setup.
class Money : public MoneyBook {};

TEST_F(Money, EachModeTakesOrGivesMoneyThroughItsLedger) {
    // One row per routing rule: `upiSetting` is what the UPI ledger setting holds, `chooseHdfc`
    // fills bankLedgerId with the fixture's second account, and `ledger` is the code expected on
    // the money side.
    struct Case {
        const char* name;
        Direction direction;
        PaymentMode mode;
        std::optional<std::string> upiSetting;
        bool chooseHdfc;
        const char* ledger;
    };
    // As these rows expect, cash always lands in `cash`. UPI goes to the ledger the setting names,
    // falling back to `bank` when the setting is unset or names no ledger. Bank mode ignores the
    // setting but takes a chosen bank, and cheque out uses `bank`.
    const Case cases[] = {
        {"cash in", Direction::In, PaymentMode::Cash, std::nullopt, false, "cash"},
        {"cash ignores a chosen bank", Direction::In, PaymentMode::Cash, std::nullopt, true,
         "cash"},
        {"upi by default", Direction::In, PaymentMode::Upi, std::nullopt, false, "bank"},
        {"upi to the setting's ledger", Direction::In, PaymentMode::Upi, "hdfc", false, "hdfc"},
        {"upi setting naming nothing", Direction::In, PaymentMode::Upi, "gone", false, "bank"},
        {"bank mode ignores the upi setting", Direction::In, PaymentMode::Bank, "hdfc", false,
         "bank"},
        {"chosen bank wins", Direction::In, PaymentMode::Bank, std::nullopt, true, "hdfc"},
        {"cash out", Direction::Out, PaymentMode::Cash, std::nullopt, false, "cash"},
        {"upi out", Direction::Out, PaymentMode::Upi, "hdfc", false, "hdfc"},
        {"cheque out", Direction::Out, PaymentMode::Cheque, "hdfc", false, "bank"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        book.tx([&](db::Tx& tx) {
            // nullopt is written as an empty JSON string rather than skipped, so each pass
            // overwrites the setting left by the previous case.
            company::writeSetting(tx, "billing.upi_ledger_code",
                                  c.upiSetting ? nlohmann::json(*c.upiSetting) : nlohmann::json(""),
                                  book.clock);
        });
        const bool in = c.direction == Direction::In;
        // Money in comes from the customer and money out goes to the supplier. A cheque number is
        // set on every case so that the cheque row passes its number check.
        MoneyMovement m{.direction = c.direction,
                        .date = "2026-12-14",
                        .partyId = in ? ramesh : gupta,
                        .amount = Paise{50000},
                        .mode = c.mode,
                        .bankLedgerId = c.chooseHdfc ? std::optional(hdfc) : std::nullopt,
                        .cheque = {.number = "778"}};
        const auto done = record(m);
        const std::string party = in ? "Ramesh" : "Gupta Wholesale";
        // A receipt puts +50000 on the money ledger and -50000 on the party; a payment is the
        // mirror image, with the party positive.
        const Entries expected = in ? Entries{{c.ledger, 50000}, {party, -50000}}
                                    : Entries{{party, 50000}, {c.ledger, -50000}};
        auto got = entriesOf(done.voucherId);
        // Both sides are sorted because this test checks which pair of lines was posted, not their
        // posting order.
        std::sort(got.begin(), got.end());
        auto want = expected;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(voucherStatus(done.voucherId), "active");
        EXPECT_EQ(book.select("SELECT type FROM vouchers WHERE id = ?", {done.voucherId})[0]
                      .at(0)
                      .toText(),
                  in ? "receipt" : "payment");
    }
}

TEST_F(Money, AnExpensePostsAPaymentWithoutAParty) {
    // book.count is used to read a single integer, here the id of the ledger coded `rent`.
    const auto rent = book.count("SELECT id FROM ledgers WHERE code = 'rent'");
    // With no partyId, the expense ledger stands as the counterpart. The note's surrounding spaces
    // are trimmed before it becomes the narration.
    const auto done = record({.direction = Direction::Out,
                              .date = "2026-12-14",
                              .ledgerId = rent,
                              .amount = Paise{120000},
                              .mode = PaymentMode::Cash,
                              .note = "  December  "});
    EXPECT_EQ(entriesOf(done.voucherId), (Entries{{"rent", 120000}, {"cash", -120000}}));
    const auto v =
        book.select("SELECT party_id, narration FROM vouchers WHERE id = ?", {done.voucherId})[0];
    EXPECT_TRUE(v["party_id"].isNull());
    EXPECT_EQ(v["narration"].toText(), "December");

    // The expense just posted is the only one this month, so it leads the list with a month total
    // of 120000. The loop checks that `round_off` is never offered as an expense.
    const auto list = book.session([&](db::Session& s) { return expenseLedgers(s, book.clock); });
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front().code, "rent") << "the most used comes first";
    EXPECT_EQ(list.front().monthTotal, Paise{120000});
    for (const auto& e : list) EXPECT_NE(e.code, "round_off");
}

TEST_F(Money, RefusalsComeBeforeAnythingIsWritten) {
    // A CA-role user, used to show that money in is gated by a right as well as money out.
    const auto ca = book.tx([&](db::Tx& tx) {
        return users::createUser(tx, owner, "Auditor", users::Role::Ca, "7777",
                                 users::DetailedView::No, book.clock);
    });
    MoneyMovement in = chequeIn(10000);
    struct Case {
        const char* name;
        MoneyMovement movement;
        std::int64_t user;
        const char* key;
    };
    // Each case changes one field of a valid cheque receipt, so each row fails for its own reason.
    MoneyMovement zero = in;
    zero.amount = Paise{0};
    MoneyMovement nobody = in;
    nobody.partyId.reset();
    MoneyMovement blank = in;
    // A number of only spaces counts as missing, so the check runs on the trimmed text.
    blank.cheque.number = "   ";
    MoneyMovement out = in;
    out.direction = Direction::Out;
    out.partyId = gupta;
    const Case cases[] = {
        {"no amount", zero, owner, "amountNeeded"},
        {"no party", nobody, owner, "partyNeeded"},
        {"no cheque number", blank, owner, "chequeNumberNeeded"},
        {"money in needs its right too", in, ca, "notAllowed"},
        {"money out needs money.out", out, staff, "notAllowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&](db::Tx& tx) {
                      recordMoney(tx, c.movement, c.user, std::nullopt, book.clock);
                  }),
                  c.key);
    }
    // None of the refused calls left a cheque or a voucher row behind.
    EXPECT_EQ(book.count("SELECT count(*) FROM cheques"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers"), 0);

    // The owner standing by types the PIN.
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  // This is the same staff payment refused above for lacking money.out; passing an
                  // owner PIN lets it through.
                  recordMoney(tx, out, staff, std::string_view("1234"), book.clock);
              }),
              "");
}

TEST_F(Money, AChequeWhosePostingFailsLeavesNoChequeBehind) {
    // Locking every financial year lets the movement pass validation and fail at posting; the
    // cheque row must not outlive that failure.
    book.exec("UPDATE financial_years SET is_locked = 1");
    EXPECT_NE(refusal([&](db::Tx& tx) {
                  recordMoney(tx, chequeIn(10000), owner, std::nullopt, book.clock);
              }),
              "");
    EXPECT_EQ(book.count("SELECT count(*) FROM cheques"), 0);
}

TEST_F(Money, AChequeIsRecordedWithItsVoucherAndGoesWithItsUndo) {
    // The padded number is stored trimmed as `004512` and reused in the narration. With no bank
    // chosen, the cheque is tied to the default `bank` ledger.
    const auto done = record(chequeIn(25000, " 004512 "));
    ASSERT_TRUE(done.chequeId);
    const auto c = book.select(R"(
        SELECT direction, party_id, voucher_id, number, bank_name, amount, cheque_date, deposit_date, status, bank_ledger_id
        FROM cheques
        WHERE id = ?)",
                               {*done.chequeId})[0];
    EXPECT_EQ(c["direction"].toText(), "received");
    EXPECT_EQ(c["party_id"].toInt(), ramesh);
    EXPECT_EQ(c["voucher_id"].toInt(), done.voucherId);
    EXPECT_EQ(c["number"].toText(), "004512");
    EXPECT_EQ(c["deposit_date"].toText(), "2026-12-14");
    EXPECT_EQ(c["status"].toText(), "pending");
    EXPECT_EQ(c["bank_ledger_id"].toInt(),
              book.count("SELECT id FROM ledgers WHERE code = 'bank'"));
    EXPECT_EQ(book.select("SELECT narration FROM vouchers WHERE id = ?", {done.voucherId})[0]
                  .at(0)
                  .toText(),
              "Cheque 004512");
    // voucher_payments links the voucher to its cheque, and that link is what ties the cheque to
    // the voucher's undo.
    EXPECT_EQ(
        book.count("SELECT cheque_id FROM voucher_payments WHERE voucher_id = ?", {done.voucherId}),
        *done.chequeId);

    // undoMoney takes the whole RecordedMoney, so it reaches the cheque along with the voucher.
    // Afterwards both are cancelled and the customer's balance nets to 0.
    book.tx([&](db::Tx& tx) { undoMoney(tx, done, owner, std::nullopt, book.clock); });
    EXPECT_EQ(voucherStatus(done.voucherId), "cancelled");
    EXPECT_EQ(chequeStatus(*done.chequeId), "cancelled");
    EXPECT_EQ(balanceOf("Ramesh"), 0);
}

TEST_F(Money, UndoIsRefusedOnceTheChequeHasMovedOn) {
    const auto done = record(chequeIn(25000));
    // Clearing moves the cheque out of `pending`. The undo is then refused, and neither the
    // voucher nor the cheque changes status.
    book.tx([&](db::Tx& tx) { markChequeCleared(tx, *done.chequeId, owner, book.clock); });
    EXPECT_EQ(refusal([&](db::Tx& tx) { undoMoney(tx, done, owner, std::nullopt, book.clock); }),
              "chequeNotOpen");
    EXPECT_EQ(voucherStatus(done.voucherId), "active");
    EXPECT_EQ(chequeStatus(*done.chequeId), "cleared");
}

TEST_F(Money, ContraMovesMoneyBetweenOwnAccountsOnly) {
    const auto cash = book.count("SELECT id FROM ledgers WHERE code = 'cash'");
    const auto bank = book.count("SELECT id FROM ledgers WHERE code = 'bank'");
    // Beyond what the drawer holds: the screen warns, the books allow it.
    const auto moved = book.tx([&](db::Tx& tx) {
        // The fields are from, to, amount, date and note: cash is credited and bank debited. Cash
        // starts at zero here, so its balance ends at -500000.
        return recordContra(tx, {cash, bank, Paise{500000}, "2026-12-14", " slip 44 "}, owner,
                            std::nullopt, book.clock);
    });
    EXPECT_EQ(entriesOf(moved.id), (Entries{{"bank", 500000}, {"cash", -500000}}));
    EXPECT_EQ(balanceOf("cash"), -500000);

    const auto rameshLedger = book.count("SELECT ledger_id FROM parties WHERE id = ?", {ramesh});
    struct Case {
        const char* name;
        ContraMove move;
        std::int64_t user;
        const char* key;
    };
    // In order: staff lack the right, a zero amount, the same ledger on both sides, and a party's
    // ledger, which is neither cash nor bank.
    const Case cases[] = {
        {"staff", {cash, bank, Paise{100}, "2026-12-14", ""}, staff, "notAllowed"},
        {"nothing", {cash, bank, Paise{0}, "2026-12-14", ""}, owner, "amountNeeded"},
        {"same", {cash, cash, Paise{100}, "2026-12-14", ""}, owner, "sameAccount"},
        {"a party", {cash, rameshLedger, Paise{100}, "2026-12-14", ""}, owner, "notMoneyAccount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&](db::Tx& tx) {
                      recordContra(tx, c.move, c.user, std::nullopt, book.clock);
                  }),
                  c.key);
    }

    // Undo is by voucher id alone; cancelling the voucher brings cash back to 0.
    book.tx([&](db::Tx& tx) { undoContra(tx, moved.id, owner, std::nullopt, book.clock); });
    EXPECT_EQ(voucherStatus(moved.id), "cancelled");
    EXPECT_EQ(balanceOf("cash"), 0);
}

TEST_F(Money, ABankAccountStartsWithItsBalanceAndIsListedAfterCash) {
    const auto id = book.tx([&](db::Tx& tx) {
        // The name is trimmed and also copied to bank_name, and the IFSC is upper-cased. The
        // opening of 1500000 becomes the account's balance.
        return addBankAccount(tx,
                              {.name = " ICICI Current ",
                               .accountNo = "001234567890",
                               .ifsc = "icic0001234",
                               .opening = Paise{1500000}},
                              owner, std::nullopt, book.clock);
    });
    const auto row = book.select(
        "SELECT name, bank_name, ifsc, opening_balance FROM ledgers WHERE id = ?", {id})[0];
    EXPECT_EQ(row["name"].toText(), "ICICI Current");
    EXPECT_EQ(row["bank_name"].toText(), "ICICI Current");
    EXPECT_EQ(row["ifsc"].toText(), "ICIC0001234");

    const auto accounts = book.session([&](db::Session& s) { return listMoneyAccounts(s); });
    // At least cash, the default bank, the fixture's account and this new one. Cash is listed
    // first as the default, and the newest account comes last.
    ASSERT_GE(accounts.size(), 4u);
    EXPECT_EQ(accounts.front().code, "cash");
    EXPECT_TRUE(accounts.front().isDefault);
    EXPECT_EQ(accounts.front().kind, AccountKind::Cash);
    EXPECT_EQ(accounts.back().id, id);
    EXPECT_EQ(accounts.back().kind, AccountKind::Bank);
    EXPECT_EQ(accounts.back().balance, Paise{1500000});
    EXPECT_EQ(accounts.back().accountNo, "001234567890");

    // Staff lack the right to add an account, and a name of only spaces counts as missing.
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  addBankAccount(tx, {.name = "Axis"}, staff, std::nullopt, book.clock);
              }),
              "notAllowed");
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  addBankAccount(tx, {.name = "  "}, owner, std::nullopt, book.clock);
              }),
              "bankNameNeeded");

    // With every year locked, an account carrying an opening amount is refused, and the ledger
    // count shows no row was added.
    book.exec("UPDATE financial_years SET is_locked = 1");
    const auto before = book.count("SELECT count(*) FROM ledgers");
    EXPECT_NE(refusal([&](db::Tx& tx) {
                  addBankAccount(tx, {.name = "Axis", .opening = Paise{100}}, owner, std::nullopt,
                                 book.clock);
              }),
              "")
        << "an opening balance would move a closed year's balance sheet";
    EXPECT_EQ(book.count("SELECT count(*) FROM ledgers"), before);
}

TEST_F(Money, RecentVouchersNameTheCounterLedger) {
    const auto rent = book.count("SELECT id FROM ledgers WHERE code = 'rent'");
    // Three payments on rising dates. The latest is undone, so only two active payments remain,
    // listed newest first.
    record({.direction = Direction::Out,
            .date = "2026-12-10",
            .ledgerId = rent,
            .amount = Paise{100},
            .mode = PaymentMode::Cash});
    const auto newest = record({.direction = Direction::Out,
                                .date = "2026-12-12",
                                .partyId = gupta,
                                .amount = Paise{200},
                                .mode = PaymentMode::Upi});
    const auto cancelled = record({.direction = Direction::Out,
                                   .date = "2026-12-13",
                                   .partyId = gupta,
                                   .amount = Paise{300},
                                   .mode = PaymentMode::Cash});
    book.tx([&](db::Tx& tx) { undoMoney(tx, cancelled, owner, std::nullopt, book.clock); });

    const auto list = book.session(
        [&](db::Session& s) { return recentVouchers(s, {posting::VoucherType::Payment}); });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, newest.voucherId);
    EXPECT_EQ(list[0].party, "Gupta Wholesale");
    EXPECT_EQ(list[0].mode, "upi");
    // For an expense, the counter ledger appears under its display name rather than its code.
    EXPECT_EQ(list[1].ledger, "Shop Rent");
}

}  // namespace
}  // namespace app::money
