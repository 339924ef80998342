#include <gtest/gtest.h>

#include "app/accounts/balances.h"
#include "app/accounts/final_accounts.h"
#include "app/accounts/month_totals.h"
#include "app/accounts/statements.h"
#include "app/accounts/stock_value.h"
#include "app/accounts/trial_balance.h"
#include "app/posting/voucher_posting.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::accounts {
namespace {

using posting::LineInput;
using posting::PaymentMode;
using posting::TradeInput;
using posting::VoucherType;

// Two financial years of a small shop, every figure small enough to follow
// by hand. Prices are before tax and nothing is rounded off, so each figure
// below is the sum of the lines that make it.
//
//   books begin 2025-04-01; opening: cash 10,000 Dr, stock 500 Dr, capital 10,500 Cr
//   items: rice 10 kg and soap 5 pcs in opening stock; soap is never bought
//   2025-05-10 purchase  rice 100 kg @ 40, 5%          taxable 4,000   total 4,200
//   2025-06-15 purchase  oil 10 pcs @ 100 + 2 free, 5%  taxable 1,000   total 1,050
//   2025-07-01 sale      Ramesh rice 30 kg @ 60, 5%     taxable 1,800   total 1,890, 1,000 cash
//   2025-08-01 sale      walk-in oil 4 @ 150, 5%        taxable 600     total 630 cash
//   2025-09-01 sale      Ramesh rice 10 kg @ 60         cancelled
//   2025-10-05 debit note Supplier rice 10 kg @ 40      taxable 400     total 420
//   2025-11-01 receipt   Ramesh 500 cash
//   2025-12-01 payment   rent 200 cash
//   2026-01-10 payment   Supplier 2,000 cash
//   2026-04-05 purchase  rice 50 kg @ 44, 5%            taxable 2,200   total 2,310
//   2026-05-20 sale      Ramesh rice 40 kg @ 65, 5%     taxable 2,600   total 2,730
//   2026-06-01 contra    cash to bank 1,000
//   2026-07-01 … 2026-07-12: twelve cash sales of one oil @ 150, 5%
class Books : public ::testing::Test {
protected:
    void SetUp() override {
        auto details = tarlo::test::CompanyBook::sampleDetails();
        details.booksBegin = "2025-04-01";
        book.create(details);
        userId = book.count("SELECT id FROM users");
        book.tx([&](db::Tx& tx) {
            rice = tarlo::test::addItem(tx, {.name = "Rice", .unitCode = "kg", .gstRate = 500, .openingStock = 10000});
            soap = tarlo::test::addItem(tx, {.name = "Soap", .gstRate = 1800, .openingStock = 5000});
            oil = tarlo::test::addItem(tx, {.name = "Oil", .gstRate = 500});
            tx.execute("UPDATE items SET purchase_rate = 2360 WHERE id = ?", {soap});
            tx.execute("UPDATE items SET purchase_rate = 5000 WHERE id = ?", {rice});
            ramesh = tarlo::test::addParty(tx, {.name = "Ramesh", .stateCode = "27"});
            supplier = tarlo::test::addParty(
                tx, {.name = "Gupta Wholesale", .stateCode = "27", .kind = tarlo::test::PartyKind::Supplier});
            tx.execute("UPDATE company SET gst_scheme = 'regular', gstin = '27AAPFU0939F1ZV'");
            tx.execute("UPDATE ledgers SET opening_balance = 1000000 WHERE code = 'cash'");
            tx.execute("UPDATE ledgers SET opening_balance = 50000 WHERE code = 'stock'");
            tx.execute("UPDATE ledgers SET opening_balance = -1050000 WHERE code = 'capital'");
        });
        cashId = ledger("cash");
        ledgers = book.session([](db::Session& s) { return systemLedgerIds(s); });

        trade(VoucherType::Purchase, "2025-05-10", supplier, {line(rice, 4000, 100000)});
        auto oilLine = line(oil, 10000, 10000);
        oilLine.freeQty = MilliQty{2000};
        trade(VoucherType::Purchase, "2025-06-15", supplier, {oilLine});
        firstSale = trade(VoucherType::Sale, "2025-07-01", ramesh, {line(rice, 6000, 30000)},
                          {{.mode = PaymentMode::Cash, .amount = Paise{100000}}});
        trade(VoucherType::Sale, "2025-08-01", std::nullopt, {line(oil, 15000, 4000)},
              {{.mode = PaymentMode::Cash, .amount = Paise{63000}}});
        const auto cancelled = trade(VoucherType::Sale, "2025-09-01", ramesh, {line(rice, 6000, 10000)});
        book.tx([&](db::Tx& tx) {
            posting::cancelVoucher(tx, cancelled, {.reason = "typed twice", .userId = userId}, book.clock);
        });
        trade(VoucherType::DebitNote, "2025-10-05", supplier, {line(rice, 4000, 10000)});
        money(VoucherType::Receipt, "2025-11-01", ramesh, std::nullopt, 50000);
        money(VoucherType::Payment, "2025-12-01", std::nullopt, ledger("rent"), 20000);
        money(VoucherType::Payment, "2026-01-10", supplier, std::nullopt, 200000);
        trade(VoucherType::Purchase, "2026-04-05", supplier, {line(rice, 4400, 50000)});
        trade(VoucherType::Sale, "2026-05-20", ramesh, {line(rice, 6500, 40000)});
        create(posting::ContraInput{.date = "2026-06-01", .fromLedgerId = cashId,
                                    .toLedgerId = ledger("bank"), .amount = Paise{100000}});
        for (int day = 1; day <= 12; ++day) {
            const std::string date = std::string("2026-07-") + (day < 10 ? "0" : "") + std::to_string(day);
            trade(VoucherType::Sale, date, std::nullopt, {line(oil, 15000, 1000)},
                  {{.mode = PaymentMode::Cash, .amount = Paise{15750}}});
        }
    }

