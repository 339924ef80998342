/*
 * Derives item stock from the book as opening stock plus the summed `stock_totals` rows, for one
 * item, for all items, or per godown with godown 0 and the opening stock folded into the default
 * godown. Pure helpers turn a stock figure into a status, a bar width, a per-unit margin, a share
 * left per batch and an expiry state. `ensureBatches`, `addSerials` and `removeAddedSerials` write
 * inside the caller's transaction, and the two serial writers check `stock.edit` before touching
 * any row. `lowStockItems` finds its candidates in SQL and orders them in C++.
 */
#include "app/stock/stock_levels.h"

#include <algorithm>
#include <chrono>

#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/users/users.h"

namespace app::stock {

// The correlated subquery sums every godown's total for the item, and coalesce turns "no totals
// yet" into 0. For example, opening 5,000 with totals of +10,000 and −3,000 gives 12,000.
MilliQty itemStock(db::Conn& book, std::int64_t itemId) {
    const auto rows = book.select(R"(
        SELECT i.opening_stock + coalesce((SELECT sum(qty) FROM stock_totals WHERE item_id = i.id), 0) AS stock
        FROM items i
        WHERE i.id = ?)",
                                  {itemId});
    // An unknown id gives 0, so a missing item reads the same as an empty one.
    return MilliQty{rows.empty() ? 0 : rows[0]["stock"].toInt()};
}

// The LEFT JOIN keeps items that have no totals at their opening stock, and nothing filters on
// deleted_at.
std::map<std::int64_t, MilliQty> allItemStock(db::Conn& book) {
    std::map<std::int64_t, MilliQty> out;
    for (const auto& r : book.select(R"(
            SELECT i.id, i.opening_stock + coalesce(t.qty, 0) AS stock
            FROM items i
            LEFT JOIN (SELECT item_id, sum(qty) AS qty FROM stock_totals GROUP BY item_id) t ON t.item_id = i.id)"))
        out.emplace_hint(out.end(), r["id"].toInt(), MilliQty{r["stock"].toInt()});
    return out;
}

std::int64_t defaultGodownId(db::Conn& book) {
    // `is_default = 1 DESC` puts the flagged godown ahead of the rest, and id breaks ties among
    // several flagged or unflagged ones.
    const auto rows = book.select(R"(
        SELECT id
        FROM godowns
        WHERE deleted_at IS NULL
        ORDER BY is_default = 1 DESC, id
        LIMIT 1)");
    // With no live godown at all, godown 1 is assumed.
    return rows.empty() ? 1 : rows[0]["id"].toInt();
}

std::map<std::int64_t, GodownStock> stockByGodown(db::Conn& book, std::int64_t defaultGodown,
                                                  std::optional<std::int64_t> itemId) {
    std::map<std::int64_t, GodownStock> out;
    // A null binding makes `?1 IS NULL` true, so both queries then cover every item.
    const db::Value only = itemId ? db::Value(*itemId) : db::Value(nullptr);
    for (const auto& r : book.select(R"(
            SELECT item_id, godown_id, qty
            FROM stock_totals
            WHERE ?1 IS NULL OR item_id = ?1)",
                                     {only})) {
        // operator[] creates the item and godown entries at zero on first use, and godownHolding
        // merges godown-less rows into the default godown's entry.
        out[r["item_id"].toInt()][godownHolding(r["godown_id"].toInt(), defaultGodown)] +=
            MilliQty{r["qty"].toInt()};
    }
    // Zero openings are skipped so an item with no movements gets no empty default-godown entry.
    // Example: opening 20,000, −2,000 without a godown, −5,000 out of 1 and +5,000 into another
    // gives 13,000 in godown 1 and 5,000 in the other.
    for (const auto& r : book.select(R"(
            SELECT id, opening_stock
            FROM items
            WHERE (?1 IS NULL OR id = ?1)
              AND opening_stock <> 0)",
                                     {only}))
        out[r["id"].toInt()][defaultGodown] += MilliQty{r["opening_stock"].toInt()};
    return out;
}

