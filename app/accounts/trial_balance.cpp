/*
 * Builds a period's trial balance from per-ledger sums of the entries. ledgerSums reads whole
 * months from month totals and part months from the entries. trialBalance turns these into each
 * ledger's opening, debit, credit and closing, and for a later year it moves earlier results into
 * the profit_loss ledger and sets the stock ledger's opening to the valued stock. groupTotals and
 * groupRows roll lines up the group tree.
 */
#include "app/accounts/trial_balance.h"

#include <algorithm>

#include "app/accounts/periods.h"
#include "app/accounts/stock_value.h"
#include "app/company/financial_year.h"

namespace app::accounts {

namespace {

std::string monthOf(const std::string& date) { return date.substr(0, 7); }

// The ledger list in front lets SQLite read one short range of the
// (ledger_id, date, amount) index per ledger; a bare date range would scan
// every entry of every year.
void addEntries(db::Conn& book, std::map<std::int64_t, LedgerSums>& out, const std::string& first,
                const std::string& last, const std::string& from) {
    // Adds with +=, stacking onto the month totals already in out; entries dated before from go to
    // beforeFrom, and the rest go to debit or credit by sign.
    for (const auto& r : book.select(R"(
            SELECT ledger_id,
                   sum(CASE WHEN date < ?1 THEN amount ELSE 0 END) AS before_from,
                   sum(CASE WHEN date >= ?1 AND amount > 0 THEN amount ELSE 0 END) AS dr,
                   sum(CASE WHEN date >= ?1 AND amount < 0 THEN -amount ELSE 0 END) AS cr
            FROM ledger_entries
            WHERE ledger_id IN (SELECT id FROM ledgers)
              AND date >= ?2
              AND date <= ?3
            GROUP BY ledger_id)",
                                     {from, first, last})) {
        auto& s = out[r["ledger_id"].toInt()];
        s.beforeFrom += r["before_from"].toInt();
        s.debit += r["dr"].toInt();
        s.credit += r["cr"].toInt();
    }
}

}  // namespace

std::map<std::int64_t, LedgerSums> ledgerSums(db::Conn& book, const std::string& fyStart,
                                              const std::string& from, const std::string& to) {
    std::map<std::int64_t, LedgerSums> out;
    if (to < from) return out;
    const auto fromMonth = monthOf(from);
    const auto toMonth = monthOf(to);
    const bool fromWhole = from == firstOfMonth(from);
    const bool toWhole = to == lastOfMonth(to);
    // Whole months of the period go by their totals; a month the period
    // only partly covers goes by its entries.
    const bool fromMonthByTotals = fromWhole && (fromMonth < toMonth || toWhole);
    const bool toMonthByTotals = toWhole;
    // Months wholly inside the period, as 'YYYY-MM' bounds (empty when none).
    const auto firstWhole = fromMonthByTotals ? fromMonth : monthOf(addMonths(from, 1));
    const auto lastWhole = toMonthByTotals ? toMonth : monthOf(addMonths(to, -1));
    // before_fy needs no entries, because fyStart is a month's first day and not after from.
    for (const auto& r : book.select(R"(
            SELECT ledger_id,
                   sum(CASE WHEN month < ?1 THEN debit - credit ELSE 0 END) AS before_from,
                   sum(CASE WHEN month < ?2 THEN debit - credit ELSE 0 END) AS before_fy,
                   sum(CASE WHEN month >= ?3 AND month <= ?4 THEN debit ELSE 0 END) AS dr,
                   sum(CASE WHEN month >= ?3 AND month <= ?4 THEN credit ELSE 0 END) AS cr
            FROM ledger_month_totals
            WHERE month <= ?5
            GROUP BY ledger_id)",
                                     {fromMonth, monthOf(fyStart), firstWhole, lastWhole, toMonth})) {
        auto& s = out[r["ledger_id"].toInt()];
        s.beforeFrom += r["before_from"].toInt();
        s.beforeFy += r["before_fy"].toInt();
        s.debit += r["dr"].toInt();
        s.credit += r["cr"].toInt();
    }
    if (!fromMonthByTotals) addEntries(book, out, firstOfMonth(from), std::min(to, lastOfMonth(from)), from);
    // When from and to share a month, the first call already read it up to to, so this one is
    // skipped to avoid counting it twice.
    if (toMonth != fromMonth && !toMonthByTotals) addEntries(book, out, firstOfMonth(to), to, from);
    return out;
}

TrialBalance trialBalance(db::Conn& book, const std::string& from, const std::string& to) {
    return trialBalance(book, loadChart(book), loadCompany(book), from, to);
}