    static LineInput line(std::int64_t item, std::int64_t rate, std::int64_t qty) {
        LineInput l;
        l.itemId = item;
        l.rate = Paise{rate};
        l.qty = MilliQty{qty};
        l.gstRate = BasisPoints{500};
        return l;
    }

    std::int64_t create(const posting::VoucherInput& in) {
        return book.tx([&](db::Tx& tx) {
            return posting::createVoucher(tx, in, {.userId = userId, .ledgers = ledgers}, book.clock).id;
        });
    }

    std::int64_t trade(VoucherType type, const std::string& date, std::optional<std::int64_t> party,
                       std::vector<LineInput> lines, std::vector<posting::PaymentInput> payments = {}) {
        TradeInput in;
        in.type = type;
        in.date = date;
        in.partyId = party;
        in.lines = std::move(lines);
        in.payments = std::move(payments);
        in.pricing = posting::Pricing::Exclusive;
        in.roundOff = posting::RoundOff::Exact;
        return create(in);
    }

    void money(VoucherType type, const std::string& date, std::optional<std::int64_t> party,
               std::optional<std::int64_t> counter, std::int64_t amount) {
        posting::MoneyInput in;
        in.type = type;
        in.date = date;
        in.partyId = party;
        in.counterLedgerId = counter;
        in.amount = Paise{amount};
        create(in);
    }

    std::int64_t ledger(const std::string& code) {
        return book.count("SELECT id FROM ledgers WHERE code = ?", {code});
    }
    std::int64_t partyLedger(std::int64_t party) {
        return book.count("SELECT ledger_id FROM parties WHERE id = ?", {party});
    }

    template <class F>
    auto read(F&& f) {
        return book.session([&](db::Session& s) { return f(s); });
    }