// The sum is taken per live item, and the default godown also takes godown-0 rows and the opening
// stock of goods items. LIMIT 1 stops at the first item whose figure is not zero.
bool godownHoldsStock(db::Conn& book, std::int64_t godownId) {
    const bool isDefault = defaultGodownId(book) == godownId;
    const auto rows = book.select(R"(
        SELECT 1
        FROM items i
        WHERE i.deleted_at IS NULL
          AND coalesce((SELECT sum(t.qty)
                        FROM stock_totals t
                        WHERE t.item_id = i.id
                          AND (t.godown_id = ?1 OR (?2 AND t.godown_id = 0))), 0)
              + (CASE WHEN ?2 AND i.kind = 'goods' THEN i.opening_stock ELSE 0 END) <> 0
        LIMIT 1)",
                                {godownId, isDefault});
    return !rows.empty();
}

StockStatus stockStatus(ItemKind kind, MilliQty stock, MilliQty minStock) {
    // A service never runs out, whatever its figures.
    if (kind == ItemKind::Service) return StockStatus::Ok;
    // Zero or less is Out before the minimum is looked at, so 0 against a minimum of 2,000 is Out,
    // not Low.
    if (stock.count() <= 0) return StockStatus::Out;
    // Equal to the minimum counts as Low (2,000 of 2,000). Without a positive minimum an item is
    // never Low.
    if (minStock.count() > 0 && stock <= minStock) return StockStatus::Low;
    return StockStatus::Ok;
}

double stockFill(MilliQty stock, MilliQty minStock) {
    // Empty or negative stock gives an empty bar.
    if (stock.count() <= 0) return 0;
    const double fill = minStock.count() > 0
                            ? static_cast<double>(stock.count()) / (3.0 * static_cast<double>(minStock.count()))
                            : 1.0;
    // 2,000 of 2,000 gives 1/3. One milli-unit of 10,000 gives about 0.00003, which is raised to
    // 0.04 so any positive stock still shows. 90,000 of 2,000 gives 15 and is held at 1.
    return std::clamp(fill, 0.04, 1.0);
}

std::optional<Margin> margin(const Item& item) {
    if (item.saleRate.count() <= 0 || item.purchaseRate.count() <= 0) return std::nullopt;
    Paise sale = item.saleRate;
    // The buying rate is without GST, so an inclusive selling rate must lose
    // its GST first: ₹118 with 18% in it against ₹100 makes nothing, not 15%.
    if (item.priceInclusive) {
        // GST and cess are both in basis points and are removed together.
        const std::int64_t tax = item.gstRate.count() + item.cessRate.count();
        // sale × whole ÷ (whole + tax), rounded half away from zero.
        sale = Paise{units::mulDivHalfAway(sale.count(), kBasisPointsPerWhole, kBasisPointsPerWhole + tax)};
    }
    // This guards the percentage division below in case the stripped rate rounds down to nothing.
    if (sale.count() <= 0) return std::nullopt;
    const Paise amount = sale - item.purchaseRate;
    // The percentage is of the stripped selling rate. For example, 11,800 against 10,000 exclusive
    // gives 1,800 paise, and 1,800 × whole ÷ 11,800 rounds to 1,525 (15.25%). A buying rate above
    // the selling rate gives a negative margin.
    return Margin{amount, BasisPoints{units::mulDivHalfAway(amount.count(), kBasisPointsPerWhole, sale.count())}};
}

std::vector<SaleBatch> saleBatches(db::Conn& book, std::int64_t itemId) {
    std::vector<SaleBatch> out;
    // The batch stock is summed from `stock_movements` directly, across all godowns. `expiry_date
    // IS NULL` sorts false first, so batches without expiry come after every dated one.
    for (const auto& r : book.select(R"(
            SELECT b.id, b.batch_no, b.expiry_date, b.mrp,
                   coalesce((SELECT sum(m.qty) FROM stock_movements m WHERE m.batch_id = b.id), 0) AS stock
            FROM item_batches b
            WHERE b.item_id = ?
            ORDER BY b.expiry_date IS NULL, b.expiry_date, b.id)",
                                     {itemId})) {
        // A NULL expiry becomes an empty string, and mrp stays empty unless the column has a
        // value.
        SaleBatch b{r["id"].toInt(), r["batch_no"].toText(), r["expiry_date"].textOr(""), std::nullopt,
                    MilliQty{r["stock"].toInt()}};
        if (const auto mrp = r["mrp"].optInt()) b.mrp = Paise{*mrp};
        out.push_back(std::move(b));
    }
    return out;
}

