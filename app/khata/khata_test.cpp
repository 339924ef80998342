/*
 * Checks the khata module against a real company book: parties' timelines, running balances,
 * balance tones, credit limits and meters, statements, statement date presets, the dues list,
 * reminder ticks and the party list. A fixture creates the book and two parties, a customer and a
 * supplier. Helpers post sale and purchase bills and money vouchers through the posting and money
 * modules, so each expected value comes from entries the khata code reads back. Many tests change
 * rows directly with SQL to set opening balances, credit limits, addresses or trash marks.
 */
#include "app/khata/khata.h"

#include <gtest/gtest.h>

#include "app/money/money.h"
#include "app/posting/voucher_posting.h"
#include "app/users/users.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::khata {
namespace {

using parties::PartyKind;
using posting::PaymentMode;
using posting::VoucherType;

// Every test starts from a fresh book holding one customer, Ramesh, and one supplier, Gupta; the
// ids are filled in by SetUp.
class Khata : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        book.tx([&](db::Tx& tx) {
            ramesh = tarlo::test::addParty(tx, {.name = "Ramesh"});
            gupta = tarlo::test::addParty(
                tx, {.name = "Gupta Wholesale", .kind = tarlo::test::PartyKind::Supplier});
        });
    }

    // Posts a single-line bill whose line comes to the given total, with an optional cash payment
    // on it. Returns the new voucher's id.
    std::int64_t trade(VoucherType type, std::int64_t party, const std::string& date,
                       std::int64_t total, std::int64_t paidCash) {
        posting::TradeInput in;
        in.type = type;
        in.date = date;
        in.partyId = party;
        posting::LineInput line;
        line.description = "Goods";
        line.qty = MilliQty{1000};
        line.rate = Paise{total};
        in.lines.push_back(line);
        // A zero or negative paidCash adds no payment row, so the bill stays fully unpaid.
        if (paidCash > 0)
            in.payments.push_back({.mode = PaymentMode::Cash, .amount = Paise{paidCash}});
        return book
            .tx([&](db::Tx& tx) {
                return posting::createVoucher(tx, in, {.userId = owner}, book.clock);
            })
            .id;
    }
    // Records money in or out for a party through the money module and returns the voucher it
    // posted, so tests can trash or undo it later.
    std::int64_t money(money::Direction direction, std::int64_t party, const std::string& date,
                       std::int64_t amount, const std::string& note = "") {
        return book
            .tx([&](db::Tx& tx) {
                return money::recordMoney(tx,
                                          {.direction = direction,
                                           .date = date,
                                           .partyId = party,
                                           .amount = Paise{amount},
                                           .note = note},
                                          owner, std::nullopt, book.clock);
            })
            .voucherId;
    }
    // book.count returns the single value the query selects, here the party's ledger id rather
    // than a count.
    std::int64_t ledgerOf(std::int64_t party) {
        return book.count("SELECT ledger_id FROM parties WHERE id = ?", {party});
    }
    // The timeline is read per ledger, not per party, so the party id is first turned into its
    // ledger; from and to are left open when not given.
    std::vector<KhataRow> timeline(std::int64_t party, std::optional<std::string> from = {},
                                   std::optional<std::string> to = {}) {
        const auto ledger = ledgerOf(party);
        return book.session([&](db::Session& s) { return partyTimeline(s, ledger, from, to); });
    }
    using Shape = std::vector<std::tuple<std::string, std::int64_t, std::string>>;
    // Reduces rows to type, signed amount and narration so whole timelines can be compared in one
    // expectation.
    static Shape shape(const std::vector<KhataRow>& rows) {
        Shape out;
        for (const auto& r : rows) out.emplace_back(r.type, r.amount.count(), r.narration);
        return out;
    }

    tarlo::test::CompanyBook book;
    // Acts as the user id for every posting and undo in these tests.
    std::int64_t owner = 1;
    std::int64_t ramesh = 0;
    std::int64_t gupta = 0;
};

