/*
 * Checks the sale document list end to end against a freshly created company book: search and
 * chips, counts and the list total, badges, cancel and its undo, the repeat schedule and the
 * delivery status. The fixture adds two items (the phone tracks serials S1 and S2), one party with
 * a phone and a local name, and a staff user. `make` posts a GST-free soap document through
 * posting::createVoucher in its own transaction. `ids` runs listBills in a read session and keeps
 * only the ids, so each expectation is an ordered id list. Where dates matter, the clock is set
 * with setToday before posting.
 */
#include "app/sale/bill_list.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/posting/voucher_posting.h"
#include "app/sale/serial_marks.h"
#include "app/users/users.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::sale {
namespace {

using posting::PaymentMode;
using posting::VoucherType;
using namespace std::chrono;

class BillList : public ::testing::Test {
protected:
    // The owner is read from the users table of the new book and posts and cancels everything
    // below; the staff user exists only to be refused a cancel.
    void SetUp() override {
        book.create();
        owner = book.count("SELECT id FROM users");
        book.tx([&](db::Tx& tx) {
            // Opening stock is in milli-units: 100000 is 100 soaps and 5000 is five phones.
            soap = tarlo::test::addItem(tx, {.name = "Soap", .openingStock = 100000});
            phone = tarlo::test::addItem(tx, {.name = "Phone", .openingStock = 5000});
            // The phone's local name is what cancelEffects shows for ItemNames::Local.
            tx.execute("UPDATE items SET track_serials = 1, name_local = 'फ़ोन' WHERE id = ?",
                       {phone});
            // Two serials, so the cancel-and-undo case and the rollback case can each sell one.
            for (const char* s : {"S1", "S2"})
                tx.execute("INSERT INTO item_serials (item_id, serial) VALUES (?, ?)", {phone, s});
            ramesh = tarlo::test::addParty(tx, {.name = "Ramesh Traders", .stateCode = "27"});
            // The phone and local name give the "98765" and "रमे" searches something to match.
            tx.execute("UPDATE parties SET phone = '9876543210', name_local = 'रमेश' WHERE id = ?",
                       {ramesh});
            staff = users::createUser(tx, owner, "Meena", users::Role::Staff, "5555",
                                      users::DetailedView::No, book.clock);
        });
    }

    struct Made {
        std::int64_t id = 0;
        std::string number{};
    };
    // A GST-free document of `units` soaps at ₹10, paid in cash by `paidRupees`.
    Made make(VoucherType type, const std::string& date, std::optional<std::int64_t> party,
              std::int64_t units = 1, std::int64_t paidRupees = 0,
              std::optional<std::int64_t> reference = {}) {
        posting::TradeInput in;
        in.type = type;
        in.date = date;
        in.partyId = party;
        in.referenceVoucherId = reference;
        // Quantity is in milli-units and the rate is ₹10 in paise, so 3 units is MilliQty{3000}
        // and a ₹30 total.
        in.lines.push_back({.itemId = soap, .qty = MilliQty{units * 1000}, .rate = Paise{1000}});
        // With nothing paid, a bill to a party leaves its whole total as udhaar.
        if (paidRupees > 0)
            in.payments.push_back({.mode = PaymentMode::Cash, .amount = Paise{paidRupees * 100}});
        const auto r = book.tx([&](db::Tx& tx) {
            return posting::createVoucher(tx, in, {.userId = owner}, book.clock);
        });
        return {r.id, r.number};
    }
    std::vector<std::int64_t> ids(BillFilter filter, const std::string& search = "",
                                  int limit = kBillPage) {
        std::vector<std::int64_t> out;
        // Lists are read in a session, outside any write transaction.
        for (const auto& r : book.session([&](db::Session& s) {
                 return listBills(s, filter, search, limit, book.clock);
             }))
            out.push_back(r.id);
        return out;
    }
    void setToday(int y, unsigned m, unsigned d) {
        // The clock is set to 06:00 of the given day on the system clock.
        book.clock.set(sys_days{year{y} / m / d} + hours{6});
    }
    std::int64_t stockOf(std::int64_t item) {
        // Stock is the opening stock plus the sum of movements, so a cancel shows as the sold
        // quantity coming back.
        return book.count(
            "SELECT (SELECT opening_stock FROM items WHERE id = ?1) + "
            "COALESCE((SELECT SUM(qty) FROM stock_movements WHERE item_id = ?1), 0)",
            {item});
    }
    // Returns the error key of whatever the call throws, or an empty string when it throws
    // nothing.
    static std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return errorText(e).key;
        }
        return "";
    }

    tarlo::test::CompanyBook book;
    std::int64_t owner = 0, staff = 0, soap = 0, phone = 0, ramesh = 0;
};

