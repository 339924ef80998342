/*
 * Values goods stock at the end of a date and chooses the stock figure that opens or closes a
 * period. stockValuation builds each goods item's on-hand quantity and average buying rate from
 * whole-month totals plus the raw movements of a part month, then rounds each value once.
 * closingStockOn uses a year-close memo on a year's last day, and openingStockFor uses the stock
 * ledgers' openings up to the day the books begin.
 */
#include "app/accounts/stock_value.h"

#include <nlohmann/json.hpp>

#include "app/accounts/periods.h"
#include "app/company/financial_year.h"
#include "app/core/clock.h"

namespace app::accounts {

namespace {

__extension__ typedef __int128 Wide;

// Rounds num/den to the nearest integer, halves away from zero. A negative divisor is flipped
// first so that the remainder test holds. Division truncates toward zero, so rounding steps
// outward: 7/2 gives 3 rem 1, and 2 ≥ 2 gives 4, while -7/2 gives -4. den must not be zero.
std::int64_t divHalfAway(Wide num, Wide den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const Wide q = num / den;
    const Wide r = num % den;
    const Wide twice = (r < 0 ? -r : r) * 2;
    if (twice >= den) return static_cast<std::int64_t>(num < 0 ? q - 1 : q + 1);
    return static_cast<std::int64_t>(q);
}

struct ItemSums {
    std::int64_t moved = 0;
    std::int64_t boughtQty = 0;
    std::int64_t boughtTaxable = 0;
    std::int64_t boughtTax = 0;
};

}  // namespace

StockValuation stockValuation(db::Conn& book, const std::string& date,
                              std::optional<std::string> gstScheme) {
    const std::string scheme = gstScheme ? *gstScheme : loadCompany(book).gstScheme;
    const bool regular = scheme == "regular";
    const std::string month = date.substr(0, 7);
    const bool wholeMonth = date == lastOfMonth(date);
    // The last month the totals answer for whole: the date's own when the
    // date ends it, else the one before.
    const std::string lastWholeMonth = wholeMonth ? month : addMonths(date, -1).substr(0, 7);

    std::map<std::int64_t, ItemSums> sums;
    // Only a date inside a month needs raw movements; at a month's end the totals through
    // lastWholeMonth already cover it.
    if (!wholeMonth) {
        // The part of the date's month up to the date, from the movements
        // themselves; purchases by the same bill lines the totals count. The
        // item list in front keeps it to one index range per item.
        for (const auto& r : book.select(R"(
                SELECT m.item_id, sum(m.qty) AS moved,
                       coalesce(sum(l.qty + l.free_qty), 0) AS bought_qty,
                       coalesce(sum(l.taxable), 0) AS bought_taxable,
                       coalesce(sum(l.cgst + l.sgst + l.igst + l.cess), 0) AS bought_tax
                FROM stock_movements m
                LEFT JOIN voucher_lines l ON m.kind = 'purchase' AND l.id = m.voucher_line_id
                WHERE m.item_id IN (SELECT id FROM items WHERE kind = 'goods')
                  AND m.date >= ?
                  AND m.date <= ?
                GROUP BY m.item_id)",
                                         {firstOfMonth(date), date})) {
            // Movements that are not purchases find no bill line, so the LEFT JOIN sums skip them,
            // and coalesce turns a part month with no purchase into 0.
            auto& s = sums[r["item_id"].toInt()];
            s.moved += r["moved"].toInt();
            s.boughtQty += r["bought_qty"].toInt();
            s.boughtTaxable += r["bought_taxable"].toInt();
            s.boughtTax += r["bought_tax"].toInt();
        }
    }