TEST_F(Khata, TimelineSplitsABillFromWhatWasPaidOnItInDateOrder) {
    const auto sale = trade(VoucherType::Sale, ramesh, "2026-12-12", 100000, 40000);
    // Typed later but dated earlier: the date decides the place.
    money(money::Direction::In, ramesh, "2026-12-10", 5000, "old dues");
    // With the earlier-dated receipt, the rows sort to 12-10, 12-12 (the bill and its cash part),
    // then 12-13.
    money(money::Direction::In, ramesh, "2026-12-13", 30000);

    auto rows = timeline(ramesh);
    EXPECT_EQ(shape(rows), (Shape{{"receipt", -5000, "old dues"},
                                  {"sale", 100000, ""},
                                  {"paid_on_bill", -40000, ""},
                                  {"receipt", -30000, ""}}));
    // The bill and the cash paid on it both point at the one sale voucher, as two entries with
    // adjacent ids.
    EXPECT_EQ(rows[1].voucherId, sale);
    EXPECT_EQ(rows[2].voucherId, sale);
    EXPECT_EQ(rows[2].entryId, rows[1].entryId + 1);
    EXPECT_EQ(rows[1].billTotal, Paise{100000});
    // Starting at 1000 the running balance ends at 1000 - 5000 + 100000 - 40000 - 30000 = 26000,
    // and the third row shows 56000, the balance after the bill's cash part.
    EXPECT_EQ(applyRunningBalance(rows, Paise{1000}), Paise{1000 - 5000 + 100000 - 40000 - 30000});
    EXPECT_EQ(rows[2].balance, Paise{1000 - 5000 + 60000});

    // A supplier's bill is a credit; what the shop paid on it follows.
    trade(VoucherType::Purchase, gupta, "2026-12-11", 50000, 20000);
    // For a supplier the signs flip: the purchase is -50000 and the 20000 paid out is +20000.
    EXPECT_EQ(shape(timeline(gupta)),
              (Shape{{"purchase", -50000, ""}, {"paid_on_bill", 20000, ""}}));

    // The range is inclusive and leaves out the receipts dated 12-10 and 12-13, keeping only the
    // sale's two rows.
    EXPECT_EQ(shape(timeline(ramesh, "2026-12-11", "2026-12-12")),
              (Shape{{"sale", 100000, ""}, {"paid_on_bill", -40000, ""}}));
}

// One receipt is trashed by setting deleted_at directly and one is cancelled through undoMoney;
// only the untouched one may remain.
TEST_F(Khata, TrashedAndCancelledVouchersLeaveTheTimeline) {
    const auto trashed = money(money::Direction::In, ramesh, "2026-12-10", 5000);
    const auto kept = money(money::Direction::In, ramesh, "2026-12-11", 7000);
    const auto cancelled = money(money::Direction::In, ramesh, "2026-12-12", 9000);
    book.exec("UPDATE vouchers SET deleted_at = '2026-12-14T06:00:00.000Z' WHERE id = " +
              std::to_string(trashed));
    book.tx([&](db::Tx& tx) {
        money::undoMoney(tx, {.voucherId = cancelled}, owner, std::nullopt, book.clock);
    });
    const auto rows = timeline(ramesh);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].voucherId, kept);
}

// A positive balance reads as Receive for any kind of party. A negative one is an Advance for a
// customer but Pay for a supplier or a party that is both. Zero is Settled.
TEST_F(Khata, ToneDependsOnTheSignAndOnWhoThePartyIs) {
    struct Case {
        std::int64_t balance;
        PartyKind kind;
        BalanceTone tone;
    };
    const Case cases[] = {
        {100, PartyKind::Customer, BalanceTone::Receive},
        {100, PartyKind::Supplier, BalanceTone::Receive},
        {-20000, PartyKind::Customer, BalanceTone::Advance},
        {-20000, PartyKind::Supplier, BalanceTone::Pay},
        {-20000, PartyKind::Both, BalanceTone::Pay},
        {0, PartyKind::Customer, BalanceTone::Settled},
        {0, PartyKind::Supplier, BalanceTone::Settled},
    };
    for (const auto& c : cases)
        EXPECT_EQ(balanceTone(Paise{c.balance}, c.kind), c.tone) << c.balance;
}

