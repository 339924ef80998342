/*
 * Sets up a gtest fixture over a fresh company book with one staff user, one customer, one
 * supplier and a second bank account. SetUp runs three transactions: it creates the book, has the
 * owner add the staff user, then adds the two parties and the bank account. That last step
 * overwrites the account's ledger code so tests can find it by code. The helpers either run one
 * call in its own transaction (record, refusal) or read back rows that were written (entriesOf,
 * balanceOf, chequeStatus, voucherStatus). This lets tests check what actually reached the tables.
 * The id fields stay zero until SetUp has run.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/errors.h"
#include "app/money/cheques.h"
#include "app/money/money.h"
#include "app/users/users.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::money {

using Entries = std::vector<std::pair<std::string, std::int64_t>>;

// A shop with a customer, a supplier, a staff member and a second bank
// account coded `hdfc`, on the pinned day 2026-12-14.
class MoneyBook : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        staff = book.tx([&](db::Tx& tx) {
            // The staff user is made by `owner` and is the role the tests use when money out,
            // contra and bank accounts must be refused for lack of a right.
            return users::createUser(tx, owner, "Meena", users::Role::Staff, "5555",
                                     users::DetailedView::No, book.clock);
        });
        book.tx([&](db::Tx& tx) {
            ramesh = tarlo::test::addParty(tx, {.name = "Ramesh"});
            gupta = tarlo::test::addParty(
                tx, {.name = "Gupta Wholesale", .kind = tarlo::test::PartyKind::Supplier});
            hdfc = addBankAccount(tx, {.name = "HDFC"}, owner, std::nullopt, book.clock);
            // The code is set after the insert so that entriesOf and balanceOf, which match on
            // coalesce(code, name), report this account as `hdfc` and not by its display name.
            tx.execute("UPDATE ledgers SET code = 'hdfc' WHERE id = ?", {hdfc});
        });
    }

    // The key of the `errors` text the user would read, or empty when it worked.
    std::string refusal(const std::function<void(db::Tx&)>& work) {
        // The catch sits outside book.tx, so the key is read only after the transaction has been
        // left; tests then count rows to show nothing stayed.
        try {
            book.tx(work);
        } catch (const std::exception& e) {
            return errorText(e).key;
        }
        return "";
    }

    // User 1 is the same id as `owner`, and no owner PIN is passed, so a movement that needs a PIN
    // must go through recordMoney directly.
    RecordedMoney record(const MoneyMovement& m, std::int64_t user = 1) {
        return book.tx(
            [&](db::Tx& tx) { return recordMoney(tx, m, user, std::nullopt, book.clock); });
    }
    // A received cheque from the customer, with bank name and cheque date filled. The number is
    // taken by value and moved in, so callers can pass padded text to test trimming.
    MoneyMovement chequeIn(std::int64_t amount, std::string number = "000123") {
        return {.direction = Direction::In,
                .date = "2026-12-14",
                .partyId = ramesh,
                .amount = Paise{amount},
                .mode = posting::PaymentMode::Cheque,
                .cheque = {.number = std::move(number), .bankName = "SBI", .date = "2026-12-14"}};
    }

    // Ledger code (a party's ledger by its name) and amount, in posting order.
    Entries entriesOf(std::int64_t voucherId) {
        // Rows are sorted by line_no with id breaking ties. A party's ledger has no code, so
        // coalesce falls back to the party's name, while cash and bank appear under their codes.
        Entries out;
        for (const auto& r : book.select(R"(
                SELECT coalesce(l.code, l.name) AS ledger, e.amount
                FROM ledger_entries e
                JOIN ledgers l ON l.id = e.ledger_id
                WHERE e.voucher_id = ?
                ORDER BY e.line_no, e.id)",
                                         {voucherId}))
            out.emplace_back(r["ledger"].toText(), r["amount"].toInt());
        return out;
    }
    std::int64_t balanceOf(const std::string& codeOrName) {
        // Opening balance plus the sum of every entry on the ledger; coalesce makes a ledger with
        // no entries report its opening alone. For example, opening 0 with entries of +500000 and
        // -500000 gives 0.
        return book.count(R"(
            SELECT l.opening_balance + coalesce((SELECT sum(amount) FROM ledger_entries WHERE ledger_id = l.id), 0)
            FROM ledgers l
            WHERE coalesce(l.code, l.name) = ?)",
                          {codeOrName});
    }
    std::string chequeStatus(std::int64_t id) {
        // Takes the first row without checking, so the id must exist.
        return book.select("SELECT status FROM cheques WHERE id = ?", {id})[0].at(0).toText();
    }
    std::string voucherStatus(std::int64_t id) {
        return book.select("SELECT status FROM vouchers WHERE id = ?", {id})[0].at(0).toText();
    }

    tarlo::test::CompanyBook book;
    // Assumed to be user 1, the same default that record uses.
    std::int64_t owner = 1;
    // Filled by SetUp, like the ids below; zero before it runs.
    std::int64_t staff = 0;
    std::int64_t ramesh = 0;
    std::int64_t gupta = 0;
    std::int64_t hdfc = 0;
};

}  // namespace app::money