std::map<std::int64_t, MilliQty> batchesLeft(MilliQty itemStock, const std::vector<BatchReceipt>& batches) {
    std::vector<const BatchReceipt*> order;
    for (const auto& b : batches) order.push_back(&b);
    // Latest expiry first, no expiry counting as the latest of all.
    const auto expiryKey = [](const BatchReceipt* b) { return b->expiry.empty() ? std::string("9999") : b->expiry; };
    std::sort(order.begin(), order.end(), [&](const BatchReceipt* a, const BatchReceipt* b) {
        const auto ka = expiryKey(a), kb = expiryKey(b);
        // The sort is descending, so the latest expiry takes stock first.
        if (ka != kb) return ka > kb;
        // On equal expiry the newer receipt, then the higher id, comes first, which gives a total
        // order.
        if (a->createdAt != b->createdAt) return a->createdAt > b->createdAt;
        return a->id > b->id;
    });
    std::map<std::int64_t, MilliQty> left;
    // Negative item stock is treated as none, so every batch is then given 0.
    MilliQty remaining = std::max(MilliQty{0}, itemStock);
    for (const auto* b : order) {
        // Each batch gets at most what it received, and a negative receipt counts as 0, so
        // `remaining` never grows. For example, 15,000 over three 10,000 batches gives the undated
        // one 10,000, the later-dated one 5,000 and the earliest 0. Every batch gets an entry,
        // zeros included.
        const MilliQty here = std::min(remaining, std::max(MilliQty{0}, b->received));
        left[b->id] = here;
        remaining -= here;
    }
    return left;
}

Expiry expiryState(std::string_view expiryDate, std::string_view today, int window) {
    // A date that does not read (typed into an old book by hand) says nothing
    // rather than hiding the whole page.
    if (!isCalendarDate(expiryDate.substr(0, 10)) || !isCalendarDate(today.substr(0, 10)))
        return {ExpiryState::None, 0};
    // substr(0, 10) drops any time part, so only whole calendar days are counted.
    const std::int64_t days = (calendarDay(expiryDate.substr(0, 10)) - calendarDay(today.substr(0, 10))).count();
    if (days < 0) return {ExpiryState::Expired, days};
    // The window includes both ends: 0 days and `window` days are both Soon.
    if (days <= window) return {ExpiryState::Soon, days};
    return {ExpiryState::Ok, days};
}

std::vector<std::optional<std::int64_t>> ensureBatches(db::Tx& tx, const std::vector<BatchEntry>& entries,
                                                       const Clock& clock) {
    // The output has one slot per entry, in entry order, so callers can index it alongside
    // `entries`.
    std::vector<std::optional<std::int64_t>> out;
    out.reserve(entries.size());
    for (const auto& e : entries) {
        // Trimming makes " B1 " and "B1" the same batch.
        const std::string batchNo = utf8::trimmed(e.batchNo);
        // An entry with no item, or a number that is blank after trimming, gets an empty slot and
        // writes nothing.
        if (!e.itemId || batchNo.empty()) {
            out.emplace_back();
            continue;
        }
        const db::Value expiry = e.expiry.empty() ? db::Value(nullptr) : db::Value(e.expiry);
        // Inserts made earlier in the same transaction are visible here, so a repeated number
        // later in `entries` reuses the row just made.
        const auto found = tx.select("SELECT id FROM item_batches WHERE item_id = ? AND batch_no = ?",
                                     {*e.itemId, batchNo});
        if (!found.empty()) {
            const auto id = found[0]["id"].toInt();
            // Without an expiry the existing row is left alone, and that includes the purchase
            // rate; with one, both the expiry and the rate are replaced.
            if (!e.expiry.empty())
                tx.execute("UPDATE item_batches SET expiry_date = ?, purchase_rate = ? WHERE id = ?",
                           {expiry, e.rate.count(), id});
            out.emplace_back(id);
            continue;
        }
        // A new batch records the entry's rate and the clock's time, and a NULL expiry when none
        // was given.
        out.emplace_back(tx.execute(R"(
            INSERT INTO item_batches (item_id, batch_no, expiry_date, purchase_rate, created_at)
            VALUES (?, ?, ?, ?, ?))",
                                    {*e.itemId, batchNo, expiry, e.rate.count(), nowIso(clock)})
                             .lastInsertId);
    }
    return out;
}