// No limit or a zero limit yields a state holding only the balance after. With limit 1000, 600
// plus 400 reaches exactly 1000 and leaves 0, so it is not over. Adding 401 gives 1001, leaves -1
// and is over.
TEST_F(Khata, CreditIsOverOnlyStrictlyAboveTheLimit) {
    EXPECT_EQ(creditState(std::nullopt, Paise{500}), (CreditState{.after = Paise{500}}));
    EXPECT_EQ(creditState(Paise{0}, Paise{500}), (CreditState{.after = Paise{500}}));
    EXPECT_EQ(creditState(Paise{1000}, Paise{600}, Paise{400}),
              (CreditState{Paise{1000}, Paise{1000}, Paise{0}, false}));
    EXPECT_EQ(creditState(Paise{1000}, Paise{600}, Paise{401}),
              (CreditState{Paise{1000}, Paise{1001}, Paise{-1}, true}));

    struct Case {
        std::int64_t balance;
        int percent;
        MeterTone tone;
    };
    // Against a 100000 limit, percent caps at 100 and never drops below 2, even at zero or
    // negative balances. The tone turns Warning once the balance goes above 80000, even though
    // 80001 still rounds down to 80 percent. It turns Bad only above the limit.
    const Case cases[] = {
        {150000, 100, MeterTone::Bad},  // ₹500 over a ₹1,000 limit, a full red bar
        {100000, 100, MeterTone::Warning}, {80001, 80, MeterTone::Warning},
        {80000, 80, MeterTone::Good},      {0, 2, MeterTone::Good},
        {-5000, 2, MeterTone::Good},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance);
        const auto m = creditMeter(Paise{100000}, Paise{c.balance});
        ASSERT_TRUE(m);
        EXPECT_EQ(m->percent, c.percent);
        EXPECT_EQ(m->tone, c.tone);
        // A negative balance, an advance, counts as nothing used.
        EXPECT_EQ(m->used, Paise{std::max<std::int64_t>(0, c.balance)});
    }
    EXPECT_FALSE(creditMeter(std::nullopt, Paise{100}));
    // Left is not clamped: 150000 against a 100000 limit leaves -50000.
    EXPECT_EQ(creditState(Paise{100000}, Paise{150000}).left, Paise{-50000});
}

// Expected numbers: opening 2500 plus the 10000 November sale gives 12500 before the range. The
// rows are sale +30000, paid -10000 and receipt -4000, so the first row shows 42500 and the
// statement closes at 28500. Totals are 30000 up and 14000 down.
TEST_F(Khata, StatementOpensWithEverythingBeforeAndClosesOnTheKhataBalance) {
    book.exec("UPDATE ledgers SET opening_balance = 2500 WHERE id = " +
              std::to_string(ledgerOf(ramesh)));
    trade(VoucherType::Sale, ramesh, "2026-11-20", 10000, 0);
    trade(VoucherType::Sale, ramesh, "2026-12-02", 30000, 10000);
    money(money::Direction::In, ramesh, "2026-12-14", 4000);

    const auto s = book.session(
        [&](db::Session& b) { return *loadStatement(b, ramesh, "2026-12-01", "2026-12-14"); });
    EXPECT_EQ(s.opening, Paise{12500});
    ASSERT_EQ(s.rows.size(), 3u);
    EXPECT_EQ(s.rows.front().balance, Paise{42500});
    EXPECT_EQ(s.closing, Paise{28500});
    // The closing balance of a range ending on the last entry must equal the party's khata balance
    // computed separately.
    EXPECT_EQ(s.closing, book.session([&](db::Session& b) { return partyBalance(b, ramesh); }));
    EXPECT_EQ(s.totalUp, Paise{30000});
    EXPECT_EQ(s.totalDown, Paise{14000});

    // A range with no entries still yields a statement whose closing equals its opening. An
    // unknown party id yields none.
    const auto empty = book.session(
        [&](db::Session& b) { return *loadStatement(b, ramesh, "2027-01-01", "2027-01-31"); });
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.closing, empty.opening);
    EXPECT_FALSE(book.session(
        [&](db::Session& b) { return loadStatement(b, 999, "2026-12-01", "2026-12-14"); }));
}