TEST_F(BillList, SearchByNumberNameAndPhone) {
    const auto walkIn = make(VoucherType::Sale, "2026-12-14", std::nullopt, 1, 10);
    const auto toRamesh = make(VoucherType::Sale, "2026-12-14", ramesh);
    // Numbers are overwritten so that "12" is a prefix of one number and only inside the other.
    book.exec("UPDATE vouchers SET number = '12A' WHERE id = " + std::to_string(walkIn.id));
    book.exec("UPDATE vouchers SET number = '512' WHERE id = " + std::to_string(toRamesh.id));

    const struct {
        const char* typed;
        std::vector<std::int64_t> found;
    } cases[] = {
        {"12", {walkIn.id}},        // number prefix, not "512"
        {" #12 ", {walkIn.id}},     // trimmed, "#" dropped
        {"#", {toRamesh.id, walkIn.id}},
        {"trad", {toRamesh.id}},    // the party's name holds it, any case
        {"रमे", {toRamesh.id}},     // its local name
        {"98765", {toRamesh.id}},   // phone prefix
        {"43210", {}},              // not a prefix of the phone
        {"1_A", {}},                // "_" is a letter, not any one character
        {"%", {}},                  // "%" too
    };
    for (const auto& c : cases) EXPECT_EQ(ids(BillFilter::All, c.typed), c.found) << c.typed;

    // A "%" in a number is matched as itself: "10%" is a plain prefix of "10%off".
    book.exec("UPDATE vouchers SET number = '10%off' WHERE id = " + std::to_string(walkIn.id));
    EXPECT_EQ(ids(BillFilter::All, "10%"), std::vector<std::int64_t>{walkIn.id});

    // A walk-in bill is found by the name typed on it.
    book.exec("UPDATE vouchers SET party_name = 'Suresh ji' WHERE id = " + std::to_string(walkIn.id));
    EXPECT_EQ(ids(BillFilter::All, "sure"), std::vector<std::int64_t>{walkIn.id});
}

// A search matching thousands of bills is found another way than a rare
// one; both must give the same newest page, chips applied.
TEST_F(BillList, SearchMatchingThousandsOfBills) {
    const auto first = make(VoucherType::Sale, "2026-12-01", ramesh);
    // Copies the first bill 3200 times as X1 to X3200, each 1 to 200 days older, with every
    // seventh cancelled; every copy keeps Ramesh, so a phone search matches all of them.
    book.exec(R"(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3200)
        INSERT INTO vouchers (type, fy_id, number, seq, date, party_id, party_name, total, paid, status,
                              created_at, updated_at, created_by, version)
        SELECT type, fy_id, 'X' || i, seq + i, date(date, '-' || (i % 200 + 1) || ' days'), party_id,
               party_name, total, paid, CASE WHEN i % 7 = 0 THEN 'cancelled' ELSE status END, created_at,
               updated_at, created_by, version
        FROM vouchers, n
        WHERE id = )" + std::to_string(first.id));
    // The first bill, on 2026-12-01, is newer than every copy and heads a full page of 60.
    const auto newest = ids(BillFilter::All, "98765");
    ASSERT_EQ(newest.size(), 60u);
    EXPECT_EQ(newest.front(), first.id);
    EXPECT_EQ(newest, ids(BillFilter::All, ""));
    EXPECT_EQ(ids(BillFilter::Cancelled, "98765"), ids(BillFilter::Cancelled, ""));
    // "X3199" is a prefix of no other number, since the copies stop at X3200.
    EXPECT_EQ(ids(BillFilter::All, "X3199").size(), 1u);
}

// Two bills on the 10th and three on the 1st.
TEST_F(BillList, NewestFirstUpToTheLimit) {
    std::vector<std::int64_t> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(make(VoucherType::Sale, i < 2 ? "2026-12-10" : "2026-12-01", ramesh).id);
    // Dates first, then the later id.
    EXPECT_EQ(ids(BillFilter::All, "", 3),
              (std::vector<std::int64_t>{made[1], made[0], made[4]}));
    // A limit above the number of bills returns all five.
    EXPECT_EQ(ids(BillFilter::All, "", 60).size(), 5u);
}