    tarlo::test::CompanyBook book;
    std::int64_t userId = 0, rice = 0, soap = 0, oil = 0, ramesh = 0, supplier = 0, cashId = 0;
    std::int64_t firstSale = 0;
    posting::SystemLedgers ledgers;
};

// Rice: 400,000 paise for 100 kg bought (the debit note does not enter the
// average) → 40 a kg. Oil: 1,000 for 12 pieces with the free ones → 83.33…
// a piece, kept exact: 8 pieces are worth 666.67, not 8 × 83.33. Soap was
// never bought: 23.60 with 18% GST taken out is 20.00.
TEST_F(Books, StockIsValuedAtTheExactAverageBuyingRate) {
    const auto v = read([](db::Session& s) { return stockValuation(s, "2026-03-31"); });
    EXPECT_EQ(v.items.at(rice), (ItemValue{MilliQty{70000}, Paise{4000}, Paise{280000}}));
    EXPECT_EQ(v.items.at(oil), (ItemValue{MilliQty{8000}, Paise{8333}, Paise{66667}}));
    EXPECT_EQ(v.items.at(soap), (ItemValue{MilliQty{5000}, Paise{2000}, Paise{10000}}));
    EXPECT_EQ(v.total, Paise{356667});

    // Mid-month: part of July read from the movements, the rest from the totals.
    const auto july = read([](db::Session& s) { return stockValuation(s, "2026-07-05"); });
    EXPECT_EQ(july.items.at(oil).qty, MilliQty{3000});
    // 620,000 for 150 kg, 80 kg left.
    EXPECT_EQ(july.items.at(rice).value, Paise{330667});

    // A shop that cannot claim input tax carries it in its cost.
    const auto composition =
        read([](db::Session& s) { return stockValuation(s, "2026-03-31", std::string("composition")); });
    EXPECT_EQ(composition.items.at(rice).value, Paise{294000});
    EXPECT_EQ(composition.items.at(soap).value, Paise{11800});

    // Stock sold below zero is worth nothing.
    book.exec("UPDATE items SET opening_stock = -90000 WHERE name = 'Rice'");
    EXPECT_EQ(read([&](db::Session& s) { return stockValuation(s, "2026-03-31"); }).items.at(rice).value,
              Paise{0});
}

TEST_F(Books, FirstYearProfitAndLossAndBalanceSheet) {
    const auto pl = read([](db::Session& s) { return profitAndLoss(s, "2025-04-01", "2026-03-31"); });
    EXPECT_EQ(pl.openingStock, Paise{50000});
    EXPECT_EQ(pl.closingStock, Paise{356667});
    ASSERT_EQ(pl.tradingIncome.size(), 1u);
    EXPECT_EQ(pl.tradingIncome[0].code, "sales_accounts");
    EXPECT_EQ(pl.tradingIncome[0].amount, Paise{240000});
    ASSERT_EQ(pl.tradingExpense.size(), 1u);
    EXPECT_EQ(pl.tradingExpense[0].amount, Paise{460000});  // 5,000 bought less 400 sent back
    ASSERT_EQ(pl.indirectExpense.size(), 1u);
    EXPECT_EQ(pl.indirectExpense[0].amount, Paise{20000});
    EXPECT_TRUE(pl.indirectIncome.empty());
    EXPECT_EQ(pl.grossProfit, Paise{86667});
    EXPECT_EQ(pl.netProfit, Paise{66667});

    const auto bs = read([](db::Session& s) { return balanceSheet(s, "2026-03-31"); });
    EXPECT_EQ(bs.difference, Paise{0});
    EXPECT_EQ(bs.currentProfit, Paise{66667});
    EXPECT_EQ(bs.earlierProfit, Paise{0});
    EXPECT_EQ(bs.closingStock, Paise{356667});
    EXPECT_EQ(bs.totalAssets, bs.totalLiabilities);
}

// The second year opens with the profit and loss ledgers at zero and the
// first year's profit, change of stock included, in the profit and loss
// ledger; the stock ledger opens at the first year's closing stock.
TEST_F(Books, LaterYearCarriesTheEarlierProfit) {
    const auto tb = read([](db::Session& s) { return trialBalance(s, "2026-04-01", "2026-12-14"); });
    EXPECT_EQ(tb.earlierProfit, Paise{66667});
    EXPECT_EQ(tb.openingStock, Paise{356667});
    EXPECT_EQ(tb.openingDifference, Paise{0});
    EXPECT_EQ(tb.lines.at(ledger("profit_loss")).opening, Paise{-66667});
    EXPECT_EQ(tb.lines.at(ledger("stock")).opening, Paise{356667});
    EXPECT_EQ(tb.lines.at(ledger("sales")).opening, Paise{0});
    EXPECT_EQ(tb.lines.at(ledger("sales")).credit, Paise{260000 + 12 * 15000});
    EXPECT_EQ(tb.lines.at(ledger("purchase")).opening, Paise{0});
    // Cash: 10,000 + 1,000 + 630 + 500 - 200 - 2,000 in the first year.
    EXPECT_EQ(tb.lines.at(cashId).opening, Paise{993000});
    EXPECT_EQ(tb.lines.at(cashId).closing, Paise{993000 - 100000 + 12 * 15750});
    Paise closings{0};
    for (const auto& [id, line] : tb.lines) {
        EXPECT_EQ(line.closing, line.opening + line.debit - line.credit) << id;
        closings += line.closing;
    }
    EXPECT_EQ(closings, Paise{0});

    // A period inside the year: the profit and loss ledgers open with the
    // year's entries before it.
    const auto june = read([](db::Session& s) { return trialBalance(s, "2026-06-10", "2026-07-05"); });
    EXPECT_EQ(june.lines.at(ledger("sales")).opening, Paise{-260000});
    EXPECT_EQ(june.lines.at(ledger("sales")).credit, Paise{5 * 15000});
    const auto days = read([](db::Session& s) { return trialBalance(s, "2026-07-03", "2026-07-09"); });
    EXPECT_EQ(days.lines.at(ledger("sales")).opening, Paise{-260000 - 2 * 15000});
    EXPECT_EQ(days.lines.at(ledger("sales")).credit, Paise{7 * 15000});

    const auto pl = read([](db::Session& s) { return profitAndLoss(s, "2026-04-01", "2026-12-14"); });
    EXPECT_EQ(pl.openingStock, Paise{356667});
    // Rice 80 kg at 620,000 / 150 kg; oil none left; soap as before.
    EXPECT_EQ(pl.closingStock, Paise{330667 + 10000});
    EXPECT_EQ(pl.grossProfit, Paise{260000 + 180000 + 340667 - 356667 - 220000});
    const auto bs = read([](db::Session& s) { return balanceSheet(s, "2026-12-14"); });
    EXPECT_EQ(bs.difference, Paise{0});
    EXPECT_EQ(bs.earlierProfit, Paise{66667});
}

TEST_F(Books, ClosingStockMemoStandsForTheYearEnd) {
    book.exec(R"(INSERT INTO settings (key, value, updated_at) VALUES ('books.closing_stock.2025-26', '400000', 'x'))");
    const auto tb = read([](db::Session& s) { return trialBalance(s, "2026-04-01", "2026-12-14"); });
    EXPECT_EQ(tb.openingStock, Paise{400000});
    EXPECT_EQ(tb.earlierProfit, Paise{66667 + 400000 - 356667});
    const auto pl = read([](db::Session& s) { return profitAndLoss(s, "2025-04-01", "2026-03-31"); });
    EXPECT_EQ(pl.closingStock, Paise{400000});
    // Only the year's last day takes the memo.
    EXPECT_EQ(read([](db::Session& s) { return profitAndLoss(s, "2025-04-01", "2026-03-30"); }).closingStock,
              Paise{356667});
    EXPECT_EQ(read([](db::Session& s) { return balanceSheet(s, "2026-12-14"); }).difference, Paise{0});
}

TEST_F(Books, OpeningBalancesThatDoNotAgreeShowAsTheDifference) {
    book.exec("UPDATE ledgers SET opening_balance = 1000100 WHERE code = 'cash'");
    const auto tb = read([](db::Session& s) { return trialBalance(s, "2026-04-01", "2026-12-14"); });
    EXPECT_EQ(tb.openingDifference, Paise{100});
    EXPECT_EQ(read([](db::Session& s) { return balanceSheet(s, "2026-12-14"); }).difference, Paise{100});
    EXPECT_EQ(read([](db::Session& s) { return balanceSheet(s, "2025-12-31"); }).difference, Paise{100});
}

TEST_F(Books, LedgerStatementRunsItsBalanceAndNamesTheOtherSide) {
    const auto rameshLedger = partyLedger(ramesh);
    const auto st = read([&](db::Session& s) { return ledgerStatement(s, rameshLedger, "2025-04-01", "2026-12-14"); });
    EXPECT_EQ(st.opening, Paise{0});
    ASSERT_EQ(st.lines.size(), 4u);  // bill, its cash, the receipt, the second bill; not the cancelled one
    Paise running{0};
    for (const auto& l : st.lines) {
        running += l.amount;
        EXPECT_EQ(l.balance, running);
        EXPECT_EQ(l.status, "active");
    }
    EXPECT_EQ(st.closing, running);
    EXPECT_EQ(st.closing, Paise{189000 - 100000 - 50000 + 273000});
    EXPECT_EQ(st.debit - st.credit, st.closing - st.opening);
    // The bill's debit is answered by the sales ledger, its cash by the cash ledger.
    EXPECT_EQ(st.lines[0].voucherId, firstSale);
    EXPECT_EQ(st.lines[0].againstId, ledger("sales"));
    EXPECT_EQ(st.lines[0].against, "Sales");
    EXPECT_EQ(st.lines[2].date, "2025-11-01");
    EXPECT_EQ(st.lines[2].againstId, cashId);

    // The profit and loss ledger opens with the earlier profit.
    const auto plLedger = ledger("profit_loss");
    const auto pl = read([&](db::Session& s) { return ledgerStatement(s, plLedger, "2026-04-01", "2026-12-14"); });
    EXPECT_EQ(pl.opening, Paise{-66667});
    EXPECT_TRUE(pl.lines.empty());

    const auto cash = read([&](db::Session& s) {
        return moneyBook(s, trialBalance(s, "2026-07-01", "2026-07-31"), MoneyBook::Cash);
    });
    EXPECT_EQ(cash.moneyIn, Paise{12 * 15750});
    EXPECT_EQ(cash.closing, cash.opening + cash.moneyIn - cash.moneyOut);
}

TEST_F(Books, BalancesAndLookups) {
    EXPECT_EQ(read([&](db::Session& s) { return partyBalance(s, ramesh); }), Paise{312000});
    EXPECT_EQ(read([&](db::Session& s) { return partyBalance(s, 9999); }), Paise{0});
    // Supplier: 4,200 + 1,050 + 2,310 owed, 420 sent back, 2,000 paid.
    EXPECT_EQ(read([&](db::Session& s) { return partyBalance(s, supplier); }), Paise{-514000});
    const auto all = read([](db::Session& s) { return partyBalances(s); });
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].partyId, ramesh);
    EXPECT_EQ(all[1].balance, Paise{-514000});
    EXPECT_EQ(read([](db::Session& s) { return ledgerIdByCode(s, "nothing"); }), std::nullopt);
    book.exec("UPDATE ledgers SET code = NULL WHERE code = 'round_off'");
    try {
        read([](db::Session& s) { return systemLedgerIds(s); });
        FAIL() << "a missing system ledger must fail";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "system ledger missing: roundOff");
    }
}

