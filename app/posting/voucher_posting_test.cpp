/*
 * Tests drive createVoucher, editVoucher, cancelVoucher, restoreVersion and markConverted through
 * a fresh company book, then check the rows they leave: ledger entries, stock movements, voucher
 * columns, version rows and the activity log. The Posting fixture builds four items and two
 * parties, wraps each call in its own transaction, and gives readers for entries, stock and a text
 * dump of every table. Most tests compare exact paise figures, so each expected number follows
 * from the GST and rounding rules of buildPosting. Refusals are checked both by the problem text
 * they raise and by whether the book is unchanged afterwards.
 */
#include "app/posting/voucher_posting.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/users/users.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::posting {
namespace {

using Entries = std::vector<std::pair<std::string, std::int64_t>>;

// Builds one line where qty is in thousandths of a unit (1000 is one piece or one kg) and gstRate
// is in basis points (1800 is 18%); every other field keeps its default.
LineInput line(std::int64_t itemId, std::int64_t rate, std::int64_t qty, std::int64_t gstRate) {
    LineInput l;
    l.itemId = itemId;
    l.rate = Paise{rate};
    l.qty = MilliQty{qty};
    l.gstRate = BasisPoints{gstRate};
    return l;
}

// A payment of one mode. The amount is in paise.
PaymentInput pay(PaymentMode mode, std::int64_t amount) {
    return {.mode = mode, .amount = Paise{amount}};
}

// Renders one cell for dumpBook. Null, integer and text cells are kept apart, and text is quoted,
// so a NULL and the text "NULL" give different dumps. Any other value is printed through toReal.
std::string cellText(const db::Value& v) {
    if (v.isNull()) return "NULL";
    if (v.isInt()) return std::to_string(v.toInt());
    if (v.isText()) return "'" + v.toText() + "'";
    return std::to_string(v.toReal());
}

// Each test gets its own book, so row ids, voucher numbers and stock start the same in every test.
// Soap has no opening stock. Rice opens at 50000 (50 kg) and the TV at 5000 (5 pieces); the stock
// checks below count from these figures.
class Posting : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        book.tx([&](db::Tx& tx) {
            soap = tarlo::test::addItem(tx, {.name = "Soap", .gstRate = 1800});
            rice = tarlo::test::addItem(
                tx, {.name = "Rice", .unitCode = "kg", .gstRate = 500, .openingStock = 50000});
            biscuit =
                tarlo::test::addItem(tx, {.name = "Biscuit", .unitCode = "pkt", .gstRate = 1200});
            tv = tarlo::test::addItem(
                tx, {.name = "TV", .gstRate = 2800, .cessRate = 1200, .openingStock = 5000});
            ramesh = tarlo::test::addParty(tx, {.name = "Ramesh", .stateCode = "27"});
            delhi = tarlo::test::addParty(tx, {.name = "Delhi Traders", .stateCode = "07"});
        });
        // count returns the first column of the first row. Here that is the id of the book's one
        // user, who acts as the owner in every helper below.
        userId = book.count("SELECT id FROM users");
    }

    // Every sale is dated 2026-12-14, which the rights test treats as today. Pricing keeps its
    // default. The first test's figures show that default is tax-inclusive: 11800 for 18% soap
    // gives a taxable value of 10000.
    TradeInput sale(std::vector<LineInput> lines, std::vector<PaymentInput> payments,
                    std::optional<std::int64_t> partyId) {
        TradeInput in;
        in.type = VoucherType::Sale;
        in.date = "2026-12-14";
        in.partyId = partyId;
        in.lines = std::move(lines);
        in.payments = std::move(payments);
        return in;
    }

    // Each helper runs its call in a transaction of its own as the fixture's user. The refusal
    // tests rely on this: whatever a throwing call had begun is gone afterwards.
    CreateResult create(const VoucherInput& in) {
        return book.tx(
            [&](db::Tx& tx) { return createVoucher(tx, in, {.userId = userId}, book.clock); });
    }
    ChangeResult edit(std::int64_t id, const VoucherInput& in, const std::string& reason = "") {
        return book.tx([&](db::Tx& tx) {
            return editVoucher(tx, id, in, {.reason = reason, .userId = userId}, book.clock);
        });
    }
    ChangeResult cancel(std::int64_t id, const std::string& reason = "") {
        return book.tx([&](db::Tx& tx) {
            return cancelVoucher(tx, id, {.reason = reason, .userId = userId}, book.clock);
        });
    }
    void restore(std::int64_t id, std::int64_t version) {
        book.tx([&](db::Tx& tx) {
            restoreVersion(tx, id, {.version = version, .userId = userId}, book.clock);
        });
    }

    // Ledger code (a party's ledger by its name) and amount, in line_no order.
    Entries entriesOf(std::int64_t voucherId) {
        // Party ledgers have no code, so coalesce falls back to the name. That is why "Ramesh" and
        // "Delhi Traders" appear next to system codes like "cash". Amounts are signed: debits are
        // positive and credits negative.
        Entries out;
        for (const auto& r : book.select(R"(
                SELECT coalesce(l.code, l.name) AS ledger, e.amount
                FROM ledger_entries e
                JOIN ledgers l ON l.id = e.ledger_id
                WHERE e.voucher_id = ?
                ORDER BY e.line_no)",
                                         {voucherId}))
            out.emplace_back(r["ledger"].toText(), r["amount"].toInt());
        return out;
    }

    // Stock is the opening figure plus every movement. The LEFT JOIN with coalesce still returns
    // the opening stock for an item that has no movements.
    std::int64_t stockOf(std::int64_t itemId) {
        return book.count(R"(
            SELECT i.opening_stock + coalesce(sum(m.qty), 0)
            FROM items i
            LEFT JOIN stock_movements m ON m.item_id = i.id
            WHERE i.id = ?)",
                          {itemId});
    }

    // The column name is pasted into the SQL text, so it must be a literal column of vouchers.
    // Only the id is bound.
    std::int64_t voucherInt(std::int64_t id, const std::string& column) {
        return book.select("SELECT " + column + " FROM vouchers WHERE id = ?", {id})[0]
            .at(0)
            .toInt();
    }

    // Every table the engine writes or counts in, as text; the voucher
    // header without the two columns every change must move.
    std::string dumpBook() {
        // The vouchers query lists columns instead of using *. This leaves out the two columns
        // that every edit, cancel and restore moves, so a restore can be compared with the dump
        // taken before the change.
        const char* queries[] = {
            "SELECT id, type, fy_id, series_id, number, seq, date, party_id, party_name, "
            "party_gstin, "
            "place_of_supply, is_inter_state, price_inclusive, gross, discount, taxable, cgst, "
            "sgst, igst, "
            "cess, round_off, total, paid, payment_mode, status, cancel_reason, "
            "reference_voucher_id, "
            "ref_no, ref_date, narration, salesperson_id, created_by, created_at, deleted_at "
            "FROM vouchers ORDER BY id",
            "SELECT * FROM voucher_lines ORDER BY id",
            "SELECT * FROM voucher_payments ORDER BY id",
            "SELECT * FROM ledger_entries ORDER BY id",
            "SELECT * FROM stock_movements ORDER BY id",
            "SELECT * FROM voucher_versions ORDER BY id",
            "SELECT * FROM items ORDER BY id",
            "SELECT * FROM parties ORDER BY id",
            "SELECT * FROM voucher_series ORDER BY id",
        };
        std::string out;
        for (const char* sql : queries) {
            // Labels each block with the query's text from its last FROM onward, such as "FROM
            // items ORDER BY id". A row that moves to another table then shows up under the right
            // heading when two dumps differ.
            out += std::string(sql).substr(std::string(sql).rfind("FROM")) + "\n";
            for (const auto& row : book.select(sql)) {
                for (std::size_t c = 0; c < row.size(); ++c) out += cellText(row.at(c)) + "|";
                out += "\n";
            }
        }
        return out;
    }

    tarlo::test::CompanyBook book;
    std::int64_t userId = 0;
    std::int64_t soap = 0, rice = 0, biscuit = 0, tv = 0;
    std::int64_t ramesh = 0, delhi = 0;
};