TEST_F(BillList, WeekStartsOnMonday) {
    // 2026-12-14 is a Monday; the Sunday before it belongs to the week before.
    EXPECT_EQ(weekStart("2026-12-14"), "2026-12-14");
    EXPECT_EQ(weekStart("2026-12-20"), "2026-12-14");
    EXPECT_EQ(weekStart("2026-12-13"), "2026-12-07");

    // On Sunday the 13th the week runs from the 7th, so the bill is in it; from Monday the 14th it
    // is not.
    setToday(2026, 12, 13);
    const auto sunday = make(VoucherType::Sale, "2026-12-13", ramesh);
    EXPECT_EQ(ids(BillFilter::Week), std::vector<std::int64_t>{sunday.id});
    setToday(2026, 12, 14);
    EXPECT_TRUE(ids(BillFilter::Week).empty());
    const auto counts = book.session([&](db::Session& s) { return billCounts(s, book.clock); });
    // The unpaid ₹10 bill to Ramesh still counts as udhaar.
    EXPECT_EQ(counts, (BillCounts{.all = 1, .today = 0, .week = 0, .udhaar = 1, .cancelled = 0}));
}

// The clock here stands on 2026-12-14, so the 12th falls in the previous week.
TEST_F(BillList, FiltersCountsAndTotal) {
    const auto paid = make(VoucherType::Sale, "2026-12-14", ramesh, 2, 20);     // ₹20, paid
    const auto udhaar = make(VoucherType::Sale, "2026-12-12", ramesh, 3, 10);   // ₹30, ₹20 due; last week
    const auto quote = make(VoucherType::Quotation, "2026-12-14", ramesh, 50);  // ₹500
    const auto gone = make(VoucherType::Sale, "2026-12-14", ramesh, 40);        // ₹400
    // A one-soap credit note against the paid bill.
    const auto back = make(VoucherType::CreditNote, "2026-12-14", ramesh, 1, 0, paid.id);
    book.tx([&](db::Tx& tx) { cancelBill(tx, gone.id, "Made twice", owner, {}, book.clock); });

    // All four share today's date, so they come newest id first.
    EXPECT_EQ(ids(BillFilter::Today),
              (std::vector<std::int64_t>{back.id, gone.id, quote.id, paid.id}));
    // The credit note is unpaid too, yet only the ₹30 bill with ₹20 due is listed.
    EXPECT_EQ(ids(BillFilter::Udhaar), std::vector<std::int64_t>{udhaar.id});
    EXPECT_EQ(ids(BillFilter::Cancelled), std::vector<std::int64_t>{gone.id});
    const auto counts = book.session([&](db::Session& s) { return billCounts(s, book.clock); });
    EXPECT_EQ(counts, (BillCounts{.all = 5, .today = 4, .week = 4, .udhaar = 1, .cancelled = 1}));

    const auto rows =
        book.session([&](db::Session& s) { return listBills(s, BillFilter::All, "", 60, book.clock); });
    // The bills that stand: ₹20 + ₹30 = 50.
    EXPECT_EQ(listTotalRupees(rows), 50);  // the cancelled bill, return and quotation left out
    // The last row is the oldest, the udhaar bill of the 12th, with one line.
    EXPECT_EQ(rows.back().items, 1);
    EXPECT_EQ(rows.back().partyName, "Ramesh Traders");

    // ₹30 total with ₹10 paid leaves a ₹20 udhaar badge.
    const auto badge = statusBadge("sale", "active", Paise{3000}, Paise{1000});
    EXPECT_EQ(badge.kind, BadgeKind::Udhaar);
    EXPECT_EQ(badge.udhaar, Paise{2000});
    EXPECT_EQ(statusBadge("sale", "active", Paise{3000}, Paise{3000}).kind, BadgeKind::Paid);
    EXPECT_EQ(statusBadge("quotation", "active", Paise{3000}, Paise{0}).kind, BadgeKind::None);
    EXPECT_EQ(statusBadge("quotation", "converted", Paise{1}, Paise{0}).kind,
              BadgeKind::Converted);
}