TEST_F(Books, GstWorkingAndItemMovement) {
    const auto tb = read([](db::Session& s) { return trialBalance(s, "2025-04-01", "2026-03-31"); });
    const auto gst = gstWorking(tb);
    // Output: 5% of 1,800 + 600; input: 5% of 4,000 + 1,000 less 400 returned.
    EXPECT_EQ(gst.outputTax, Paise{12000});
    EXPECT_EQ(gst.inputCredit, Paise{23000});
    EXPECT_EQ(gst.netPayable(), Paise{-11000});
    EXPECT_TRUE(gst.lines.front().output);
    EXPECT_FALSE(gst.lines.back().output);

    const auto moves = read([](db::Session& s) { return itemMovement(s, "2026-04-01", "2026-07-31"); });
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].name, "Oil");
    EXPECT_EQ(moves[0].opening, MilliQty{8000});
    EXPECT_EQ(moves[0].out, MilliQty{12000});
    EXPECT_EQ(moves[0].closing, MilliQty{-4000});
    EXPECT_EQ(moves[1].name, "Rice");
    EXPECT_EQ(moves[1].closing, MilliQty{80000});
}

TEST_F(Books, TotalsEqualTheEntriesAfterPostingCancellingAndRebuilding) {
    EXPECT_TRUE(read([](db::Session& s) { return checkTotals(s); }).allRight());
    // A changed bill moves its entries and stock between months.
    TradeInput moved;
    moved.type = VoucherType::Sale;
    moved.partyId = ramesh;
    moved.lines = {line(rice, 7000, 5000)};
    moved.pricing = posting::Pricing::Exclusive;
    moved.roundOff = posting::RoundOff::Exact;
    moved.date = "2025-07-20";
    book.tx([&](db::Tx& tx) {
        posting::editVoucher(tx, firstSale, moved, {.reason = "price", .userId = userId}, book.clock);
    });
    EXPECT_TRUE(read([](db::Session& s) { return checkTotals(s); }).allRight());
    // Rows changed in place, as a correction would: a purchase moved to
    // another month takes its value along.
    book.exec("UPDATE ledger_entries SET date = '2025-06-30' WHERE date = '2025-05-10'");
    book.exec("UPDATE stock_movements SET date = '2025-06-30' WHERE date = '2025-05-10'");
    EXPECT_TRUE(read([](db::Session& s) { return checkTotals(s); }).allRight());

    book.exec("UPDATE ledger_month_totals SET debit = debit + 1");
    book.exec("DELETE FROM item_month_totals WHERE item_id = " + std::to_string(oil));
    book.exec("UPDATE stock_totals SET qty = qty + 1 WHERE item_id = " + std::to_string(rice));
    const auto off = read([](db::Session& s) { return checkTotals(s); });
    EXPECT_GT(off.ledgerMonthsOff, 0);
    EXPECT_GT(off.itemMonthsOff, 0);
    EXPECT_EQ(off.stockTotalsOff, 1);

    book.tx([](db::Tx& tx) { rebuildTotals(tx); });
    EXPECT_TRUE(read([](db::Session& s) { return checkTotals(s); }).allRight());
    EXPECT_EQ(read([](db::Session& s) { return balanceSheet(s, "2026-12-14"); }).difference, Paise{0});
}

