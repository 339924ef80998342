/*
 * Builds the item page for one item. loadItemPage loads the item, then fills each section of
 * ItemPage with its own query on the book: category and unit, godowns, stock, prices and
 * conversions, batches, serials, movements, 30-day sales, last purchase, variants, parent, recipe
 * and daily rates. The total stock worked out early is handed to batchesOf to split among batches.
 * The default godown id feeds both the per-godown stock and movementsOf, which puts it in place of
 * a missing godown on a transfer's paired movement. movementLabel turns each movement's kind,
 * voucher type and reference into the label the page shows.
 */
#include "app/stock/item_page.h"

#include <algorithm>

#include "app/core/clock.h"

namespace app::stock {

// The kind is checked first, so a movement of one of the eight listed kinds gets its label
// whatever its voucher; only other kinds fall to the voucher type, then to a 'production'
// reference, where qty 2000 gives Made and −2000 or 0 gives UsedToMake; anything left is
// Corrected.
MovementLabel movementLabel(std::string_view kind, std::string_view voucherType, std::string_view reference,
                            MilliQty qty) {
    if (kind == "sale") return MovementLabel::Sold;
    if (kind == "purchase") return MovementLabel::Bought;
    if (kind == "sale_return") return MovementLabel::CustomerReturned;
    if (kind == "purchase_return") return MovementLabel::ReturnedToSupplier;
    if (kind == "challan") return MovementLabel::SentOnChallan;
    if (kind == "transfer_in") return MovementLabel::CameFrom;
    if (kind == "transfer_out") return MovementLabel::SentTo;
    if (kind == "opening") return MovementLabel::Opening;
    if (voucherType == "physical_stock") return MovementLabel::Counted;
    if (reference == "production") return qty.count() > 0 ? MovementLabel::Made : MovementLabel::UsedToMake;
    return MovementLabel::Corrected;
}

namespace {

// Reads at most kItemPageMovements movements, newest date first and by id within a day. For a
// transfer the joined godown is that of the paired movement with the lowest id, or the default
// godown (?2) when that movement has none; other kinds never match the join, so their godown names
// stay empty.
std::vector<Movement> movementsOf(db::Conn& book, std::int64_t itemId, std::int64_t defaultGodown) {
    std::vector<Movement> out;
    // The other godown of a transfer is the one of its paired movement: the
    // same voucher and item, the opposite kind.
    for (const auto& r : book.select(R"(
            SELECT m.id, m.date, m.qty, m.rate, m.kind, m.voucher_id,
                   v.type AS voucher_type, v.number, v.ref_no,
                   coalesce(p.name, v.party_name) AS party,
                   g.name AS other_godown, g.name_local AS other_godown_local
            FROM stock_movements m
            LEFT JOIN vouchers v ON v.id = m.voucher_id
            LEFT JOIN parties p ON p.id = v.party_id
            LEFT JOIN godowns g ON m.kind IN ('transfer_in', 'transfer_out')
                               AND g.id = (SELECT coalesce(o.godown_id, ?2)
                                           FROM stock_movements o
                                           WHERE o.voucher_id = m.voucher_id
                                             AND o.item_id = m.item_id
                                             AND o.kind = CASE m.kind WHEN 'transfer_in' THEN 'transfer_out'
                                                                      ELSE 'transfer_in' END
                                           ORDER BY o.id
                                           LIMIT 1)
            WHERE m.item_id = ?1
            ORDER BY m.date DESC, m.id DESC
            LIMIT ?3)",
                                     {itemId, defaultGodown, static_cast<std::int64_t>(kItemPageMovements)})) {
        // Columns from the left joins are NULL for a movement without a voucher or party, and
        // textOr turns them into empty strings.
        Movement m;
        m.id = r["id"].toInt();
        m.date = r["date"].toText();
        m.qty = MilliQty{r["qty"].toInt()};
        m.rate = Paise{r["rate"].toInt()};
        m.kind = r["kind"].toText();
        m.voucherId = r["voucher_id"].optInt();
        m.voucherType = r["voucher_type"].textOr("");
        m.number = r["number"].textOr("");
        m.reference = r["ref_no"].textOr("");
        m.party = r["party"].textOr("");
        m.otherGodown = r["other_godown"].textOr("");
        m.otherGodownLocal = r["other_godown_local"].textOr("");
        // The label is taken from the already-defaulted fields, so a movement without a voucher is
        // judged only by kind and reference.
        m.label = movementLabel(m.kind, m.voucherType, m.reference, m.qty);
        out.push_back(std::move(m));
    }
    return out;
}

// Lists every batch of the item, earliest expiry first with undated batches last, then by id.
// received sums only the positive movements of each batch, 0 when there are none. The item's total
// stock and those receipts go to batchesLeft, whose result gives each batch's left amount; a batch
// missing from it shows 0.
std::vector<BatchOnShelf> batchesOf(db::Conn& book, std::int64_t itemId, MilliQty stock) {
    const auto rows = book.select(R"(
        SELECT b.id, b.batch_no, b.expiry_date, b.mrp, b.created_at,
               coalesce((SELECT sum(m.qty) FROM stock_movements m WHERE m.batch_id = b.id AND m.qty > 0), 0) AS received
        FROM item_batches b
        WHERE b.item_id = ?
        ORDER BY b.expiry_date IS NULL, b.expiry_date, b.id)",
                                  {itemId});
    // Receipts follow the rows' expiry order, which is the order batchesLeft is given them in.
    std::vector<BatchReceipt> receipts;
    for (const auto& r : rows)
        receipts.push_back({r["id"].toInt(), MilliQty{r["received"].toInt()}, r["expiry_date"].textOr(""),
                            r["created_at"].toText()});
    const auto left = batchesLeft(stock, receipts);
    std::vector<BatchOnShelf> out;
    for (const auto& r : rows) {
        BatchOnShelf b{r["id"].toInt(), r["batch_no"].toText(), r["expiry_date"].textOr(""), std::nullopt,
                       MilliQty{r["received"].toInt()}, MilliQty{0}};
        // A NULL mrp leaves the optional empty instead of storing 0.
        if (const auto mrp = r["mrp"].optInt()) b.mrp = Paise{*mrp};
        if (const auto it = left.find(b.id); it != left.end()) b.left = it->second;
        out.push_back(std::move(b));
    }
    return out;
}

}  // namespace