TEST_F(BillList, CancelAndUndoEachOneTransaction) {
    posting::TradeInput in;
    in.type = VoucherType::Sale;
    in.date = "2026-12-14";
    in.partyId = ramesh;
    in.lines.push_back({.itemId = soap, .qty = MilliQty{2000}, .rate = Paise{1000}});
    // A ₹5000 phone sold with serial S1.
    in.lines.push_back({.itemId = phone, .qty = MilliQty{1000}, .rate = Paise{500000},
                        .serials = {"S1"}});
    // ₹20 in cash and ₹1000 by cheque.
    in.payments.push_back({.mode = PaymentMode::Cash, .amount = Paise{2000}});
    in.payments.push_back({.mode = PaymentMode::Cheque, .amount = Paise{100000}});
    const auto bill = book.tx([&](db::Tx& tx) {
        // The cheque row is made in the same transaction, put on the payment, and then linked to
        // the new voucher.
        const auto cheque = tx.execute(R"(
            INSERT INTO cheques (direction, party_id, number, amount, cheque_date, status, created_at, updated_at)
            VALUES ('received', ?, '0045', 100000, '2026-12-20', 'pending', 'x', 'x'))",
                                       {ramesh})
                                .lastInsertId;
        in.payments.back().chequeId = cheque;
        const auto r = posting::createVoucher(tx, in, {.userId = owner}, book.clock);
        tx.execute("UPDATE cheques SET voucher_id = ? WHERE id = ?", {r.id, cheque});
        // Marks S1 as sold, so the cancel has a serial to release.
        markSerials(tx, r.id, SerialMark::Apply);
        return r;
    });
    const auto entriesBefore =
        book.count("SELECT COUNT(*) FROM ledger_entries WHERE voucher_id = ?", {bill.id});
    ASSERT_GT(entriesBefore, 0);
    const auto soapBefore = stockOf(soap);

    const auto view = *book.session([&](db::Session& s) { return loadBillView(s, bill.id); });
    const auto effects = cancelEffects(view, ItemNames::Local);
    // Total 2000 + 500000 = 502000 paise, paid 102000, so udhaar falls by 400000.
    EXPECT_EQ(effects.udhaarDown, Paise{500000 + 2000 - 2000 - 100000});
    // Only the cash payment comes out of today's cash; the cheque does not.
    EXPECT_EQ(effects.cashOut, Paise{2000});
    ASSERT_EQ(effects.stock.size(), 2u);
    // The phone shows its local name and the soap, having none, its English name.
    EXPECT_EQ(effects.stock[1].item, "फ़ोन");
    EXPECT_EQ(effects.stock[0].item, "Soap");
    EXPECT_EQ(effects.stock[0].qty, MilliQty{2000});

    // A reason of only spaces counts as blank.
    EXPECT_EQ(errorOf([&] {
                  book.tx([&](db::Tx& tx) { cancelBill(tx, bill.id, "  ", owner, {}, book.clock); });
              }),
              "cancelReasonNeeded");
    // Staff lacks `bill.cancel`.
    EXPECT_EQ(errorOf([&] {
                  book.tx([&](db::Tx& tx) {
                      cancelBill(tx, bill.id, "Made twice", staff, {}, book.clock);
                  });
              }),
              "notAllowed");

    // A serial that cannot be released rolls the cancel back with it.
    const auto cancelled = book.tx(
        [&](db::Tx& tx) { return cancelBill(tx, bill.id, " Made twice ", owner, {}, book.clock); });
    // The cancel removed the ledger entries and brought back two soaps; the reason below is stored
    // trimmed.
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM ledger_entries WHERE voucher_id = ?", {bill.id}), 0);
    EXPECT_EQ(stockOf(soap), soapBefore + 2000);
    EXPECT_EQ(book.select("SELECT status FROM item_serials WHERE serial = 'S1'")[0].at(0).toText(),
              "in_stock");
    EXPECT_EQ(book.select("SELECT status FROM cheques")[0].at(0).toText(), "cancelled");
    EXPECT_EQ(book.select("SELECT cancel_reason FROM vouchers WHERE id = ?", {bill.id})[0]
                  .at(0)
                  .toText(),
              "Made twice");

    // Undo restores the entry count, the stock, the sold serial and the pending cheque.
    book.tx([&](db::Tx& tx) { undoCancelBill(tx, cancelled, owner, {}, book.clock); });
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM ledger_entries WHERE voucher_id = ?", {bill.id}),
              entriesBefore);
    EXPECT_EQ(stockOf(soap), soapBefore);
    EXPECT_EQ(book.select("SELECT status FROM item_serials WHERE serial = 'S1'")[0].at(0).toText(),
              "sold");
    EXPECT_EQ(book.select("SELECT status FROM cheques")[0].at(0).toText(), "pending");
    const auto after = *book.session([&](db::Session& s) { return loadBillView(s, bill.id); });
    EXPECT_TRUE(after.active());
    // The text function hands back the key itself; after the undo, no history entry reads as a
    // cancellation.
    const auto history = describeHistory(
        after.history, [](std::string_view key, const TextArgs&) { return std::string(key); });
    for (const auto& h : history) EXPECT_FALSE(h.cancellation);
}