// Turns a call into the text of its refusal. A PostingError gives its problem() code; any other
// exception gives what(); "none" means nothing was thrown. PostingError is caught first, so a
// posting refusal is always reported by its code.
std::string problemOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const PostingError& e) {
        return e.problem();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "none";
}

// Inclusive prices: soap 11800 gives taxable 10000 and 900+900 tax; rice 2 kg at 5250 is 10500,
// giving 10000 and 250+250; biscuits 3045 at 12% give 2718.75, rounded to 2719, and 163+163.
// Taxable is 22719, CGST is 900+250+163=1313, and the gross of 25345 rounds to 25300.
TEST_F(Posting, WalkInCashBillOfMixedRatesWithRoundOff) {
    auto in = sale({line(soap, 11800, 1000, 1800), line(rice, 5250, 2000, 500),
                    line(biscuit, 1015, 3000, 1200)},
                   {pay(PaymentMode::Cash, 25300)}, std::nullopt);
    in.partyName = "Walk-in";
    const auto made = create(in);

    // A sale is the first voucher of its series and carries no prefix, unlike the receipt's "R-1"
    // below.
    EXPECT_EQ(made.number, "1");
    EXPECT_EQ(made.total, Paise{25300});
    // 11800 + 10500 + 3045 rounds down by 45; the round-off is a debit.
    EXPECT_EQ(entriesOf(made.id), (Entries{{"sales", -22719},
                                           {"output_cgst", -1313},
                                           {"output_sgst", -1313},
                                           {"round_off", 45},
                                           {"cash", 25300}}));
    // The header keeps the round-off with the opposite sign to its ledger entry. The bill was
    // lowered by 45, so the column holds -45 while the entry is a 45 debit.
    const auto v = book.select("SELECT * FROM vouchers WHERE id = ?", {made.id})[0];
    EXPECT_EQ(v["round_off"].toInt(), -45);
    EXPECT_EQ(v["paid"].toInt(), 25300);
    EXPECT_EQ(v["payment_mode"].toText(), "cash");
    EXPECT_TRUE(v["party_id"].isNull());
    EXPECT_EQ(v["party_name"].toText(), "Walk-in");
    EXPECT_EQ(v["created_by"].toInt(), userId);

    const auto moves = book.select(R"(
        SELECT m.item_id, m.qty, m.rate, m.kind, l.line_no
        FROM stock_movements m
        JOIN voucher_lines l ON l.id = m.voucher_line_id
        ORDER BY l.line_no)");
    // There is one movement per line, and outgoing goods are negative. The rate is the line's
    // taxable value divided by the units sold, truncated: 2719 / 3 = 906.33 gives 906.
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0]["qty"].toInt(), -1000);
    EXPECT_EQ(moves[0]["rate"].toInt(), 10000);
    EXPECT_EQ(moves[1]["rate"].toInt(), 5000);  // 10000 taxable over 2 kg
    EXPECT_EQ(moves[2]["rate"].toInt(), 906);   // 2719 over 3 packets
    EXPECT_EQ(moves[2]["kind"].toText(), "sale");
    // Voucher lines are numbered from 1 and ledger entries from 0, so the two numberings are not
    // interchangeable.
    EXPECT_EQ(book.count("SELECT min(line_no) FROM voucher_lines"), 1);
    EXPECT_EQ(book.count("SELECT min(line_no) FROM ledger_entries"), 0);

    // Saving bumps each item's use_count and writes exactly one activity row, with summary "<type
    // code> <number>".
    EXPECT_EQ(book.count("SELECT use_count FROM items WHERE id = ?", {biscuit}), 1);
    const auto log = book.select("SELECT user_id, action, entity_id, summary FROM activity_log");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["action"].toText(), "voucher.create");
    EXPECT_EQ(log[0]["summary"].toText(), "sale 1");
    EXPECT_EQ(log[0]["entity_id"].toInt(), made.id);
}

// Delhi Traders has state code 07 and Ramesh has 27, so this bill is inter-state and takes IGST in
// place of CGST and SGST. With exclusive prices, the TV's 2000000 bears 28% (560000) and 12% cess
// (240000). Rice at 10050 bears 5%, which is 502.5 and rounds to 503.
TEST_F(Posting, InterStateCreditBillWithCess) {
    auto in = sale({line(tv, 2000000, 1000, 2800), line(rice, 10050, 1000, 500)}, {}, delhi);
    in.lines[0].cessRate = BasisPoints{1200};
    in.pricing = Pricing::Exclusive;
    const auto made = create(in);

    // IGST 5,60,000 + 503 and cess 2,40,000 on top; 28,10,553 rounds up by 47.
    EXPECT_EQ(entriesOf(made.id), (Entries{{"sales", -2010050},
                                           {"output_igst", -560503},
                                           {"output_cess", -240000},
                                           {"round_off", -47},
                                           {"Delhi Traders", 2810600}}));
    // No payments were given, so the mode is credit, nothing is paid and the whole total is
    // debited to the party.
    const auto v = book.select("SELECT * FROM vouchers WHERE id = ?", {made.id})[0];
    EXPECT_EQ(v["is_inter_state"].toInt(), 1);
    EXPECT_EQ(v["place_of_supply"].toText(), "07");
    EXPECT_EQ(v["price_inclusive"].toInt(), 0);
    EXPECT_EQ(v["cess"].toInt(), 240000);
    EXPECT_EQ(v["payment_mode"].toText(), "credit");
    EXPECT_EQ(v["paid"].toInt(), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM voucher_payments"), 0);
    EXPECT_EQ(book.count("SELECT cess_rate FROM voucher_lines WHERE line_no = 1"), 1200);
    EXPECT_EQ(book.count("SELECT use_count FROM parties WHERE id = ?", {delhi}), 1);
}

// A party bill is first debited in full to the party and then credited with what was paid. The
// 11800 bill less 7000 paid leaves Ramesh 4800 on the books. UPI money goes to the bank ledger.
TEST_F(Posting, PartyBillSplitBetweenCashAndUpi) {
    const auto made =
        create(sale({line(soap, 11800, 1000, 1800)},
                    {pay(PaymentMode::Cash, 5000), pay(PaymentMode::Upi, 2000)}, ramesh));

    EXPECT_EQ(entriesOf(made.id), (Entries{{"sales", -10000},
                                           {"output_cgst", -900},
                                           {"output_sgst", -900},
                                           {"Ramesh", 11800},
                                           {"Ramesh", -7000},
                                           {"cash", 5000},
                                           {"bank", 2000}}));
    // Two payment modes on one bill are stored as the mode "split", with paid equal to their sum.
    EXPECT_EQ(book.select("SELECT payment_mode FROM vouchers")[0].at(0).toText(), "split");
    EXPECT_EQ(voucherInt(made.id, "paid"), 7000);
    const auto payments = book.select(R"(
        SELECT p.mode, l.code, p.amount
        FROM voucher_payments p
        JOIN ledgers l ON l.id = p.ledger_id
        ORDER BY p.id)");
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[1]["mode"].toText(), "upi");
    EXPECT_EQ(payments[1]["code"].toText(), "bank");
}