TEST_F(Books, AGroupLoopEndsEveryWalk) {
    book.exec(R"(INSERT INTO ledger_groups (id, name, nature) VALUES (900, 'Loop A', 'asset'), (901, 'Loop B', 'asset'))");
    book.exec("UPDATE ledger_groups SET parent_id = 901 WHERE id = 900");
    book.exec("UPDATE ledger_groups SET parent_id = 900 WHERE id = 901");
    book.exec(R"(INSERT INTO ledgers (name, group_id, opening_balance, created_at) VALUES ('Lost', 900, 700, 'x'))");
    const auto chart = read([](db::Session& s) { return loadChart(s); });
    EXPECT_EQ(chart.subtree(900), (std::set<std::int64_t>{900, 901}));
    const auto top = chart.primaryOf(900);
    EXPECT_TRUE(top == 900 || top == 901);
    for (const auto* g : chart.children(std::nullopt)) EXPECT_NE(g->id, 900);
    const auto tb = read([](db::Session& s) { return trialBalance(s, "2026-04-01", "2026-12-14"); });
    EXPECT_EQ(groupTotals(tb, 901).closing, Paise{700});
    EXPECT_EQ(tb.openingDifference, Paise{700});
    EXPECT_EQ(read([](db::Session& s) { return balanceSheet(s, "2026-12-14"); }).asOf, "2026-12-14");
}