    StockValuation out;
    // One row per item with its whole months summed beside it: the rows that
    // cross from SQLite are most of the cost on a shop of 20,000 items.
    for (const auto& r : book.select(R"(
            SELECT i.id, i.opening_stock, i.purchase_rate, i.gst_rate, i.cess_rate,
                   coalesce(t.moved, 0) AS moved, coalesce(t.bought_qty, 0) AS bought_qty,
                   coalesce(t.bought_taxable, 0) AS bought_taxable, coalesce(t.bought_tax, 0) AS bought_tax
            FROM items i
            LEFT JOIN (
                SELECT item_id, sum(qty_in - qty_out) AS moved, sum(purchase_qty) AS bought_qty,
                       sum(purchase_taxable) AS bought_taxable, sum(purchase_tax) AS bought_tax
                FROM item_month_totals
                WHERE month <= ?
                GROUP BY item_id
            ) t ON t.item_id = i.id
            WHERE i.kind = 'goods')",
                                     {lastWholeMonth})) {
        const auto id = r["id"].toInt();
        ItemSums s{r["moved"].toInt(), r["bought_qty"].toInt(), r["bought_taxable"].toInt(),
                   r["bought_tax"].toInt()};
        if (const auto found = sums.find(id); found != sums.end()) {
            s.moved += found->second.moved;
            s.boughtQty += found->second.boughtQty;
            s.boughtTaxable += found->second.boughtTaxable;
            s.boughtTax += found->second.boughtTax;
        }
        // A null opening stock counts as zero. The result goes below zero when more went out than
        // came in; such an item keeps that qty but is valued at 0 below.
        const std::int64_t onHand = r["opening_stock"].intOr(0) + s.moved;
        // The rate stays a fraction (value per milli-unit) until the value is
        // rounded once, so 3 kg bought for ₹10 are worth exactly ₹10.
        Wide rateNum = 0;
        Wide rateDen = 1;
        // Free quantity counts as bought, so it lowers the average. For example, 3000 milli-units
        // bought for 1000 paise value 1500 on hand at 1500*1000/3000 = 500.
        if (s.boughtQty > 0) {
            rateNum = Wide(regular ? s.boughtTaxable : s.boughtTaxable + s.boughtTax);
            rateDen = Wide(s.boughtQty);
        } else {
            const Wide listed = r["purchase_rate"].intOr(0);
            const Wide taxes = r["gst_rate"].intOr(0) + r["cess_rate"].intOr(0);
            rateNum = regular ? listed * kBasisPointsPerWhole : listed;
            rateDen = regular ? (kBasisPointsPerWhole + taxes) * kMilliPerUnit : Wide(kMilliPerUnit);
        }
        ItemValue v;
        v.qty = MilliQty{onHand};
        // The shown rate is the fraction scaled back to a whole unit and rounded; the value below
        // uses the unrounded fraction instead.
        v.rate = Paise{divHalfAway(rateNum * kMilliPerUnit, rateDen)};
        v.value = Paise{onHand > 0 ? divHalfAway(Wide(onHand) * rateNum, rateDen) : 0};
        out.total += v.value;
        out.items[id] = v;
    }
    return out;
}

std::string closingStockKey(const std::string& yearLabel) { return "books.closing_stock." + yearLabel; }

std::optional<Paise> closingStockMemo(db::Conn& book, const std::string& yearLabel) {
    const auto rows = book.select(R"(
        SELECT value
        FROM settings
        WHERE key = ?)",
                                  {closingStockKey(yearLabel)});
    if (rows.empty()) return std::nullopt;
    // The parse is told not to throw, so bad JSON, and any non-integer JSON, give no memo rather
    // than an error.
    const auto value = nlohmann::json::parse(rows[0]["value"].toText(), nullptr, false);
    if (!value.is_number_integer()) return std::nullopt;
    return Paise{value.get<std::int64_t>()};
}

Paise stockLedgerOpenings(const BooksChart& chart) {
    const auto* g = chart.groupByCode("stock_in_hand");
    // With no stock_in_hand group the sum is zero; deleted ledgers are skipped.
    if (!g) return Paise{0};
    const auto tree = chart.subtree(g->id);
    Paise sum{0};
    for (const auto& l : chart.ledgers())
        if (!l.deleted() && tree.contains(l.groupId)) sum += l.openingBalance;
    return sum;
}

Paise openingStockFor(db::Conn& book, const BooksChart& chart, const CompanyHeader& company,
                      const std::string& start) {
    if (start <= company.booksBegin) return stockLedgerOpenings(chart);
    return closingStockOn(book, company, addDays(start, -1));
}

Paise closingStockOn(db::Conn& book, const CompanyHeader& company, const std::string& date) {
    const auto year = company::yearOf(date);
    // The memo counts only on a year's last day; any other date, or a year without a memo, is
    // valued from the movements.
    if (date == year.end)
        if (const auto memo = closingStockMemo(book, year.label)) return *memo;
    return stockValuation(book, date, company.gstScheme).total;
}

}  // namespace app::accounts