// Opening 50000 plus the 100000 sale gives 150000 on the first row. The 40000 paid brings it to
// 110000, which is 10000 over the 100000 limit.
TEST_F(Khata, ThePageRunsTheBalanceFromTheOpeningAndChecksTheLimit) {
    book.exec("UPDATE ledgers SET opening_balance = 50000 WHERE id = " +
              std::to_string(ledgerOf(ramesh)));
    book.exec("UPDATE parties SET credit_limit = 100000 WHERE id = " + std::to_string(ramesh));
    trade(VoucherType::Sale, ramesh, "2026-12-12", 100000, 40000);
    book.tx([&](db::Tx& tx) {
        // The reminder is marked with the balance at the time, and its date comes back as the
        // page's last reminder.
        markReminded(tx, ramesh, "2026-12-13", Reminded::Yes, Paise{110000}, owner, book.clock);
    });

    const auto page = book.session([&](db::Session& s) { return loadKhataPage(s, ramesh); });
    ASSERT_TRUE(page);
    EXPECT_EQ(page->opening, Paise{50000});
    ASSERT_EQ(page->timeline.size(), 2u);
    EXPECT_EQ(page->timeline[0].balance, Paise{150000});
    EXPECT_EQ(page->balance, Paise{110000});
    EXPECT_TRUE(page->credit.over);
    EXPECT_EQ(page->credit.left, Paise{-10000});
    EXPECT_EQ(page->lastReminder, "2026-12-13");

    // No entries: the balance is the opening.
    const auto supplier = book.session([&](db::Session& s) { return loadKhataPage(s, gupta); });
    EXPECT_EQ(supplier->balance, Paise{0});
    EXPECT_FALSE(supplier->credit.limit);
    EXPECT_FALSE(book.session([&](db::Session& s) { return loadKhataPage(s, 999); }));
}

