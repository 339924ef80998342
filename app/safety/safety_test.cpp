/*
 * Tests trash, bring-back, the data check, the user guards and the activity-log lines, each on a
 * fresh company book from the test support. The fixture adds customer party 7 on ledger 100 and a
 * staff user with PIN 5555, next to owner user 1, whose PIN the tests use as 1234. `trashParty`
 * deletes the party the way a delete does, ledger included. `refusal` turns a bring-back attempt
 * into an error key, an exception message, or "" when it worked.
 */
#include <gtest/gtest.h>

#include "app/safety/bring_back.h"
#include "app/safety/data_check.h"
#include "app/safety/describe_activity.h"
#include "app/safety/trash.h"
#include "app/users/users.h"
#include "tests/support/company_book.h"

namespace app::safety {
namespace {

using namespace std::chrono;

class SafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        // Ledger 100 sits under sundry debtors and is the party's own ledger; the party row points
        // at it through ledger_id.
        book.exec(R"(INSERT INTO ledgers (id, name, group_id, created_at)
                     VALUES (100, 'Ravi', (SELECT id FROM ledger_groups WHERE code = 'sundry_debtors'), 'x'))");
        book.exec(R"(INSERT INTO parties (id, ledger_id, kind, name, created_at, updated_at)
                     VALUES (7, 100, 'customer', 'Ravi', 'x', 'x'))");
        // The staff id is kept for the permission cases; the acting user is the owner, 1.
        staff = book.tx([&](db::Tx& tx) {
            return users::createUser(tx, owner, "Meena", users::Role::Staff, "5555", users::DetailedView::No, book.clock);
        });
    }
    // Marks the ledger deleted in the same transaction as the party, so bring-back has a ledger to
    // restore along with it.
    std::int64_t trashParty() {
        return book.tx([&](db::Tx& tx) {
            const auto id = moveToTrash(tx, TrashEntity::Party, 7, "Ravi", owner, book.clock);
            tx.execute("UPDATE ledgers SET deleted_at = 'x' WHERE id = 100");
            return id;
        });
    }
    // An AppError gives its key, such as "notAllowed"; any other exception gives its message,
    // which is how the locked-year refusal reads below.
    std::string refusal(std::int64_t trashId, std::int64_t user, std::optional<std::string_view> pin) {
        try {
            book.tx([&](db::Tx& tx) { bringBack(tx, trashId, user, pin, book.clock); });
        } catch (const AppError& e) {
            return e.key();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    tarlo::test::CompanyBook book;
    std::int64_t owner = 1;
    std::int64_t staff = 0;
};

TEST_F(SafetyTest, TrashKeepsTheRecordAndPurgesTheEntryAfter30Days) {
    trashParty();
    EXPECT_EQ(book.count("SELECT count(*) FROM trash"), 1);
    // Moves the clock to one minute before purge_after, which is 30 days after deletion. The entry
    // stays, because purge removes only entries whose purge_after is strictly before now.
    book.clock.advance(duration_cast<milliseconds>(days(30) - minutes(1)));
    book.session([&](db::Session& s) { purgeTrash(s, book.clock); });
    EXPECT_EQ(book.count("SELECT count(*) FROM trash"), 1);
    // Two more minutes put the clock one minute past purge_after, so this purge removes the entry.
    book.clock.advance(minutes(2));
    book.session([&](db::Session& s) { purgeTrash(s, book.clock); });
    EXPECT_EQ(book.count("SELECT count(*) FROM trash"), 0);
    // Purging drops only the trash entry; the party row itself stays, marked deleted.
    EXPECT_EQ(book.count("SELECT count(*) FROM parties WHERE deleted_at IS NOT NULL"), 1);
}

TEST_F(SafetyTest, BringBackNeedsTheRightAndRestoresThePartyWithItsLedger) {
    const auto entry = trashParty();
    // A staff user is refused both with no PIN and with their own PIN, and the trash entry stays.
    EXPECT_EQ(refusal(entry, staff, std::nullopt), "notAllowed");
    EXPECT_EQ(refusal(entry, staff, "5555"), "notAllowed");  // a staff PIN is no owner PIN
    EXPECT_EQ(book.count("SELECT count(*) FROM trash"), 1);
    // With the owner's PIN typed, a staff user may bring the party back. That clears the trash
    // entry, undeletes the party and its ledger, and logs trash.restore with the label as summary.
    EXPECT_EQ(refusal(entry, staff, "1234"), "");  // the owner typed the PIN
    EXPECT_EQ(book.count("SELECT count(*) FROM parties WHERE deleted_at IS NULL"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM ledgers WHERE id = 100 AND deleted_at IS NULL"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM trash"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM activity_log WHERE action = 'trash.restore' AND summary = 'Ravi'"), 1);
}

// The undo of "Bring back" deletes again as deleting did: the party's ledger
// goes with it, and an item's opening value leaves the opening balances.
TEST_F(SafetyTest, SendingBackToTrashUndoesBringBack) {
    const auto party = trashParty();
    book.tx([&](db::Tx& tx) { bringBack(tx, party, owner, std::nullopt, book.clock); });
    book.tx([&](db::Tx& tx) { sendBackToTrash(tx, TrashEntity::Party, 7, "Ravi", owner, std::nullopt, book.clock); });
    EXPECT_EQ(book.count("SELECT count(*) FROM ledgers WHERE id = 100 AND deleted_at IS NOT NULL"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM trash WHERE entity = 'party' AND entity_id = 7 AND label = 'Ravi'"), 1);

    // Reads one ledger's opening balance by its code, through the same single-number query helper.
    const auto opening = [&](const char* code) {
        return book.count(std::string("SELECT opening_balance FROM ledgers WHERE code = '") + code + "'");
    };
    const auto stock = opening("stock");
    const auto capital = opening("capital");
    // The item goes in already deleted, with an opening value of 50000, and its trash entry is
    // written by hand. Bringing it back is therefore what first adds that value to the opening
    // balances.
    book.exec(R"(INSERT INTO items (id, name, unit_id, opening_value, deleted_at, created_at, updated_at)
                 VALUES (9, 'Rice', (SELECT id FROM units WHERE code = 'kg'), 50000, 'x', 'x', 'x'))");
    const auto item = book.tx([&](db::Tx& tx) {
        return tx.execute("INSERT INTO trash (entity, entity_id, label, deleted_at, purge_after) VALUES ('item', 9, 'Rice', 'x', 'z')")
            .lastInsertId;
    });
    book.tx([&](db::Tx& tx) { bringBack(tx, item, owner, std::nullopt, book.clock); });
    // Bring-back raises the stock ledger's opening balance by the item's 50000. Sending the item
    // back to trash takes it off again, leaving stock and capital where they started.
    EXPECT_EQ(opening("stock"), stock + 50000);
    book.tx([&](db::Tx& tx) { sendBackToTrash(tx, TrashEntity::Item, 9, "Rice", owner, std::nullopt, book.clock); });
    EXPECT_EQ(opening("stock"), stock);
    EXPECT_EQ(opening("capital"), capital);
    EXPECT_EQ(book.count("SELECT count(*) FROM items WHERE id = 9 AND deleted_at IS NOT NULL"), 1);
    // A staff user without the owner PIN may not send a record back to trash.
    EXPECT_THROW(book.tx([&](db::Tx& tx) {
        sendBackToTrash(tx, TrashEntity::Item, 9, "Rice", staff, std::nullopt, book.clock);
    }),
                 AppError);
}

TEST_F(SafetyTest, AVoucherOfAClosedYearStaysInTheTrash) {
    book.exec(R"(INSERT INTO vouchers (id, type, fy_id, number, seq, date, created_at, updated_at)
                 VALUES (1, 'sale', 1, '1', 1, '2026-06-01', 'x', 'x'))");
    const auto entry = book.tx([&](db::Tx& tx) {
        return moveToTrash(tx, TrashEntity::Voucher, 1, "Bill 1", owner, book.clock);
    });
    // Locks every financial year, so year 1, which holds the voucher, is locked.
    book.exec("UPDATE financial_years SET is_locked = 1");
    // This refusal is not an AppError, so refusal gives the exception's message text.
    EXPECT_EQ(refusal(entry, owner, std::nullopt), "financial year is locked: 2026-27");
    EXPECT_EQ(book.count("SELECT count(*) FROM trash"), 1);
}

TEST_F(SafetyTest, DataCheckNamesUnbalancedBillsBeforeTheBooksTotal) {
    book.session([&](db::Session& s) {
        // A freshly created book has nothing to report.
        EXPECT_TRUE(runDataCheck(s, owner, book.clock).problems.empty());
    });
    // Bill 17's entries sum to 500 − 499 = 1, so it is unbalanced. Bill 18 has no entries at all.
    // Sugar opens at 1000 and a sale takes out 1500, leaving −500, which is negative stock.
    book.exec(R"(INSERT INTO vouchers (id, type, fy_id, number, seq, date, total, created_at, updated_at)
                 VALUES (1, 'sale', 1, '17', 17, '2026-06-01', 500, 'x', 'x'),
                        (2, 'sale', 1, '18', 18, '2026-06-02', 900, 'x', 'x'))");
    book.exec(R"(INSERT INTO ledger_entries (voucher_id, ledger_id, amount, date, fy_id)
                 VALUES (1, 1, 500, '2026-06-01', 1), (1, 5, -499, '2026-06-01', 1))");
    book.exec(R"(INSERT INTO items (id, name, unit_id, opening_stock, created_at, updated_at)
                 VALUES (3, 'Sugar', 2, 1000, 'x', 'x'))");
    book.exec(R"(INSERT INTO stock_movements (item_id, date, qty, kind) VALUES (3, '2026-06-01', -1500, 'sale'))");
    const auto result = book.session([&](db::Session& s) { return runDataCheck(s, owner, book.clock); });
    std::vector<std::string> keys;
    for (const auto& p : result.problems) keys.push_back(p.key);
    // The three problems come back in this order: unbalanced bills, bills without entries, then
    // negative stock.
    EXPECT_EQ(keys, (std::vector<std::string>{"billUnbalanced", "billNoEntries", "negativeStock"}));
    // `examples` holds the bill numbers found; `id` is the voucher to open, here bill 18.
    EXPECT_EQ(result.problems[0].args.at("examples"), TextArg(std::string("17")));
    EXPECT_EQ(result.problems[1].args.at("id"), TextArg(std::int64_t{2}));
    // The log row's summary counts the problems found.
    EXPECT_EQ(book.select("SELECT summary FROM activity_log WHERE action = 'data.check' ORDER BY id DESC")[0]["summary"].toText(),
              "3 problems");

    // Running totals that drifted from the rows they sum.
    book.exec("UPDATE ledger_month_totals SET credit = credit + 7");
    book.exec("UPDATE stock_totals SET qty = 0");
    const auto drifted = book.session([&](db::Session& s) { return runDataCheck(s, owner, book.clock); });
    EXPECT_EQ(drifted.problems.back(), (Problem{"totalsOff", {{"count", std::int64_t{3}}}}));

    // A hand-made DataChecks tests checkProblems alone. The two integrity messages join with "; "
    // into one examples argument, and a books total of −250 is reported as booksOff with amount
    // 250.
    DataChecks damaged;
    damaged.integrity = {"row 3 missing from index x", "page 9 never used"};
    damaged.booksTotal = -250;
    const auto problems = checkProblems(damaged);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].args.at("examples"), TextArg(std::string("row 3 missing from index x; page 9 never used")));
    EXPECT_EQ(problems[1], (Problem{"booksOff", {{"amount", std::int64_t{250}}}}));
}

TEST(UserGuards, NeverTurnOffYourselfOrTheLastOwner) {
    tarlo::test::CompanyBook book;
    book.create();
    const auto key = [&](auto f) -> std::string {
        try {
            book.tx(f);
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    };
    const auto staff = book.tx([&](db::Tx& tx) {
        return users::createUser(tx, 1, "Meena", users::Role::Staff, "5555", users::DetailedView::No, book.clock);
    });
    // User 1 may not turn themself off, and may not drop to staff while they are the only owner.
    EXPECT_EQ(key([&](db::Tx& tx) { users::setActive(tx, 1, 1, false); }), "cannotTurnOffYourself");
    EXPECT_EQ(key([&](db::Tx& tx) { users::setRole(tx, 1, 1, users::Role::Staff); }), "lastOwner");
    // Once the staff user is made an owner, user 1 is no longer the last one, so the same change
    // now passes.
    EXPECT_EQ(key([&](db::Tx& tx) { users::setRole(tx, 1, staff, users::Role::Owner); }), "");
    EXPECT_EQ(key([&](db::Tx& tx) { users::setRole(tx, 1, 1, users::Role::Staff); }), "");
    // 5555 is the staff user's PIN, so choosing it is refused as taken; setting 1234 again is not.
    EXPECT_EQ(key([&](db::Tx& tx) { users::changePin(tx, staff, 1, {.pin = "5555"}, book.clock); }), "pinTaken");
    EXPECT_EQ(key([&](db::Tx& tx) { users::changePin(tx, staff, 1, {.pin = "1234"}, book.clock); }), "");  // own PIN again
}

TEST(DescribeActivity, LinesForLogRows) {
    const text::Texts texts;
    struct Case {
        const char* action;
        std::optional<std::string> summary;
        const char* line;
    };
    // The cases cover mapped voucher types, an unknown type, the backup triggers, the fallback to
    // the summary and to the action code, and the cheque undo actions.
    const Case cases[] = {
        {"voucher.create", "sale 17", "Sale bill #17 made"},
        {"voucher.cancel", "receipt R-4", "Money in #R-4 cancelled"},
        {"voucher.edit", "odd_type 9", "odd_type #9 changed"},
        {"backup.run", "auto", "Evening backup taken"},
        {"backup.run", "manual", "Backup taken"},
        {"trash.restore", "Ravi", "Ravi brought back from trash"},
        {"data.check", "3 problems", "Data check found problems"},
        {"settings.save", "Shop details", "Shop details"},
        {"settings.save", std::nullopt, "settings.save"},
        {"cheque.bounce", "000881", "Cheque 000881 marked bounced"},
        {"cheque.clear.undo", "000881", "Cheque 000881 put back as it was"},
        {"bank.add", "HDFC", "Bank account HDFC added"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeActivity(c.action, c.summary, text::Language::En, texts), c.line) << c.action;
    // The same row in Hindi comes from the Hindi texts, with the number put in the same way.
    EXPECT_EQ(describeActivity("voucher.create", "sale 17", text::Language::Hi, texts), "बिक्री बिल #17 बना");
}

}  // namespace
}  // namespace app::safety
