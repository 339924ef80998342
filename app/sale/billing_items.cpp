/*
 * Loads the bill's item list in one query, turns it into search documents, and finds items by
 * scanned code or by id. loadBillingItems returns items ordered by id, and findItem's binary
 * search depends on that order. billingSearchDocuments keeps the same order, so a search hit's
 * position indexes straight into the item list. Code lookup compares whole trimmed strings,
 * checking barcodes before SKUs.
 */
#include "app/sale/billing_items.h"

#include <algorithm>

#include "app/core/utf8.h"

namespace app::sale {

namespace {

// The loop runs while start <= size, so the piece after the last comma is still taken. find()
// returning npos is clamped to the text's end. For example, " cheeni, ,shakkar " yields "cheeni"
// and "shakkar", and empty text yields no aliases.
std::vector<std::string> splitAliases(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::string alias = utf8::trimmed(text.substr(start, comma - start));
        if (!alias.empty()) out.push_back(std::move(alias));
        // After the final piece, start passes the end and the loop stops.
        start = comma + 1;
    }
    return out;
}

}  // namespace

std::vector<BillingItem> loadBillingItems(db::Conn& book, std::string_view today) {
    // The daily rate is joined only for `today`, and stock is the opening stock plus the summed
    // stock_totals rows (0 when none). Trashed items are excluded. ORDER BY id is what findItem's
    // lower_bound relies on.
    const auto rows = book.select(R"(
        SELECT i.id, i.kind, i.name, i.name_local, i.aliases, i.sku, i.barcode, i.hsn, i.category_id,
               i.gst_rate, i.cess_rate, i.sale_rate, i.purchase_rate, i.track_batches, i.track_serials,
               i.use_count, i.last_used_at,
               u.code AS unit, u.name_hi AS unit_name_hi, u.decimals,
               d.rate AS daily_rate,
               i.opening_stock + coalesce(t.qty, 0) AS stock
        FROM items i
        JOIN units u ON u.id = i.unit_id
        LEFT JOIN daily_rates d ON d.item_id = i.id AND d.date = ?
        LEFT JOIN (SELECT item_id, sum(qty) AS qty
                   FROM stock_totals
                   GROUP BY item_id) t ON t.item_id = i.id
        WHERE i.deleted_at IS NULL
        ORDER BY i.id)",
                                  {std::string(today)});
    std::vector<BillingItem> out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        BillingItem b;
        b.id = r["id"].toInt();
        b.name = r["name"].toText();
        // Nullable text columns read as empty strings, which later code treats as "not set".
        b.nameLocal = r["name_local"].textOr("");
        b.aliases = splitAliases(r["aliases"].textOr(""));
        b.sku = r["sku"].textOr("");
        b.barcode = r["barcode"].textOr("");
        b.hsn = r["hsn"].textOr("");
        b.categoryId = r["category_id"].optInt();
        b.unit = r["unit"].toText();
        b.unitNameHi = r["unit_name_hi"].textOr("");
        // A null decimals value counts as 0.
        b.unitDecimals = static_cast<int>(r["decimals"].intOr(0));
        b.gstRate = BasisPoints{r["gst_rate"].toInt()};
        b.cessRate = BasisPoints{r["cess_rate"].toInt()};
        // A daily rate row for today wins; otherwise the item's own sale rate is used.
        b.saleRate = Paise{r["daily_rate"].optInt().value_or(r["sale_rate"].toInt())};
        b.costRate = Paise{r["purchase_rate"].toInt()};
        b.stock = MilliQty{r["stock"].toInt()};
        // Any kind other than "service" counts as goods.
        b.isService = r["kind"].toText() == "service";
        b.trackBatches = r["track_batches"].toInt() != 0;
        b.trackSerials = r["track_serials"].toInt() != 0;
        b.useCount = r["use_count"].toInt();
        b.lastUsedAt = r["last_used_at"].textOr("");
        out.push_back(std::move(b));
    }
    return out;
}

// Names are listed as name then local name, and codes as SKU then barcode. Empty local names and
// codes are skipped so they cannot be matched.
std::vector<search::SearchDocument> billingSearchDocuments(const std::vector<BillingItem>& items) {
    std::vector<search::SearchDocument> out;
    out.reserve(items.size());
    for (const auto& item : items) {
        search::SearchDocument d;
        d.names.push_back(item.name);
        if (!item.nameLocal.empty()) d.names.push_back(item.nameLocal);
        d.aliases = item.aliases;
        if (!item.sku.empty()) d.codes.push_back(item.sku);
        if (!item.barcode.empty()) d.codes.push_back(item.barcode);
        d.useCount = item.useCount;
        // When the item was never used, lastUsedAt is left at its default.
        if (!item.lastUsedAt.empty()) d.lastUsedAt = item.lastUsedAt;
        d.kind = "item";
        d.id = item.id;
        out.push_back(std::move(d));
    }
    return out;
}

// All barcodes are checked before any SKU, so a barcode match anywhere beats an earlier item whose
// SKU matches. The comparison is case-sensitive.
const BillingItem* findByCode(const std::vector<BillingItem>& items, std::string_view typed) {
    const std::string code = utf8::trimmed(typed);
    if (code.empty()) return nullptr;
    for (const auto& item : items) {
        if (utf8::trimmed(item.barcode) == code) return &item;
    }
    for (const auto& item : items) {
        if (utf8::trimmed(item.sku) == code) return &item;
    }
    return nullptr;
}

// lower_bound only gives the right answer on a list sorted by id, such as one from
// loadBillingItems.
const BillingItem* findItem(const std::vector<BillingItem>& items, std::int64_t id) {
    // Loaded by id, so the list is sorted on it.
    const auto it =
        std::lower_bound(items.begin(), items.end(), id,
                         [](const BillingItem& item, std::int64_t v) { return item.id < v; });
    // lower_bound returns the first item with an id not below the one sought, so the id must still
    // be compared for equality.
    return it != items.end() && it->id == id ? &*it : nullptr;
}

}  // namespace app::sale