TEST_F(BillList, CancelRollsBackWhenSerialsCannotBeReleased) {
    posting::TradeInput in;
    in.type = VoucherType::Sale;
    in.date = "2026-12-14";
    in.partyId = ramesh;
    in.lines.push_back({.itemId = phone, .qty = MilliQty{1000}, .rate = Paise{500000},
                        .serials = {"S2"}});
    const auto bill = book.tx([&](db::Tx& tx) {
        const auto r = posting::createVoucher(tx, in, {.userId = owner}, book.clock);
        markSerials(tx, r.id, SerialMark::Apply);
        return r;
    });
    // The serials fail after the voucher is cancelled: nothing of the cancel
    // may stay.
    book.exec(R"(
        CREATE TRIGGER refuse_serials BEFORE UPDATE ON item_serials
        BEGIN SELECT RAISE(ABORT, 'refused'); END)");
    EXPECT_ANY_THROW(book.tx(
        [&](db::Tx& tx) { cancelBill(tx, bill.id, "Made twice", owner, {}, book.clock); }));
    // The whole transaction rolled back: the bill stays active with its ledger entries.
    EXPECT_EQ(book.select("SELECT status FROM vouchers WHERE id = ?", {bill.id})[0].at(0).toText(),
              "active");
    EXPECT_GT(book.count("SELECT COUNT(*) FROM ledger_entries WHERE voucher_id = ?", {bill.id}), 0);
}

TEST_F(BillList, RepeatNextDate) {
    const struct {
        const char* billDate;
        const char* today;
        RepeatEvery every;
        const char* next;
    } cases[] = {
        {"2028-01-31", "2028-01-31", RepeatEvery::Month, "2028-02-29"},  // leap year
        {"2027-01-31", "2027-01-31", RepeatEvery::Month, "2027-02-28"},
        {"2027-01-31", "2027-01-31", RepeatEvery::Week, "2027-02-07"},
        // An older bill counts from today, keeping its day of the month.
        {"2027-01-10", "2027-03-20", RepeatEvery::Month, "2027-04-10"},
    };
    for (const auto& c : cases) {
        const auto d = year_month_day{calendarDay(c.today)};
        setToday(int(d.year()), unsigned(d.month()), unsigned(d.day()));
        // The bill is posted on a fixed date, then given the case's date directly.
        const auto bill = make(VoucherType::Sale, "2026-12-14", ramesh);
        book.exec("UPDATE vouchers SET date = '" + std::string(c.billDate) +
                  "' WHERE id = " + std::to_string(bill.id));
        const auto next = book.tx([&](db::Tx& tx) {
            return setRepeat(tx, bill.id, c.every, owner, {}, book.clock);
        });
        EXPECT_EQ(next, std::optional<std::string>(c.next)) << c.billDate << " " << c.today;
        const auto rows = book.session([&](db::Session& s) { return repeatBills(s, book.clock); });
        const auto row = std::find_if(rows.begin(), rows.end(),
                                      [&](const RepeatRow& r) { return r.id == bill.id; });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->next, c.next);
        // daysDue is today minus the next date: for 2027-03-20 against 2027-04-10 that is -21.
        EXPECT_EQ(row->daysDue, (calendarDay(c.today) - calendarDay(c.next)).count());
    }
    // The last row listed is the oldest bill, the 2027-01-10 one; clearing it leaves three
    // schedules.
    const auto first = ids(BillFilter::All).back();
    book.tx([&](db::Tx& tx) { setRepeat(tx, first, std::nullopt, owner, {}, book.clock); });
    EXPECT_EQ(book.count("SELECT COUNT(*) FROM sale_bill_extras WHERE repeat_every IS NOT NULL"),
              3);
}

TEST_F(BillList, DeliveryStatus) {
    const auto bill = make(VoucherType::DeliveryChallan, "2026-12-14", ramesh);
    // The extras row starts as pending, inserted directly.
    book.exec("INSERT INTO sale_bill_extras (voucher_id, delivery_status, updated_at) VALUES (" +
              std::to_string(bill.id) + ", 'pending', 'x')");
    // Delivered stamps today, 2026-12-14, as delivered_at.
    book.tx([&](db::Tx& tx) { setDeliveryStatus(tx, bill.id, "delivered", owner, {}, book.clock); });
    auto row = book.select("SELECT delivery_status, delivered_at FROM sale_bill_extras")[0];
    EXPECT_EQ(row.at(0).toText(), "delivered");
    EXPECT_EQ(row.at(1).toText(), "2026-12-14");
    // Any status but delivered clears delivered_at.
    book.tx([&](db::Tx& tx) { setDeliveryStatus(tx, bill.id, "out", owner, {}, book.clock); });
    row = book.select("SELECT delivery_status, delivered_at FROM sale_bill_extras")[0];
    EXPECT_EQ(row.at(0).toText(), "out");
    EXPECT_TRUE(row.at(1).isNull());
}

}  // namespace
}  // namespace app::sale