// Cases: no setting, a code naming an existing ledger, a code naming no ledger, and an empty
// string. Only the existing code is followed; every other case falls back to the bank ledger. The
// lookup is made for a Card payment, so card money follows this setting too.
TEST_F(Posting, MoneyLedgerOfANonCashModeFollowsTheSetting) {
    book.exec(R"(
        INSERT INTO ledgers (code, name, group_id, created_at)
        VALUES ('upi_wallet', 'UPI Wallet', (SELECT id FROM ledger_groups WHERE code = 'bank_accounts'), 'x'))");
    struct Case {
        const char* setting;  // JSON value, or nullptr for none
        const char* ledgerCode;
    };
    // Each value is stored as JSON text, which is why the codes carry their own quotes.
    const Case cases[] = {{nullptr, "bank"},
                          {R"("upi_wallet")", "upi_wallet"},
                          {R"("gone")", "bank"},
                          {R"("")", "bank"}};
    for (const auto& c : cases) {
        book.exec("DELETE FROM settings WHERE key = 'billing.upi_ledger_code'");
        if (c.setting)
            book.book
                ->execute(R"(
                    INSERT INTO settings (key, value, updated_at)
                    VALUES ('billing.upi_ledger_code', ?, 'x'))",
                          {c.setting})
                .get();
        // moneyLedgerOf is called directly with freshly read system ledgers, so no voucher is made
        // and the loop can repeat on one book.
        const auto id = book.session([](db::Session& s) {
            return moneyLedgerOf(s, PaymentMode::Card, readSystemLedgers(s));
        });
        EXPECT_EQ(book.select("SELECT code FROM ledgers WHERE id = ?", {id})[0].at(0).toText(),
                  c.ledgerCode)
            << (c.setting ? c.setting : "none");
    }
}

// Quotations and orders write neither entries nor stock. A challan moves goods without posting.
// Sales and debit notes take goods out, and returns and purchases bring them in. The quantity
// moved is the sold 2000 plus the free 1000.
TEST_F(Posting, EachTradeTypeWritesItsEntriesAndStock) {
    struct Case {
        VoucherType type;
        bool posts;
        std::int64_t movedQty;  // 0: no movement
        const char* kind;
    };
    const Case cases[] = {
        {VoucherType::Quotation, false, 0, ""},
        {VoucherType::SalesOrder, false, 0, ""},
        {VoucherType::DeliveryChallan, false, -3000, "challan"},
        {VoucherType::Sale, true, -3000, "sale"},
        {VoucherType::CreditNote, true, 3000, "sale_return"},
        {VoucherType::Purchase, true, 3000, "purchase"},
        {VoucherType::DebitNote, true, -3000, "purchase_return"},
    };
    for (const auto& c : cases) {
        // Each loop turn makes a new voucher of the case's type from the same soap line, so only
        // the type differs between rows.
        auto in = sale({line(soap, 11800, 2000, 1800)}, {}, ramesh);
        in.type = c.type;
        in.lines[0].freeQty = MilliQty{1000};
        const auto made = create(in);
        const std::string name(voucherTypeCode(c.type));
        EXPECT_EQ(
            book.count("SELECT count(*) FROM ledger_entries WHERE voucher_id = ?", {made.id}) > 0,
            c.posts)
            << name;
        // Every voucher's entries must sum to zero. For the types that write no entries, coalesce
        // makes the empty sum 0 so that the check still passes.
        EXPECT_EQ(
            book.count("SELECT coalesce(sum(amount), 0) FROM ledger_entries WHERE voucher_id = ?",
                       {made.id}),
            0)
            << name;
        const auto moves = book.select(
            "SELECT qty, rate, kind FROM stock_movements WHERE voucher_id = ?", {made.id});
        if (c.movedQty == 0) {
            EXPECT_TRUE(moves.empty()) << name;
            continue;
        }
        ASSERT_EQ(moves.size(), 1u) << name;
        EXPECT_EQ(moves[0]["qty"].toInt(), c.movedQty) << name;
        // Taxable 20000 over the 2 sold pieces; the free one is not priced.
        EXPECT_EQ(moves[0]["rate"].toInt(), 10000) << name;
        EXPECT_EQ(moves[0]["kind"].toText(), c.kind) << name;
        EXPECT_EQ(book.select("SELECT payment_mode FROM vouchers WHERE id = ?", {made.id})[0]
                      .at(0)
                      .toText(),
                  "credit")
            << name;
    }
}

// The ledger ids are looked up by code because the created book sets them up. The test fixes no id
// values.
TEST_F(Posting, ReceiptContraAndJournal) {
    const auto cash = book.count("SELECT id FROM ledgers WHERE code = 'cash'");
    const auto bank = book.count("SELECT id FROM ledgers WHERE code = 'bank'");
    const auto rent = book.count("SELECT id FROM ledgers WHERE code = 'rent'");

    const auto receipt = create(MoneyInput{.type = VoucherType::Receipt,
                                           .date = "2026-12-14",
                                           .partyId = ramesh,
                                           .mode = PaymentMode::Upi,
                                           .amount = Paise{10000},
                                           .discount = Paise{500}});
    // Receipts have their own series with an "R-" prefix. A UPI receipt of 10000 with 500 discount
    // debits bank and discount_allowed, and credits the party with the 10500 it settles.
    EXPECT_EQ(receipt.number, "R-1");
    EXPECT_EQ(entriesOf(receipt.id),
              (Entries{{"bank", 10000}, {"discount_allowed", 500}, {"Ramesh", -10500}}));
    const auto r = book.select("SELECT * FROM vouchers WHERE id = ?", {receipt.id})[0];
    EXPECT_EQ(r["party_name"].toText(), "Ramesh");
    EXPECT_EQ(r["payment_mode"].toText(), "upi");
    EXPECT_EQ(r["total"].toInt(), 10000);
    EXPECT_EQ(r["price_inclusive"].toInt(), 0);
    EXPECT_EQ(
        book.count("SELECT count(*) FROM voucher_payments WHERE voucher_id = ?", {receipt.id}), 1);

    // A contra moves money between two of the book's own ledgers. It has no payment mode, so the
    // column is left NULL.
    const auto contra = create(ContraInput{
        .date = "2026-12-14", .fromLedgerId = cash, .toLedgerId = bank, .amount = Paise{700000}});
    EXPECT_EQ(entriesOf(contra.id), (Entries{{"bank", 700000}, {"cash", -700000}}));
    EXPECT_TRUE(book.select("SELECT payment_mode FROM vouchers WHERE id = ?", {contra.id})[0]
                    .at(0)
                    .isNull());

    // The Session form runs and commits a transaction of its own.
    const auto journal = book.session([&](db::Session& s) {
        return createVoucher(
            s,
            JournalInput{.date = "2026-12-14",
                         .entries = {{rent, Paise{300000}}, {cash, Paise{-300000}}}},
            {.userId = userId}, book.clock);
    });
    EXPECT_EQ(journal.total, Paise{300000});
    EXPECT_EQ(entriesOf(journal.id), (Entries{{"rent", 300000}, {"cash", -300000}}));
}