// Vouchers written straight into the table: the day book reads only them.
TEST_F(Books, DayBookKeepsTheNewestRowsAndCountsThemAll) {
    book.exec(R"(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3005)
        INSERT INTO vouchers (type, fy_id, number, seq, date, total, created_at, updated_at)
        SELECT 'journal', (SELECT id FROM financial_years WHERE label = '2026-27'), 'J' || i, i,
               '2026-11-' || printf('%02d', 1 + i / 120), 100, 'x', 'x'
        FROM n)");
    const auto day = read([](db::Session& s) { return dayBook(s, "2026-11-01", "2026-11-30"); });
    EXPECT_EQ(day.count, 3005);
    EXPECT_TRUE(day.truncated);
    EXPECT_EQ(day.hidden, 5);
    EXPECT_EQ(day.notice, "dayBookOlderHidden");
    ASSERT_EQ(day.rows.size(), 3000u);
    EXPECT_EQ(day.rows.front().number, "J6");
    EXPECT_EQ(day.rows.back().number, "J3005");
    EXPECT_EQ(day.turnover, Paise{3005 * 100});

    const auto july = read([](db::Session& s) { return dayBook(s, "2025-07-01", "2025-09-30"); });
    ASSERT_EQ(july.rows.size(), 3u);
    EXPECT_FALSE(july.truncated);
    EXPECT_EQ(july.rows[0].partyName, "Ramesh");
    EXPECT_EQ(july.rows[1].ledgerId, cashId);  // the walk-in's bill: its largest entry
    EXPECT_TRUE(july.rows[2].cancelled);
    EXPECT_EQ(july.rows[2].amount, Paise{0});
    EXPECT_EQ(july.turnover, Paise{189000 + 63000});
}

}  // namespace
}  // namespace app::accounts