std::optional<ItemPage> loadItemPage(db::Conn& book, std::int64_t itemId, std::string_view today) {
    auto item = loadItem(book, itemId);
    // An item in the trash is treated like an id that does not exist.
    if (!item || item->deleted) return std::nullopt;
    ItemPage page;
    page.item = std::move(*item);

    if (page.item.categoryId) {
        const auto c = book.select("SELECT name, name_local FROM item_categories WHERE id = ?", {*page.item.categoryId});
        // A category id with no matching row leaves both names empty.
        if (!c.empty()) {
            page.categoryName = c[0]["name"].toText();
            page.categoryLocal = c[0]["name_local"].textOr("");
        }
    }
    const auto unit = book.select("SELECT decimals FROM units WHERE id = ?", {page.item.unitId});
    // A unit id with no row gives 0 decimals.
    page.unitDecimals = unit.empty() ? 0 : static_cast<int>(unit[0]["decimals"].toInt());

    page.godowns = listGodowns(book);
    const std::int64_t defaultGodown = defaultGodownId(book);
    // Only the first entry of the result is kept; an empty result leaves byGodown as it was
    // default-built.
    if (auto byGodown = stockByGodown(book, defaultGodown, itemId); !byGodown.empty())
        page.byGodown = std::move(byGodown.begin()->second);
    // Total stock is opening stock plus the sum of the item's stock_totals rows; opening 2000 with
    // rows 500 and −300 gives 2200.
    page.stock = page.item.openingStock;
    for (const auto& r : book.select("SELECT coalesce(sum(qty), 0) AS qty FROM stock_totals WHERE item_id = ?", {itemId}))
        page.stock += MilliQty{r["qty"].toInt()};

    // The form lists every live price list; the page keeps only those where this item has a rate.
    const ItemForm form = itemForm(book, page.item);
    page.conversions = form.conversions;
    for (const auto& pr : form.priceRates)
        if (pr.rate) page.priceRates.push_back(pr);

    // Batches come after the total is known, since what is left in each batch is worked out from
    // it.
    page.batches = batchesOf(book, itemId, page.stock);
    for (const auto& r : book.select(R"(
            SELECT id, serial, status, warranty_until
            FROM item_serials
            WHERE item_id = ?
            ORDER BY status, serial)",
                                     {itemId}))
        page.serials.push_back({r["id"].toInt(), r["serial"].toText(), r["status"].toText(),
                                r["warranty_until"].textOr("")});
    page.movements = movementsOf(book, itemId, defaultGodown);

    // The window runs from today minus 29 days through today, 30 days in all, matching kSalesDays
    // slots.
    const std::string from = addDays(today, -(kSalesDays - 1));
    // Slot 0 is the first day of the window; a sale four days after it lands in slot 4.
    page.soldByDay.assign(kSalesDays, MilliQty{0});
    const auto first = calendarDay(from);
    for (const auto& r : book.select(R"(
            SELECT v.date, sum(l.qty) AS qty, sum(l.total) AS total
            FROM voucher_lines l
            JOIN vouchers v ON v.id = l.voucher_id
            WHERE l.item_id = ?
              AND v.type = 'sale'
              AND v.status = 'active'
              AND v.deleted_at IS NULL
              AND v.date >= ?
              AND v.date <= ?
            GROUP BY v.date)",
                                     {itemId, from, std::string(today)})) {
        const MilliQty qty{r["qty"].toInt()};
        // The totals take every row in the range, even one whose date fails the calendar check;
        // only the daily split skips such rows.
        page.sold30 += qty;
        page.soldValue30 += Paise{r["total"].toInt()};
        if (!isCalendarDate(r["date"].toText())) continue;
        const auto day = (calendarDay(r["date"].toText()) - first).count();
        // The bounds check keeps a date outside the slots from indexing past the vector.
        if (day >= 0 && day < kSalesDays) page.soldByDay[static_cast<std::size_t>(day)] += qty;
    }

    // The latest active, undeleted purchase line of the item; several purchases on one day are
    // settled by the higher voucher id.
    const auto last = book.select(R"(
        SELECT v.date, l.rate, coalesce(p.name, v.party_name) AS party
        FROM voucher_lines l
        JOIN vouchers v ON v.id = l.voucher_id
        LEFT JOIN parties p ON p.id = v.party_id
        WHERE l.item_id = ?
          AND v.type = 'purchase'
          AND v.status = 'active'
          AND v.deleted_at IS NULL
        ORDER BY v.date DESC, v.id DESC
        LIMIT 1)",
                                  {itemId});
    if (!last.empty())
        page.lastPurchase = LastPurchase{last[0]["date"].toText(), Paise{last[0]["rate"].toInt()},
                                         last[0]["party"].textOr("")};

    // Each live child item, by name, with its stock worked out as opening stock plus its
    // stock_totals rows, as for the item itself.
    for (const auto& r : book.select(R"(
            SELECT i.id, i.name, i.name_local, i.variant_attrs,
                   i.opening_stock + coalesce((SELECT sum(qty) FROM stock_totals t WHERE t.item_id = i.id), 0) AS stock
            FROM items i
            WHERE i.parent_item_id = ?
              AND i.deleted_at IS NULL
            ORDER BY i.name, i.id)",
                                     {itemId}))
        page.variants.push_back({r["id"].toInt(), r["name"].toText(), r["name_local"].textOr(""),
                                 parseVariantAttrs(r["variant_attrs"].textOr("")), MilliQty{r["stock"].toInt()}});
    // The parent is read whether or not it is in the trash; a parent id with no row leaves parent
    // empty.
    if (page.item.parentItemId) {
        const auto p = book.select("SELECT id, name, name_local FROM items WHERE id = ?", {*page.item.parentItemId});
        if (!p.empty()) page.parent = ItemParent{p[0]["id"].toInt(), p[0]["name"].toText(), p[0]["name_local"].textOr("")};
    }

    // Only the first row returned is used, even if the item has more than one bom.
    const auto bom = book.select("SELECT id, output_qty FROM boms WHERE item_id = ?", {itemId});
    if (!bom.empty()) {
        Recipe recipe{MilliQty{bom[0]["output_qty"].toInt()}, {}};
        // A part whose unit row is missing shows an empty unit code.
        for (const auto& r : book.select(R"(
                SELECT i.id, i.name, i.name_local, u.code AS unit, bl.qty
                FROM bom_lines bl
                JOIN items i ON i.id = bl.item_id
                LEFT JOIN units u ON u.id = i.unit_id
                WHERE bl.bom_id = ?
                ORDER BY i.name, i.id)",
                                         {bom[0]["id"].toInt()}))
            recipe.parts.push_back({r["id"].toInt(), r["name"].toText(), r["name_local"].textOr(""),
                                    r["unit"].textOr(""), MilliQty{r["qty"].toInt()}});
        page.recipe = std::move(recipe);
    }

    // At most the 14 newest daily rates, newest first.
    for (const auto& r : book.select(R"(
            SELECT date, rate
            FROM daily_rates
            WHERE item_id = ?
            ORDER BY date DESC
            LIMIT 14)",
                                     {itemId}))
        page.dailyRates.push_back({r["date"].toText(), Paise{r["rate"].toInt()}});
    return page;
}

}  // namespace app::stock
