/*
 * Builds the profit and loss account and the balance sheet from ledger sums, the trial balance and
 * stock values. Each builder has a short form that loads the chart and company header and a full
 * form that takes them ready-made. balanceSheet runs the full profitAndLoss over its own period,
 * so closing stock and net profit can be moved into the asset and liability groups. Figures are
 * debit-positive until they are placed in a list.
 */
#include "app/accounts/final_accounts.h"

#include <map>

#include "app/accounts/periods.h"
#include "app/accounts/stock_value.h"
#include "app/company/financial_year.h"

namespace app::accounts {

namespace {

Paise sumOf(const std::vector<GroupAmount>& list) {
    Paise sum{0};
    for (const auto& g : list) sum += g.amount;
    return sum;
}

// Whether `groupId` is `top` or lies anywhere below it.
bool under(const BooksChart& chart, std::int64_t groupId, std::int64_t top) {
    return chart.subtree(top).contains(groupId);
}

}  // namespace

// Loads the chart and company header afresh and hands over to the full form.
ProfitAndLoss profitAndLoss(db::Conn& book, const std::string& from, const std::string& to) {
    return profitAndLoss(book, loadChart(book), loadCompany(book), from, to);
}

ProfitAndLoss profitAndLoss(db::Conn& book, const BooksChart& chart, const CompanyHeader& company,
                            const std::string& from, const std::string& to) {
    ProfitAndLoss pl;
    pl.from = from;
    pl.to = to;
    // Dates compare as text, which orders YYYY-MM-DD correctly. Opening balances of income and
    // expense ledgers count only when the period starts on or before the books begin, so a later
    // period sees only its movements.
    const bool withOpenings = from <= company.booksBegin;
    const auto sums = ledgerSums(book, firstOfMonth(from), from, to);
    std::map<std::int64_t, std::int64_t> byPrimary;
    for (const auto& l : chart.ledgers()) {
        if (!chart.isProfitAndLoss(l)) continue;
        std::int64_t figure = withOpenings ? l.openingBalance.count() : 0;
        if (const auto it = sums.find(l.id); it != sums.end())
            figure += it->second.debit - it->second.credit;
        // Each ledger's net debit rolls up to its primary group; only top-level income and expense
        // groups are read back below.
        if (figure != 0) byPrimary[chart.primaryOf(l.groupId)] += figure;
    }
    pl.openingStock = openingStockFor(book, chart, company, from);
    pl.closingStock = closingStockOn(book, company, to);
    for (const auto* g : chart.children(std::nullopt)) {
        if (g->nature != "income" && g->nature != "expense") continue;
        const auto it = byPrimary.find(g->id);
        const std::int64_t total = it == byPrimary.end() ? 0 : it->second;
        const bool income = g->nature == "income";
        // Income is credit, so its net debit is negated: credits of 1,000 and debits of 100 give
        // -900, shown as 900.
        const Paise amount{income ? -total : total};
        // The two trading groups always show, so an empty account still
        // reads as Sales and Purchases of nothing.
        if (amount == Paise{0} && g->code != "sales_accounts" && g->code != "purchase_accounts")
            continue;
        // affectsGrossProfit sends a group above gross profit, into the trading part, and
        // otherwise below it, into the indirect part.
        auto& list = income ? (g->affectsGrossProfit ? pl.tradingIncome : pl.indirectIncome)
                            : (g->affectsGrossProfit ? pl.tradingExpense : pl.indirectExpense);
        list.push_back({g->id, g->code, g->name, g->nameHi, amount});
    }
    // Sales 1,000, closing stock 200, opening stock 150 and purchases 700 give gross profit 350.
    // The income and expense totals below leave stock out.
    pl.grossProfit = sumOf(pl.tradingIncome) + pl.closingStock - pl.openingStock - sumOf(pl.tradingExpense);
    pl.netProfit = pl.grossProfit + sumOf(pl.indirectIncome) - sumOf(pl.indirectExpense);
    pl.totalIncome = sumOf(pl.tradingIncome) + sumOf(pl.indirectIncome);
    pl.totalExpense = sumOf(pl.tradingExpense) + sumOf(pl.indirectExpense);
    return pl;
}

BalanceSheet balanceSheet(db::Conn& book, const std::string& asOf) {
    return balanceSheet(book, loadChart(book), loadCompany(book), asOf);
}

BalanceSheet balanceSheet(db::Conn& book, const BooksChart& chart, const CompanyHeader& company,
                          const std::string& asOf) {
    BalanceSheet bs;
    bs.asOf = asOf;
    const auto yearStart = company::yearOf(asOf).start;
    // The period starts at the later of the financial year's start and the books' beginning, so
    // the trial balance and profit figures cover the same span.
    const auto start = yearStart > company.booksBegin ? yearStart : company.booksBegin;
    const auto tb = trialBalance(book, chart, company, start, asOf);
    const auto pl = profitAndLoss(book, chart, company, start, asOf);

    const auto* stockGroup = chart.groupByCode("stock_in_hand");
    Paise stockOpenings{0};
    if (stockGroup) {
        const auto tree = chart.subtree(stockGroup->id);
        // Stock ledgers' openings are gathered so they can be taken out and replaced by the valued
        // closing stock.
        for (const auto& [id, line] : tb.lines)
            if (const auto* l = chart.ledger(id); l && tree.contains(l->groupId)) stockOpenings += line.opening;
    }
    const auto* plLedger = chart.ledgerByCode("profit_loss");

    for (const auto* g : chart.children(std::nullopt)) {
        if (g->nature != "asset" && g->nature != "liability") continue;
        Paise figure = groupTotals(tb, g->id).closing;
        // Only the top-level group holding the stock group is corrected: with openings 300 and
        // closing stock 500, its figure rises by 200.
        if (stockGroup && under(chart, stockGroup->id, g->id))
            figure += pl.closingStock - stockOpenings;
        // Net profit is a credit, so it lowers the debit-positive figure of the group holding the
        // profit_loss ledger.
        if (plLedger && under(chart, plLedger->groupId, g->id)) figure -= pl.netProfit;
        if (figure == Paise{0}) continue;
        // Assets show their debit figure; liabilities show the negated figure, so credits read
        // positive.
        if (g->nature == "asset")
            bs.assets.push_back({g->id, g->code, g->name, g->nameHi, figure});
        else
            bs.liabilities.push_back({g->id, g->code, g->name, g->nameHi, -figure});
    }
    bs.totalAssets = sumOf(bs.assets);
    bs.totalLiabilities = sumOf(bs.liabilities);
    bs.currentProfit = pl.netProfit;
    bs.earlierProfit = tb.earlierProfit;
    bs.closingStock = pl.closingStock;
    bs.difference = bs.totalAssets - bs.totalLiabilities;
    return bs;
}

}  // namespace app::accounts