TrialBalance trialBalance(db::Conn& book, const BooksChart& chart, const CompanyHeader& company,
                          const std::string& from, const std::string& to) {
    TrialBalance tb;
    tb.from = from;
    tb.to = to;
    tb.chart = chart;
    tb.company = company;
    const auto fyStart = company::yearOf(from).start;
    const bool earlierBooks = fyStart > company.booksBegin;
    const auto sums = ledgerSums(book, fyStart, from, to);

    std::int64_t carried = 0;  // P: what the profit and loss ledgers held before the year
    std::int64_t difference = 0;
    for (const auto& l : chart.ledgers()) {
        const auto found = sums.find(l.id);
        const LedgerSums s = found == sums.end() ? LedgerSums{} : found->second;
        // A deleted ledger stays in the balance only while it has entries.
        if (l.deleted() && found == sums.end()) continue;
        difference += l.openingBalance.count();
        std::int64_t opening = 0;
        // In a year after the books begin, a profit and loss ledger moves its opening balance and
        // earlier years' entries into carried, and opens with only this year's entries before
        // from.
        if (earlierBooks && chart.isProfitAndLoss(l)) {
            carried += l.openingBalance.count() + s.beforeFy;
            opening = s.beforeFrom - s.beforeFy;
        } else {
            opening = l.openingBalance.count() + s.beforeFrom;
        }
        tb.lines[l.id] = {l.id, Paise{opening}, Paise{s.debit}, Paise{s.credit},
                          Paise{opening + s.debit - s.credit}};
    }
    tb.openingDifference = Paise{difference};

    // In the books' first year this equals held, so nothing moves. The difference goes to the
    // ledger coded stock, else to the first live ledger under stock_in_hand, and with neither it
    // is not placed.
    const auto openingStock = openingStockFor(book, chart, company, fyStart);
    const auto held = stockLedgerOpenings(chart);
    if (openingStock != held) {
        const LedgerRecord* stock = chart.ledgerByCode("stock");
        if (!stock) {
            if (const auto* g = chart.groupByCode("stock_in_hand")) {
                const auto tree = chart.subtree(g->id);
                for (const auto& l : chart.ledgers())
                    if (tree.contains(l.groupId) && !l.deleted()) {
                        stock = &l;
                        break;
                    }
            }
        }
        if (stock) {
            auto& line = tb.lines[stock->id];
            line.ledgerId = stock->id;
            line.opening += openingStock - held;
            line.closing += openingStock - held;
        }
    }
    if (earlierBooks) {
        // carried is debit less credit, so a profit is negative, and a stock rise over held is
        // earlier profit too. With both ledgers present, the stock shift minus earlierProfit
        // equals carried, so the sum of openings is unchanged.
        tb.earlierProfit = Paise{-carried} - held + openingStock;
        if (tb.earlierProfit != Paise{0}) {
            if (const auto* pl = chart.ledgerByCode("profit_loss")) {
                auto& line = tb.lines[pl->id];
                line.ledgerId = pl->id;
                line.opening -= tb.earlierProfit;
                line.closing -= tb.earlierProfit;
            }
        }
    }
    tb.openingStock = openingStock;
    return tb;
}

Totals groupTotals(const TrialBalance& tb, std::int64_t groupId) {
    const auto tree = tb.chart.subtree(groupId);
    Totals t;
    for (const auto& [id, line] : tb.lines) {
        const auto* l = tb.chart.ledger(id);
        if (!l || !tree.contains(l->groupId)) continue;
        t.opening += line.opening;
        t.debit += line.debit;
        t.credit += line.credit;
        t.closing += line.closing;
    }
    return t;
}

// Without a parent, only top-level groups are returned. A ledger with no line shows zero totals
// and, under Hide, is dropped like a zero group.
std::vector<GroupRow> groupRows(const TrialBalance& tb, std::optional<std::int64_t> parent,
                                ZeroRows zero) {
    std::vector<GroupRow> out;
    for (const auto* g : tb.chart.children(parent)) {
        GroupRow row{GroupRow::Kind::Group, g->id, g->code, g->name, g->nameHi,
                     groupTotals(tb, g->id), std::nullopt};
        if (zero == ZeroRows::Hide && row.totals.zero()) continue;
        out.push_back(std::move(row));
    }
    if (!parent) return out;
    for (const auto* l : tb.chart.ledgersIn(*parent)) {
        Totals t;
        if (const auto it = tb.lines.find(l->id); it != tb.lines.end())
            t = {it->second.opening, it->second.debit, it->second.credit, it->second.closing};
        if (zero == ZeroRows::Hide && t.zero()) continue;
        out.push_back({GroupRow::Kind::Ledger, l->id, l->code, l->name, l->nameLocal, t, l->partyId});
    }
    return out;
}

}  // namespace app::accounts