// Each refusal leaves the book as it was: no voucher, no number used, no log.
TEST_F(Posting, RefusedDocumentsWriteNothing) {
    // Every case is a valid soap bill except for one field. withLine changes only the first line,
    // so each case tests a single rule.
    const auto cash = book.count("SELECT id FROM ledgers WHERE code = 'cash'");
    const auto withLine = [&](const std::function<void(LineInput&)>& change) {
        auto in = sale({line(soap, 11800, 1000, 1800)}, {}, ramesh);
        change(in.lines[0]);
        return VoucherInput{in};
    };
    struct Case {
        const char* name;
        VoucherInput input;
        const char* problem;
    };
    // A walk-in bill must be paid exactly: paying nothing or only part gives walkin-unpaid, and
    // paying more gives overpaid-walkin. A party bill may be left on credit. Unknown ids and a
    // receipt with neither party nor ledger come back as sentence-style messages rather than short
    // codes.
    const Case cases[] = {
        {"walk-in on udhaar", sale({line(soap, 11800, 1000, 1800)}, {}, std::nullopt),
         "walkin-unpaid"},
        {"walk-in paying part",
         sale({line(soap, 11800, 1000, 1800)}, {pay(PaymentMode::Cash, 11000)}, std::nullopt),
         "walkin-unpaid"},
        {"walk-in paying more",
         sale({line(soap, 11800, 1000, 1800)}, {pay(PaymentMode::Cash, 12000)}, std::nullopt),
         "overpaid-walkin"},
        {"negative quantity", withLine([](LineInput& l) { l.qty = MilliQty{-1000}; }),
         "negative-qty"},
        {"negative free quantity", withLine([](LineInput& l) { l.freeQty = MilliQty{-1}; }),
         "negative-qty"},
        {"negative rate", withLine([](LineInput& l) { l.rate = Paise{-11800}; }), "negative-rate"},
        {"negative cost rate", withLine([](LineInput& l) { l.costRate = Paise{-1}; }),
         "negative-rate"},
        {"negative GST rate", withLine([](LineInput& l) { l.gstRate = BasisPoints{-1800}; }),
         "negative-tax-rate"},
        {"negative line discount", withLine([](LineInput& l) { l.discount = Paise{-500}; }),
         "negative-discount"},
        {"negative payment",
         sale({line(soap, 11800, 1000, 1800)}, {pay(PaymentMode::Cash, -500)}, ramesh),
         "negative-payment"},
        {"receipt with negative discount",
         MoneyInput{.type = VoucherType::Receipt,
                    .date = "2026-12-14",
                    .partyId = ramesh,
                    .amount = Paise{1000},
                    .discount = Paise{-100}},
         "negative-discount"},
        {"receipt of nothing",
         MoneyInput{.type = VoucherType::Receipt, .date = "2026-12-14", .partyId = ramesh},
         "zero-amount"},
        {"contra within one ledger",
         ContraInput{
             .date = "2026-12-14", .fromLedgerId = cash, .toLedgerId = cash, .amount = Paise{5}},
         "same-ledger"},
        {"unknown party", sale({line(soap, 11800, 1000, 1800)}, {}, 999), "party 999 not found"},
        {"receipt from nobody",
         MoneyInput{.type = VoucherType::Receipt, .date = "2026-12-14", .amount = Paise{5}},
         "receipt or payment needs a party or a ledger"},
    };
    // All cases run on the same book. A number taken or a row left behind by any refusal would
    // show up in the three counts that follow.
    for (const auto& c : cases) EXPECT_EQ(problemOf([&] { create(c.input); }), c.problem) << c.name;
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers"), 0);
    // Every series still sums to one per series, as it does when no refusal took a number.
    EXPECT_EQ(book.count("SELECT sum(next_seq) FROM voucher_series"),
              book.count("SELECT count(*) FROM voucher_series"));
    EXPECT_EQ(book.count("SELECT count(*) FROM activity_log"), 0);
}