// The financial year runs from 1 April to 31 March. "This" ranges end on today, and "last" ranges
// cover the whole previous month or year, including a leap February. On 1 April this year is that
// single day.
TEST(StatementPresets, RangesFollowTheCalendarAndTheFinancialYear) {
    struct Case {
        const char* today;
        StatementPreset preset;
        DateRange range;
    };
    const Case cases[] = {
        {"2026-12-14", StatementPreset::ThisMonth, {"2026-12-01", "2026-12-14"}},
        {"2026-12-14", StatementPreset::LastMonth, {"2026-11-01", "2026-11-30"}},
        {"2026-12-14", StatementPreset::ThisYear, {"2026-04-01", "2026-12-14"}},
        {"2026-12-14", StatementPreset::LastYear, {"2025-04-01", "2026-03-31"}},
        {"2027-01-05", StatementPreset::LastMonth, {"2026-12-01", "2026-12-31"}},
        {"2027-03-31", StatementPreset::ThisYear, {"2026-04-01", "2027-03-31"}},
        {"2027-04-01", StatementPreset::ThisYear, {"2027-04-01", "2027-04-01"}},
        {"2027-04-01", StatementPreset::LastYear, {"2026-04-01", "2027-03-31"}},
        {"2024-03-10", StatementPreset::LastMonth, {"2024-02-01", "2024-02-29"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today);
        EXPECT_EQ(presetRange(c.preset, c.today), c.range);
    }
    // presetOf maps a range back to a preset only when it matches exactly. 12-01 to 12-13 is not
    // this month when today is 12-14.
    EXPECT_EQ(presetOf({"2025-04-01", "2026-03-31"}, "2026-12-14"), StatementPreset::LastYear);
    EXPECT_EQ(presetOf({"2026-12-01", "2026-12-13"}, "2026-12-14"), std::nullopt);
}

// As of 2026-12-14, Ramesh owes 50000 - 1000 - 1000 = 48000. Advance Wala has a negative balance
// and Gupta is a supplier whose balance went positive; neither appears. Quiet owes only its 9000
// opening, with no entries at all.
TEST_F(Khata, DuesListCustomersWhoOweWithDaysSinceTheyPaidAndBought) {
    const auto advance =
        book.tx([&](db::Tx& tx) { return tarlo::test::addParty(tx, {.name = "Advance Wala"}); });
    const auto quiet =
        book.tx([&](db::Tx& tx) { return tarlo::test::addParty(tx, {.name = "Quiet"}); });
    trade(VoucherType::Sale, ramesh, "2026-12-14", 50000, 0);
    money(money::Direction::In, ramesh, "2026-12-04", 1000);
    // This receipt is dated two days after the list date; it still counts as the last payment, but
    // the days since it are held at 0.
    money(money::Direction::In, ramesh, "2026-12-16", 1000);  // dated ahead: never below 0
    money(money::Direction::In, advance, "2026-12-01", 20000);
    book.exec("UPDATE ledgers SET opening_balance = 9000 WHERE id = " +
              std::to_string(ledgerOf(quiet)));
    trade(VoucherType::Purchase, gupta, "2026-12-01", 70000, 0);
    money(money::Direction::Out, gupta, "2026-12-02", 80000);  // the supplier now owes the shop

    const auto dues = book.session([&](db::Session& s) { return listDues(s, "2026-12-14"); });
    ASSERT_EQ(dues.size(), 2u);
    EXPECT_EQ(dues[0].partyId, ramesh);
    EXPECT_EQ(dues[0].balance, Paise{48000});
    EXPECT_EQ(dues[0].lastPaymentDate, "2026-12-16");
    EXPECT_EQ(dues[0].daysSincePayment, 0);
    EXPECT_EQ(dues[0].daysSinceBill, 0);
    EXPECT_EQ(dues[1].partyId, quiet);
    EXPECT_EQ(dues[1].daysSincePayment, std::nullopt);
    // With no receipts or bills, both day counts are absent rather than zero.
    EXPECT_EQ(dues[1].daysSinceBill, std::nullopt);

    money(money::Direction::In, quiet, "2026-11-14", 1000);
    const auto later = book.session([&](db::Session& s) { return listDues(s, "2026-12-14"); });
    // A receipt on 11-14 is 30 days before 12-14.
    EXPECT_EQ(later[1].daysSincePayment, 30);
}

// Ticking twice for one party and date keeps a single reminder row; unticking deletes it.
TEST_F(Khata, RemindingTwiceKeepsOneRowAndUntickingRemovesIt) {
    const auto mark = [&](Reminded ticked) {
        book.tx([&](db::Tx& tx) {
            markReminded(tx, ramesh, "2026-12-14", ticked, Paise{500}, owner, book.clock);
        });
    };
    mark(Reminded::Yes);
    mark(Reminded::Yes);
    EXPECT_EQ(book.count("SELECT count(*) FROM dues_reminders WHERE party_id = ?", {ramesh}), 1);
    mark(Reminded::No);
    EXPECT_EQ(book.count("SELECT count(*) FROM dues_reminders WHERE party_id = ?", {ramesh}), 0);
}

// The trashed party is left out. Of Ramesh's two addresses, the default one gives the city. The
// receipt that was undone counts neither in the balance nor as the last entry.
TEST_F(Khata, KhataListsLivePartiesByBalanceWithCityAndLastEntry) {
    const auto gone =
        book.tx([&](db::Tx& tx) { return tarlo::test::addParty(tx, {.name = "Gone"}); });
    book.exec("UPDATE parties SET deleted_at = '2026-12-01T00:00:00.000Z' WHERE id = " +
              std::to_string(gone));
    book.exec("INSERT INTO party_addresses (party_id, city, is_default) VALUES (" +
              std::to_string(ramesh) + ", 'Thane', 0), (" + std::to_string(ramesh) +
              ", 'Pune', 1)");
    trade(VoucherType::Sale, ramesh, "2026-12-03", 10000, 0);
    const auto late = money(money::Direction::In, ramesh, "2026-12-09", 1000);
    book.tx([&](db::Tx& tx) {
        money::undoMoney(tx, {.voucherId = late}, owner, std::nullopt, book.clock);
    });
    trade(VoucherType::Purchase, gupta, "2026-12-05", 30000, 0);

    const auto list = book.session([&](db::Session& s) { return listKhata(s); });
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].partyId, ramesh);
    EXPECT_EQ(list[0].balance, Paise{10000});
    EXPECT_EQ(list[0].city, "Pune");
    EXPECT_EQ(list[0].lastDate, "2026-12-03") << "a cancelled receipt is no entry";
    EXPECT_EQ(list[1].partyId, gupta);
    EXPECT_EQ(list[1].kind, PartyKind::Supplier);
    EXPECT_EQ(list[1].balance, Paise{-30000});
}

}  // namespace
}  // namespace app::khata