std::vector<Serial> inStockSerials(db::Conn& book, std::int64_t itemId) {
    std::vector<Serial> out;
    // Only serials still in stock are returned, in id order, which is the order they were added.
    for (const auto& r : book.select(R"(
            SELECT id, serial, status, warranty_until
            FROM item_serials
            WHERE item_id = ?
              AND status = 'in_stock'
            ORDER BY id)",
                                     {itemId}))
        out.push_back({r["id"].toInt(), r["serial"].toText(), r["status"].toText(), r["warranty_until"].textOr("")});
    return out;
}

std::vector<std::string> splitTypedList(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The loop runs one past the end so the last piece is flushed without a trailing separator.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // Newline, carriage return and comma all split. "\r\n" leaves an empty piece between them,
        // which is then dropped.
        if (i < text.size() && text[i] != '\n' && text[i] != '\r' && text[i] != ',') continue;
        std::string piece = utf8::trimmed(text.substr(start, i - start));
        if (!piece.empty()) out.push_back(std::move(piece));
        start = i + 1;
    }
    return out;
}

std::vector<std::int64_t> addSerials(db::Tx& tx, std::int64_t itemId, std::string_view text, std::int64_t userId) {
    // The permission is checked before any row is written.
    users::requirePermission(tx, userId, "stock.edit");
    std::vector<std::int64_t> added;
    for (const auto& serial : splitTypedList(text)) {
        // When the insert is ignored, rowsAffected is 0 and no id is kept. A number the item
        // already has, or one repeated in `text`, is therefore skipped and not reported.
        const auto r = tx.execute("INSERT OR IGNORE INTO item_serials (item_id, serial) VALUES (?, ?)", {itemId, serial});
        if (r.rowsAffected > 0) added.push_back(r.lastInsertId);
    }
    return added;
}

void removeAddedSerials(db::Tx& tx, std::int64_t itemId, const std::vector<std::int64_t>& serialIds,
                        std::int64_t userId) {
    users::requirePermission(tx, userId, "stock.edit");
    // Only the rows that call added: numbers typed by hand earlier stay.
    for (const auto id : serialIds)
        tx.execute(R"(
            DELETE FROM item_serials
            WHERE id = ?
              AND item_id = ?
              AND status = 'in_stock'
              AND in_line_id IS NULL)",
                   {id, itemId});
}

std::vector<LowStockItem> lowStockItems(db::Conn& book, int limit) {
    std::vector<LowStockItem> out;
    // The stock expression is written out again in WHERE. Only live goods with a positive minimum
    // and stock at or below it qualify.
    for (const auto& r : book.select(R"(
            SELECT i.id, i.name, i.name_local, u.code AS unit, i.min_stock, i.sale_rate, i.purchase_rate,
                   i.opening_stock + coalesce((SELECT sum(qty) FROM stock_totals t WHERE t.item_id = i.id), 0) AS stock
            FROM items i
            JOIN units u ON u.id = i.unit_id
            WHERE i.deleted_at IS NULL
              AND i.kind = 'goods'
              AND i.min_stock > 0
              AND i.opening_stock + coalesce((SELECT sum(qty) FROM stock_totals t WHERE t.item_id = i.id), 0) <= i.min_stock)"))
        out.push_back({r["id"].toInt(), r["name"].toText(), r["name_local"].textOr(""), r["unit"].toText(),
                       MilliQty{r["min_stock"].toInt()}, MilliQty{r["stock"].toInt()}, Paise{r["sale_rate"].toInt()},
                       Paise{r["purchase_rate"].toInt()}});
    // Shortest first by stock ÷ minimum, compared as exact cross products:
    // dividing in SQL truncates integers and ties 1 of 3 with 2 of 3.
    std::stable_sort(out.begin(), out.end(), [](const LowStockItem& a, const LowStockItem& b) {
        // Every minimum here is positive, so the cross products are well defined. For example,
        // 2,000 of 7,000 against 1,000 of 3,000 compares 6,000 with 7,000, so two sevenths comes
        // first.
        const auto order = units::compareFractions(a.stock.count(), a.minStock.count(), b.stock.count(),
                                                   b.minStock.count());
        // Equal shares fall back to item id, so the order is stable across reads.
        return order != 0 ? order < 0 : a.itemId < b.itemId;
    });
    // A negative limit keeps every row.
    if (limit >= 0 && out.size() > static_cast<std::size_t>(limit)) out.resize(static_cast<std::size_t>(limit));
    return out;
}

}  // namespace app::stock