// Two absurd bills used to overflow SQLite's sums, after which the party's
// balance, the data check and cancelling any of its bills failed for good.
// Every typed or priced amount beyond the ceiling is refused before writing.
TEST_F(Posting, AmountsBeyondTheCeilingAreRefusedBeforeAnythingIsWritten) {
    // Each case pushes one amount, product or sum past kMaxPaise or kMaxMilliQty, or right up to
    // the int64 limit. Each must fail with the same amount-too-large code instead of wrapping
    // round.
    constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
    const auto cash = book.count("SELECT id FROM ledgers WHERE code = 'cash'");
    const auto bank = book.count("SELECT id FROM ledgers WHERE code = 'bank'");
    const auto rent = book.count("SELECT id FROM ledgers WHERE code = 'rent'");
    const auto partySale = [&](std::vector<LineInput> lines,
                               std::vector<PaymentInput> payments = {}) {
        auto in = sale(std::move(lines), std::move(payments), ramesh);
        in.pricing = Pricing::Exclusive;
        return VoucherInput{in};
    };
    const auto withLine = [&](const std::function<void(LineInput&)>& change) {
        // GST is 0 and pricing is exclusive here, so a line's total equals rate times qty and the
        // ceiling cases hit the limit exactly.
        auto l = line(soap, 10000, 1000, 0);
        change(l);
        return partySale({l});
    };
    const auto receipt = [&](std::int64_t amount, std::int64_t discount) {
        return VoucherInput{MoneyInput{.type = VoucherType::Receipt,
                                       .date = "2026-12-14",
                                       .partyId = ramesh,
                                       .amount = Paise{amount},
                                       .discount = Paise{discount}}};
    };
    struct Case {
        const char* name;
        VoucherInput input;
    };
    // The cases cover single fields, rate times qty, sums across lines, tax added on top, free
    // quantity and cost rate, payments alone and summed, receipts with their discount, a contra
    // and journals whose debits only overflow once added.
    const Case cases[] = {
        {"absurd rate", partySale({line(soap, 5'000'000'000'000'000'000, 1000, 0)})},
        {"rate at the int64 edge", partySale({line(soap, kInt64Max, 1000, 0)})},
        {"rate past the ceiling", partySale({line(soap, kMaxPaise + 1, 1000, 0)})},
        {"rate x qty past the ceiling", partySale({line(soap, kMaxPaise, 2000, 0)})},
        {"rate x qty past int64", partySale({line(soap, kMaxPaise, kMaxMilliQty, 0)})},
        {"lines add up past it", partySale({line(soap, 6'000'000'000'000'000, 1000, 0),
                                            line(rice, 6'000'000'000'000'000, 1000, 0)})},
        {"tax takes the total past it", partySale({line(soap, 8'000'000'000'000'000, 1000, 2800)})},
        {"quantity", withLine([](LineInput& l) { l.qty = MilliQty{kMaxMilliQty + 1}; })},
        {"free quantity", withLine([](LineInput& l) { l.freeQty = MilliQty{kInt64Max}; })},
        {"line discount", withLine([](LineInput& l) { l.discount = Paise{kMaxPaise + 1}; })},
        {"cost rate", withLine([](LineInput& l) { l.costRate = Paise{kInt64Max}; })},
        {"payment",
         partySale({line(soap, 10000, 1000, 0)}, {pay(PaymentMode::Cash, kMaxPaise + 1)})},
        {"walk-in payment at the int64 edge",
         sale({line(soap, 10000, 1000, 0)}, {pay(PaymentMode::Cash, kInt64Max)}, std::nullopt)},
        {"payments add up past it",
         partySale({line(soap, 10000, 1000, 0)},
                   {pay(PaymentMode::Cash, kMaxPaise), pay(PaymentMode::Upi, kMaxPaise)})},
        {"receipt", receipt(kMaxPaise + 1, 0)},
        {"receipt with its discount", receipt(kMaxPaise, 1)},
        {"contra", ContraInput{.date = "2026-12-14",
                               .fromLedgerId = cash,
                               .toLedgerId = bank,
                               .amount = Paise{kInt64Max}}},
        {"journal",
         JournalInput{.date = "2026-12-14",
                      .entries = {{rent, Paise{kMaxPaise + 1}}, {cash, Paise{-(kMaxPaise + 1)}}}}},
        {"journal adds up past it", JournalInput{.date = "2026-12-14",
                                                 .entries = {{rent, Paise{kMaxPaise}},
                                                             {rent, Paise{kMaxPaise}},
                                                             {cash, Paise{-kMaxPaise}},
                                                             {bank, Paise{-kMaxPaise}}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(problemOf([&] { create(c.input); }), "amount-too-large") << c.name;
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM activity_log"), 0);

    // At the ceiling itself the books still add up, and a bill can be cancelled.
    const auto big = create(partySale({line(soap, kMaxPaise, 1000, 0)}));
    create(partySale({line(soap, kMaxPaise, 1000, 0)}));
    EXPECT_EQ(book.count("SELECT sum(amount) FROM ledger_entries WHERE amount > 0"), 2 * kMaxPaise);
    cancel(big.id);
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers WHERE status = 'cancelled'"), 1);
}

// Impossible dates were saved, and a voucher could fall outside its own
// financial year ("+025-04-01" went into a year "25-26" starting 0025-04-01).
TEST_F(Posting, ImpossibleDatesAreRefusedInTheUsersWords) {
    // This valid bill is the target of the edit case. It must still be at version 1 once every
    // refusal has run.
    const auto made = create(sale({line(soap, 11800, 1000, 1800)}, {}, ramesh));
    const auto dated = [&](const char* date) {
        auto in = sale({line(soap, 11800, 1000, 1800)}, {}, ramesh);
        in.date = date;
        return in;
    };
    const auto refusal = [&](const std::function<void()>& work) -> std::string {
        try {
            work();
        } catch (const AppError& e) {
            return e.key();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    };
    struct Case {
        const char* name;
        std::function<void()> work;
        const char* key;
    };
    auto purchase = dated("2026-12-14");
    purchase.type = VoucherType::Purchase;
    purchase.refDate = "2026-11-31";
    // The supplier's refDate is checked like the voucher date, and so is a receipt's date.
    // buildPosting, used on its own as a preview, refuses the same dates before any save.
    const Case cases[] = {
        {"30 February", [&] { create(dated("2025-02-30")); }, "dateNotReal"},
        {"31 April", [&] { create(dated("2025-04-31")); }, "dateNotReal"},
        {"signed year", [&] { create(dated("+025-04-01")); }, "dateNotReal"},
        {"year 9999", [&] { create(dated("9999-12-31")); }, "dateOutOfRange"},
        {"supplier's bill date", [&] { create(purchase); }, "dateNotReal"},
        {"receipt",
         [&] {
             create(MoneyInput{.type = VoucherType::Receipt,
                               .date = "2026-02-29",
                               .partyId = ramesh,
                               .amount = Paise{100}});
         },
         "dateNotReal"},
        {"edit to a day that is not", [&] { edit(made.id, dated("2026-12-32")); }, "dateNotReal"},
        {"preview",
         [&] { book.session([&](db::Session& s) { buildPosting(s, dated("2026-06-31")); }); },
         "dateNotReal"},
    };
    for (const auto& c : cases) EXPECT_EQ(refusal(c.work), c.key) << c.name;
    // None of the refused dates opened a financial year of its own.
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM financial_years"), 1);
    EXPECT_EQ(voucherInt(made.id, "version"), 1);

    // The first and last days the books hold, and a leap day, each land in their own year.
    for (const char* date : {"1900-04-01", "2100-03-31", "2024-02-29"}) create(dated(date));
    EXPECT_EQ(book.count(R"(
        SELECT count(*)
        FROM vouchers v
        JOIN financial_years f ON f.id = v.fy_id
        WHERE v.date NOT BETWEEN f.start_date AND f.end_date)"),
              0);
}

// Text that was not UTF-8 used to save, after which the bill could never be
// edited, cancelled or undone. Now no write stores it, and a bill whose rows
// already hold such bytes (an older book, a restored one) still loads,
// cancels and undoes.
TEST_F(Posting, UnreadableTextIsRefusedAndOldRowsHoldingItStillChange) {
    // Returns the AppError key, or an empty string when the call succeeds. Unlike problemOf, any
    // other exception escapes and fails the test.
    const auto keyOf = [&](const std::function<void()>& work) -> std::string {
        try {
            work();
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    };
    auto in = sale({line(soap, 11800, 1000, 1800)}, {}, ramesh);
    // The narration ends in bytes that the check does not accept as text, so nothing may be
    // stored.
    in.narration = "Diwali \xE0\xA4";
    EXPECT_EQ(keyOf([&] { create(in); }), "textNotReadable");
    in.narration.clear();
    // The length of 11 keeps the embedded NUL and the text after it. A string built from the
    // literal alone would stop at the NUL.
    in.lines[0].description = std::string("Soap\0 extra", 11);
    EXPECT_EQ(keyOf([&] { create(in); }), "textNotReadable");
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers"), 0);

    in.lines[0].description = "Soap";
    const auto made = create(in);
    // Writes raw bytes through a blob cast to TEXT. This goes round the posting checks to plant
    // unreadable text in rows that are already saved.
    const auto asStoredBefore = [&](const char* sql, const std::string& bytes, std::int64_t id) {
        book.book
            ->execute(sql, {db::Blob{std::vector<std::uint8_t>(bytes.begin(), bytes.end())}, id})
            .get();
    };
    asStoredBefore("UPDATE vouchers SET narration = CAST(? AS TEXT) WHERE id = ?",
                   "Diwali \xE0\xA4", made.id);
    asStoredBefore("UPDATE parties SET name = CAST(? AS TEXT) WHERE id = ?", "Ram\xE9sh", ramesh);

    // Loading hands back the stored bytes unchanged rather than refusing the voucher.
    const auto loaded = book.session([&](db::Session& s) { return loadVoucher(s, made.id); });
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->voucher()["narration"].toText(), "Diwali \xE0\xA4");
    // Re-saving the party's name as it is would store it again: refused in words.
    EXPECT_EQ(keyOf([&] { edit(made.id, sale({line(soap, 11800, 2000, 1800)}, {}, ramesh)); }),
              "textNotReadable");

    // Cancel succeeds even though the narration and the party name hold unreadable bytes. It
    // reports three changes and moves the version from 1 to 2.
    const auto cancelled = cancel(made.id);
    EXPECT_EQ(voucherInt(made.id, "version"), 2);
    EXPECT_EQ(cancelled.changes.size(), 3u);  // the cancel, Ramesh's balance, the soap's stock
    restore(made.id, cancelled.keptVersion);
    EXPECT_EQ(book.select("SELECT status FROM vouchers WHERE id = ?", {made.id})[0].at(0).toText(),
              "active");
    // After restore the narration keeps its readable start and is valid UTF-8. So restore does not
    // write the planted bytes back as they were.
    const std::string narration =
        book.select("SELECT narration FROM vouchers WHERE id = ?", {made.id})[0].at(0).toText();
    EXPECT_TRUE(narration.starts_with("Diwali ")) << narration;
    EXPECT_TRUE(utf8::isValidUtf8(narration)) << narration;
}

// Bill a is 2 soap (23600) plus 1.5 kg rice (7875), which is 31475 and rounds to 31500. With 10000
// paid, Ramesh owes 21500. The edit cuts it to one soap with 5000 paid, so Ramesh owes 6800.
TEST_F(Posting, EditThenRestoreGivesBackEveryRow) {
    const auto a = create(sale({line(soap, 11800, 2000, 1800), line(rice, 5250, 1500, 500)},
                               {pay(PaymentMode::Cash, 10000)}, ramesh));
    // A second bill after the first, so the first one's old row ids sit
    // below the newest and only an explicit restore can give them back.
    auto walkIn =
        sale({line(soap, 11800, 1000, 1800)}, {pay(PaymentMode::Cash, 11800)}, std::nullopt);
    create(walkIn);
    const std::string before = dumpBook();

    // The new date moves the bill within the same financial year, which an edit allows. The ledger
    // entries take the new date.
    auto changed = sale({line(soap, 11800, 1000, 1800)}, {pay(PaymentMode::Cash, 5000)}, ramesh);
    changed.date = "2026-12-15";
    const auto result = edit(a.id, changed, "wrong quantity");

    // The edit keeps the old state as version row 1 and the voucher goes to version 2. Cash counts
    // the walk-in's 11800 on both sides: 10000+11800 falls to 5000+11800.
    EXPECT_EQ(result.keptVersion, 1);
    EXPECT_EQ(result.version, 2);
    EXPECT_EQ(voucherInt(a.id, "version"), 2);
    // 31,500 (10,000 paid) becomes 11,800 (5,000 paid); the walk-in's 11,800
    // cash stays in the drawer.
    const std::vector<Change> expected{
        {.kind = ChangeKind::BillTotal, .from = 31500, .to = 11800},
        {.kind = ChangeKind::PartyBalance, .name = "Ramesh", .from = 21500, .to = 6800},
        {.kind = ChangeKind::Cash, .name = "Cash", .from = 21800, .to = 16800},
        {.kind = ChangeKind::Stock, .name = "Soap", .unit = "pcs", .from = -3000, .to = -2000},
        {.kind = ChangeKind::Stock, .name = "Rice", .unit = "kg", .from = 48500, .to = 50000},
    };
    EXPECT_EQ(result.changes, expected);
    const auto history = book.session([&](db::Session& s) { return versionHistory(s, a.id); });
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].version, 1);
    EXPECT_EQ(history[0].changes, expected);
    EXPECT_EQ(history[0].reason, "wrong quantity");
    EXPECT_EQ(book.count("SELECT count(*) FROM voucher_lines WHERE voucher_id = ?", {a.id}), 1);
    EXPECT_EQ(book.select("SELECT date FROM ledger_entries WHERE voucher_id = ?", {a.id})[0]
                  .at(0)
                  .toText(),
              "2026-12-15");
    EXPECT_EQ(book.select("SELECT details FROM activity_log WHERE action = 'voucher.edit'")[0]
                  .at(0)
                  .toText(),
              changesToJson(expected).dump());

    // Restoring version row 1 must give back the old lines and payments with their old row ids.
    // The dump before the edit only compares equal because of this.
    restore(a.id, 1);

    // The full dump matches, but the version counter goes on to 3. It is left out of the dump and
    // is not wound back.
    EXPECT_EQ(dumpBook(), before);
    EXPECT_EQ(voucherInt(a.id, "version"), 3);
    const auto log =
        book.select("SELECT action, summary FROM activity_log ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(log[0]["action"].toText(), "voucher.restore");
    EXPECT_EQ(log[0]["summary"].toText(), "sale 1");
}

// A cancel removes the entries and stock movements but keeps the lines, the payment and the
// reason. It reports the cancel first and then every balance it moved back to zero.
TEST_F(Posting, CancelKeepsTheDocumentAndRestoreBringsBackItsBooks) {
    const auto a =
        create(sale({line(soap, 11800, 1000, 1800)}, {pay(PaymentMode::Cash, 5000)}, ramesh));
    const std::string before = dumpBook();

    const auto result = cancel(a.id, "customer left");
    const std::vector<Change> expected{
        {.kind = ChangeKind::Cancelled, .number = "1"},
        {.kind = ChangeKind::PartyBalance, .name = "Ramesh", .from = 6800, .to = 0},
        {.kind = ChangeKind::Cash, .name = "Cash", .from = 5000, .to = 0},
        {.kind = ChangeKind::Stock, .name = "Soap", .unit = "pcs", .from = -1000, .to = 0},
    };
    EXPECT_EQ(result.changes, expected);
    EXPECT_EQ(book.count("SELECT count(*) FROM ledger_entries"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM stock_movements"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM voucher_lines"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM voucher_payments"), 1);
    EXPECT_EQ(book.select("SELECT status || ':' || cancel_reason FROM vouchers")[0].at(0).toText(),
              "cancelled:customer left");

    // A second cancel is a no-op: it writes no version row, leaves the version at 2 and logs
    // nothing more.
    const auto again = cancel(a.id, "twice");
    EXPECT_TRUE(again.changes.empty());
    EXPECT_EQ(again.keptVersion, 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM voucher_versions"), 1);
    EXPECT_EQ(voucherInt(a.id, "version"), 2);
    EXPECT_EQ(book.count("SELECT count(*) FROM activity_log WHERE action = 'voucher.cancel'"), 1);
    // Editing is refused while the voucher is cancelled. Only a restore brings it back.
    EXPECT_EQ(problemOf([&] { edit(a.id, sale({line(soap, 100, 1000, 0)}, {}, ramesh)); }),
              "a cancelled voucher cannot be edited");

    // Restoring the version the cancel kept brings back the entries and movements exactly as the
    // dump before.
    restore(a.id, result.keptVersion);
    EXPECT_EQ(dumpBook(), before);
    EXPECT_EQ(voucherInt(a.id, "version"), 3);
}

// Each case is refused before anything is written. The version stays 1 and no version row appears.
TEST_F(Posting, EditRefusesAnotherTypeOrYear) {
    const auto a = create(sale({line(soap, 11800, 1000, 1800)}, {}, ramesh));
    auto asReturn = sale({line(soap, 11800, 1000, 1800)}, {}, ramesh);
    asReturn.type = VoucherType::CreditNote;
    auto nextYear = sale({line(soap, 11800, 1000, 1800)}, {}, ramesh);
    nextYear.date = "2027-04-01";
    struct Case {
        const char* name;
        std::int64_t id;
        VoucherInput input;
        const char* problem;
    };
    // The edit into 2027-04-01 falls in the next year's range, and the refusal is
    // date-in-other-year. The missing id is named in a sentence.
    const Case cases[] = {
        {"sale into a return", a.id, asReturn, "use convert to change a voucher's type"},
        {"into the next year", a.id, nextYear, "date-in-other-year"},
        {"missing voucher", 999, sale({}, {}, ramesh), "voucher 999 not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(problemOf([&] { edit(c.id, c.input); }), c.problem) << c.name;
    EXPECT_EQ(voucherInt(a.id, "version"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM voucher_versions"), 0);
}

// The edit runs before the lock so there is a version to restore. Locking 2026-27 then refuses a
// restore, an edit, a cancel and a new bill, all with the year's label.
TEST_F(Posting, LockedYearRefusesEveryChange) {
    const auto a = create(sale({line(soap, 11800, 1000, 1800)}, {}, ramesh));
    const auto edited = edit(a.id, sale({line(soap, 11800, 2000, 1800)}, {}, ramesh));
    book.exec("UPDATE financial_years SET is_locked = 1 WHERE label = '2026-27'");
    const std::string before = dumpBook();

    const std::function<void()> work[] = {
        [&] { restore(a.id, edited.keptVersion); },
        [&] { edit(a.id, sale({line(soap, 11800, 3000, 1800)}, {}, ramesh)); },
        [&] { cancel(a.id); },
        [&] { create(sale({line(soap, 11800, 1000, 1800)}, {}, ramesh)); },
    };
    // Each refusal names the same label and leaves the dump untouched.
    for (const auto& w : work) EXPECT_EQ(problemOf(w), "financial year is locked: 2026-27");
    EXPECT_EQ(dumpBook(), before);
}

// Soap stock is -1000 after the first bill, -2000 after one edit and -3000 after two. Each restore
// pops one step.
TEST_F(Posting, RestoreTakesOnlyTheVersionTheCallerMeans) {
    const auto a = create(sale({line(soap, 11800, 1000, 1800)}, {}, ramesh));
    // A voucher that was never changed has no version to restore; an unknown id is named as not
    // found.
    EXPECT_EQ(problemOf([&] { restore(a.id, 1); }), "nothing-to-restore");
    EXPECT_EQ(problemOf([&] { restore(999, 1); }), "voucher 999 not found");

    const auto first = edit(a.id, sale({line(soap, 11800, 2000, 1800)}, {}, ramesh));
    const auto second = edit(a.id, sale({line(soap, 11800, 3000, 1800)}, {}, ramesh));
    // The undo of the first edit, offered before the second, must not undo
    // the second instead.
    EXPECT_EQ(problemOf([&] { restore(a.id, first.keptVersion); }), "version-mismatch");
    EXPECT_EQ(stockOf(soap), -3000);

    // Restores must go newest first. Each one uses up its version row, which lets the older row be
    // restored next.
    restore(a.id, second.keptVersion);
    EXPECT_EQ(stockOf(soap), -2000);
    restore(a.id, first.keptVersion);
    EXPECT_EQ(stockOf(soap), -1000);
    // Create, two edits and two restores raise the version to 5. No version row is left behind.
    EXPECT_EQ(voucherInt(a.id, "version"), 5);
    EXPECT_EQ(book.count("SELECT count(*) FROM voucher_versions"), 0);
}

// The snapshots are an unparsable text, a voucher that is not an object and a voucher lacking most
// fields. Each must give "cannot be read" and leave every table as it was.
TEST_F(Posting, RestoreOfAnUnreadableSnapshotFailsAndChangesNothing) {
    const auto a = create(sale({line(soap, 11800, 1000, 1800)}, {}, ramesh));
    const auto edited = edit(a.id, sale({line(soap, 11800, 2000, 1800)}, {}, ramesh));
    // Each snapshot is written over every version row, and the dump is retaken each time, so each
    // case is compared against its own starting point.
    const char* broken[] = {"not json", R"({"voucher": 1})", R"({"voucher": {"type": "sale"}})"};
    for (const char* snapshot : broken) {
        book.book->execute("UPDATE voucher_versions SET snapshot = ?", {snapshot}).get();
        const std::string before = dumpBook();
        EXPECT_NE(problemOf([&] { restore(a.id, edited.keptVersion); }).find("cannot be read"),
                  std::string::npos)
            << snapshot;
        EXPECT_EQ(dumpBook(), before) << snapshot;
    }
}

// The challan takes 2 TVs out of the opening 5, leaving 3000.
TEST_F(Posting, SaleFromAChallanMovesTheGoodsOnce) {
    auto challanIn = sale({line(tv, 2000000, 2000, 2800)}, {}, ramesh);
    challanIn.type = VoucherType::DeliveryChallan;
    const auto challan = create(challanIn);
    EXPECT_EQ(stockOf(tv), 3000);

    auto billIn = sale({line(tv, 2000000, 2000, 2800)}, {}, ramesh);
    billIn.referenceVoucherId = challan.id;
    // A bill made from the challan takes over its stock movement rather than adding one. Stock
    // stays at 3000 and the challan's own movement row is gone.
    const auto bill = create(billIn);
    // Marking the challan converted is the caller's separate step after the bill has been saved.
    book.tx([&](db::Tx& tx) { markConverted(tx, challan.id, book.clock); });
    EXPECT_EQ(stockOf(tv), 3000);
    EXPECT_EQ(book.count("SELECT count(*) FROM stock_movements WHERE voucher_id = ?", {challan.id}),
              0);
    EXPECT_EQ(
        book.select("SELECT status FROM vouchers WHERE id = ?", {challan.id})[0].at(0).toText(),
        "converted");

    // Undoing the bill is a cancel: the goods are still out, on the challan.
    const auto cancelled = cancel(bill.id, "undo");
    EXPECT_EQ(stockOf(tv), 3000);
    EXPECT_EQ(book.count("SELECT count(*) FROM stock_movements WHERE voucher_id = ?", {challan.id}),
              1);

    restore(bill.id, cancelled.keptVersion);
    EXPECT_EQ(stockOf(tv), 3000);
    EXPECT_EQ(book.count("SELECT count(*) FROM stock_movements WHERE voucher_id = ?", {challan.id}),
              0);

    // A bill no longer made from the challan is a second delivery.
    edit(bill.id, sale({line(tv, 2000000, 2000, 2800)}, {}, ramesh));
    // Without the reference, the challan's 2000 and the bill's 2000 both count, so stock falls
    // from 5000 to 1000.
    EXPECT_EQ(stockOf(tv), 1000);
}

// Balance changes pick a sentence from their sign: one ending at zero is settled, a rise in a
// positive balance is udhaar, and a negative balance growing is owed, shown as a positive amount.
// Stock gives up or down with the size of the move.
TEST_F(Posting, DescribeChangesPicksTheSentence) {
    const std::vector<Change> changes{
        {.kind = ChangeKind::PartyBalance, .name = "Ramesh", .from = 6800, .to = 0},
        {.kind = ChangeKind::PartyBalance, .name = "Ramesh", .from = 100, .to = 500},
        {.kind = ChangeKind::PartyBalance, .name = "Mohan", .from = -100, .to = -500},
        {.kind = ChangeKind::Stock, .name = "Soap", .unit = "pcs", .from = -1000, .to = 0},
        {.kind = ChangeKind::Stock, .name = "Rice", .unit = "kg", .from = 2500, .to = 1000},
        {.kind = ChangeKind::Cancelled, .number = "7"},
    };
    // The fake translator writes the key followed by each argument as name=value, so the test sees
    // which key and which values were chosen.
    const auto lines = describeChanges(changes, [](std::string_view key, const TextArgs& args) {
        std::string out(key);
        for (const auto& [name, value] : args)
            out += " " + name + "=" +
                   (std::holds_alternative<std::string>(value)
                        ? std::get<std::string>(value)
                        : std::to_string(std::get<std::int64_t>(value)));
        return out;
    });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "changePartySettled from=6800 name=Ramesh to=0",
                         "changePartyUdhaar from=100 name=Ramesh to=500",
                         "changePartyOwed from=100 name=Mohan to=500",
                         "changeStockUp item=Soap qty=1000 unit=pcs",
                         "changeStockDown item=Rice qty=1500 unit=kg",
                         "changeCancelled number=7",
                     }));
    // Converting to JSON and back must give the same changes, kind, name, unit, amounts and number
    // included.
    EXPECT_EQ(changesFromJson(changesToJson(changes)), changes);
}

// The owner makes a staff user and a CA user. Each case then runs as one of them, with 2026-12-14
// taken as today.
TEST_F(Posting, RightsAreCheckedForTheActingUser) {
    const auto staff = book.tx([&](db::Tx& tx) {
        return users::createUser(tx, userId, "Meena", users::Role::Staff, "5555", users::DetailedView::No, book.clock);
    });
    const auto ca = book.tx([&](db::Tx& tx) {
        return users::createUser(tx, userId, "Mr Rao", users::Role::Ca, "6666", users::DetailedView::No, book.clock);
    });
    // Runs the work in a transaction and returns the AppError key. An empty string means the work
    // was allowed.
    const auto refusal = [&](auto work) -> std::string {
        try {
            book.tx(work);
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    };
    const auto cashSale = [&](const char* date) {
        auto in = sale({line(soap, 10000, 1000, 1800)}, {pay(PaymentMode::Cash, 10000)}, std::nullopt);
        in.date = date;
        return VoucherInput{in};
    };
    MoneyInput paySupplier;
    paySupplier.type = VoucherType::Payment;
    paySupplier.date = "2026-12-14";
    paySupplier.partyId = ramesh;
    paySupplier.mode = PaymentMode::Cash;
    paySupplier.amount = Paise{5000};

    // made is today's bill, old is an old-dated bill, and moved is an old bill the owner edited
    // onto today. Undoing that edit would move it back to the old day.
    const auto made = create(cashSale("2026-12-14"));
    const auto old = create(cashSale("2026-12-01"));
    // The owner moved an old bill to today; undoing that takes it back to the old day.
    const auto moved = create(cashSale("2026-12-01"));
    const auto move = edit(moved.id, cashSale("2026-12-14"));
    struct Case {
        const char* name;
        std::int64_t user;
        std::function<void(db::Tx&, std::int64_t)> act;
        const char* refused;
    };
    // Staff may make and change today's bills. Changing an old bill, moving one into an old day,
    // undoing a move onto today, paying money out and cancelling all need more than staff has. A
    // CA cannot bill at all. The owner's PIN lets staff through.
    const Case cases[] = {
        {"staff makes a bill", staff, [&](db::Tx& tx, std::int64_t u) { createVoucher(tx, cashSale("2026-12-14"), {.userId = u}, book.clock); }, ""},
        {"CA makes a bill", ca, [&](db::Tx& tx, std::int64_t u) { createVoucher(tx, cashSale("2026-12-14"), {.userId = u}, book.clock); }, "notAllowed"},
        {"staff pays money out", staff, [&](db::Tx& tx, std::int64_t u) { createVoucher(tx, paySupplier, {.userId = u}, book.clock); }, "notAllowed"},
        {"staff changes today's bill", staff, [&](db::Tx& tx, std::int64_t u) { editVoucher(tx, made.id, cashSale("2026-12-14"), {.userId = u}, book.clock); }, ""},
        {"staff changes an old bill", staff, [&](db::Tx& tx, std::int64_t u) { editVoucher(tx, old.id, cashSale("2026-12-01"), {.userId = u}, book.clock); }, "notAllowed"},
        {"staff moves today's bill into last month", staff, [&](db::Tx& tx, std::int64_t u) { editVoucher(tx, made.id, cashSale("2026-11-20"), {.userId = u}, book.clock); }, "notAllowed"},
        {"staff undoes the owner's move from an old day", staff, [&](db::Tx& tx, std::int64_t u) { restoreVersion(tx, moved.id, {.version = move.keptVersion, .userId = u}, book.clock); }, "notAllowed"},
        {"staff moves today's bill with the owner's PIN", staff, [&](db::Tx& tx, std::int64_t u) { editVoucher(tx, made.id, cashSale("2026-12-13"), {.userId = u, .ownerPin = "1234"}, book.clock); }, ""},
        {"staff cancels", staff, [&](db::Tx& tx, std::int64_t u) { cancelVoucher(tx, made.id, {.userId = u}, book.clock); }, "notAllowed"},
        {"owner cancels an old bill", userId, [&](db::Tx& tx, std::int64_t u) { cancelVoucher(tx, old.id, {.userId = u}, book.clock); }, ""},
    };
    // Each case runs in its own transaction, so an allowed case's changes stay in the book for the
    // cases after it.
    for (const auto& c : cases)
        EXPECT_EQ(refusal([&](db::Tx& tx) { c.act(tx, c.user); }), c.refused) << c.name;
}

// Every load, edit and cancel reads or clears a voucher's children by its id;
// without an index each of those scanned the whole child table.
TEST_F(Posting, ChildRowsOfAVoucherAreFoundByIndex) {
    // These are the child-table reads and deletes that load, edit and cancel run by voucher id.
    const char* queries[] = {
        "SELECT * FROM voucher_lines WHERE voucher_id = ? ORDER BY line_no, id",
        "SELECT * FROM voucher_payments WHERE voucher_id = ? ORDER BY id",
        "SELECT id, ledger_id, amount FROM ledger_entries WHERE voucher_id = ? ORDER BY line_no, "
        "id",
        "SELECT * FROM stock_movements WHERE voucher_id = ? ORDER BY id",
        "DELETE FROM voucher_payments WHERE voucher_id = ?",
    };
    // EXPLAIN QUERY PLAN with a sample id 1 reports how SQLite would run each statement. The plan
    // must use an index and must not scan.
    for (const char* sql : queries) {
        std::string plan;
        for (const auto& r : book.select(std::string("EXPLAIN QUERY PLAN ") + sql, {1}))
            plan += r["detail"].toText() + "; ";
        EXPECT_NE(plan.find(" INDEX "), std::string::npos) << sql << "\n" << plan;
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << sql << "\n" << plan;
    }
}

}  // namespace
}  // namespace app::posting
