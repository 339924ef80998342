/*
 * Builds the stock list screen. `listStockRows` reads the masters and the live items once, adds
 * `stock_totals` into each row (split by godown only when there is more than one godown), and
 * attaches collation ranks of the shown names. `viewStock` counts its tiles over every row, then
 * picks row indexes either in search-hit order or by status then name, applying the filters and
 * stopping at `kStockListShown`. `rankedNames` keeps one cache of the last ranking, shared by
 * every caller behind a mutex.
 */
#include "app/stock/stock_list.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace app::stock {

ItemMasters loadItemMasters(db::Conn& book) {
    ItemMasters m;
    m.units = listUnits(book);
    m.categories = listCategories(book);
    m.godowns = listGodowns(book);
    // Only live price lists are read, in name order with id breaking ties.
    for (const auto& r : book.select(R"(
            SELECT id, name, kind
            FROM price_lists
            WHERE deleted_at IS NULL
            ORDER BY name, id)"))
        m.priceLists.push_back({r["id"].toInt(), r["name"].toText(), r["kind"].toText()});
    m.defaultGodown = defaultGodownId(book);
    return m;
}

ShownName shownName(text::Language language, const std::string& name, const std::string& nameLocal) {
    // In Hindi a local name, when there is one, is shown first with the main name second;
    // otherwise the main name leads.
    if (language == text::Language::Hi && !nameLocal.empty()) return {nameLocal, name};
    return {name, nameLocal};
}

std::string_view itemCollation(text::Language language) {
    return language == text::Language::Hi ? "hi" : "en_IN";
}

namespace {

// Collation keys are most of the list's reading time, and the names seldom
// change between two reads: the ranks of the last list read are kept, and
// given again while the names and their order are exactly the same.
std::vector<std::uint32_t> rankedNames(const std::vector<std::string_view>& names, std::string_view locale) {
    // One cache for the whole process, holding only the last list ranked.
    struct Memo {
        std::mutex mutex;
        std::string locale;
        std::vector<std::string> names;
        std::vector<std::uint32_t> ranks;
    };
    static Memo memo;
    {
        const std::lock_guard lock(memo.mutex);
        // The cache is only used when the locale matches and every name is equal, in the same
        // order.
        if (memo.locale == locale && std::equal(names.begin(), names.end(), memo.names.begin(), memo.names.end()))
            return memo.ranks;
    }
    // Ranking runs outside the lock, so other readers are not held up. If two calls race, the one
    // that stores last is what the cache keeps.
    auto ranks = search::collationRanks(names, locale);
    const std::lock_guard lock(memo.mutex);
    memo.locale = locale;
    memo.names.assign(names.begin(), names.end());
    memo.ranks = ranks;
    return ranks;
}

}  // namespace

StockList listStockRows(db::Conn& book, text::Language language) {
    StockList list;
    list.masters = loadItemMasters(book);
    // Rows come in the table's own order, a straight read; the list orders
    // them by shown name with the collation ranks below.
    const auto rows = book.select(R"(
        SELECT i.id, i.kind, i.name, i.name_local, i.aliases, i.sku, i.barcode, i.category_id, i.unit_id,
               u.code AS unit, i.sale_rate, i.purchase_rate, i.min_stock, i.opening_stock, i.daily_rate,
               i.use_count, i.last_used_at
        FROM items i
        LEFT JOIN units u ON u.id = i.unit_id
        WHERE i.deleted_at IS NULL)");
    // Column positions are looked up once and not by name on every row.
    const auto column = [&rows](std::string_view name) { return rows.columnIndex(name); };
    const std::size_t cId = column("id"), cKind = column("kind"), cName = column("name"),
                      cLocal = column("name_local"), cAliases = column("aliases"), cSku = column("sku"),
                      cBarcode = column("barcode"), cCategory = column("category_id"), cUnitId = column("unit_id"),
                      cUnit = column("unit"), cSale = column("sale_rate"), cPurchase = column("purchase_rate"),
                      cMin = column("min_stock"), cOpening = column("opening_stock"), cDaily = column("daily_rate"),
                      cUses = column("use_count"), cLastUsed = column("last_used_at");
    // Rows are sized up front so list row i is result row i; `positionOf` maps item id back to
    // that index.
    list.rows.resize(rows.size());
    std::unordered_map<std::int64_t, std::size_t> positionOf;
    positionOf.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto r = rows[i];
        StockRow& row = list.rows[i];
        row.id = r.at(cId).toInt();
        row.kind = itemKindFromCode(r.at(cKind).toText());
        row.name = r.at(cName).toText();
        row.nameLocal = r.at(cLocal).textOr("");
        row.aliases = r.at(cAliases).textOr("");
        row.sku = r.at(cSku).textOr("");
        row.barcode = r.at(cBarcode).textOr("");
        row.categoryId = r.at(cCategory).optInt();
        row.unitId = r.at(cUnitId).toInt();
        row.unit = r.at(cUnit).textOr("");
        row.saleRate = Paise{r.at(cSale).toInt()};
        row.purchaseRate = Paise{r.at(cPurchase).toInt()};
        row.minStock = MilliQty{r.at(cMin).toInt()};
        // The figure starts at the opening stock, and the totals are added below.
        row.stock = MilliQty{r.at(cOpening).toInt()};
        row.dailyRate = r.at(cDaily).toInt() != 0;
        row.useCount = r.at(cUses).toInt();
        row.lastUsedAt = r.at(cLastUsed).textOr("");
        positionOf.emplace(row.id, i);
    }
    // Stock per godown is kept only where there is more than one godown to
    // tell apart; the opening stock lies in the default one.
    const bool perGodown = list.masters.godowns.size() > 1;
    const std::int64_t defaultGodown = list.masters.defaultGodown;
    if (perGodown)
        for (auto& row : list.rows)
            if (row.stock.count() != 0) row.byGodown[defaultGodown] += row.stock;
    for (const auto& r : book.select("SELECT item_id, godown_id, qty FROM stock_totals")) {
        const auto it = positionOf.find(r.at(0).toInt());
        // Totals of deleted items have no row in the list and are dropped.
        if (it == positionOf.end()) continue;  // an item in the trash
        StockRow& row = list.rows[it->second];
        const MilliQty qty{r.at(2).toInt()};
        row.stock += qty;
        if (perGodown) row.byGodown[godownHolding(r.at(1).toInt(), defaultGodown)] += qty;
    }
    std::vector<std::string_view> names;
    names.reserve(list.rows.size());
    for (const auto& row : list.rows)
        names.push_back(language == text::Language::Hi && !row.nameLocal.empty() ? row.nameLocal : row.name);
    // The ranks line up with `list.rows` by index.
    list.nameRank = rankedNames(names, itemCollation(language));
    return list;
}

std::vector<search::SearchDocument> itemSearchDocuments(const std::vector<StockRow>& rows) {
    std::vector<search::SearchDocument> docs;
    docs.reserve(rows.size());
    for (const auto& row : rows) {
        search::SearchDocument d;
        d.names.push_back(row.name);
        if (!row.nameLocal.empty()) d.names.push_back(row.nameLocal);
        // Aliases are stored as one typed list and split just as serial numbers are.
        d.aliases = splitTypedList(row.aliases);
        if (!row.sku.empty()) d.codes.push_back(row.sku);
        if (!row.barcode.empty()) d.codes.push_back(row.barcode);
        d.useCount = row.useCount;
        if (!row.lastUsedAt.empty()) d.lastUsedAt = row.lastUsedAt;
        d.kind = "item";
        d.id = row.id;
        docs.push_back(std::move(d));
    }
    return docs;
}

MilliQty shownStock(const StockRow& row, std::optional<std::int64_t> godownId) {
    // With no godown chosen, or no split kept (one godown), the row's total is returned.
    if (!godownId || row.byGodown.empty()) return row.stock;
    const auto it = row.byGodown.find(*godownId);
    // A godown the item never touched counts as 0.
    return it == row.byGodown.end() ? MilliQty{0} : it->second;
}

StockView viewStock(const StockList& list, const std::optional<std::vector<std::size_t>>& hits,
                    const StockFilter& filter) {
    StockView view;
    const auto statusOf = [&](const StockRow& row) {
        return stockStatus(row.kind, shownStock(row, filter.godownId), row.minStock);
    };
    // The tiles cover every row, whatever the hits or the category and show filters; only the
    // godown choice changes the figures.
    for (const auto& row : list.rows) {
        if (row.kind == ItemKind::Service) {
            ++view.tiles.services;
            continue;
        }
        ++view.tiles.goods;
        const MilliQty stock = shownStock(row, filter.godownId);
        const auto status = stockStatus(row.kind, stock, row.minStock);
        if (status != StockStatus::Ok) ++view.tiles.needBuying;
        if (status == StockStatus::Out) ++view.tiles.atZero;
        // Only positive stock is valued, at the buying rate.
        if (stock.count() > 0) view.tiles.worth += amountOf(row.purchaseRate, stock);
    }

    std::vector<std::size_t> order;
    if (hits) {
        // Search hits keep their given order and are not regrouped.
        order = *hits;
    } else {
        order.resize(list.rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::vector<int> group(list.rows.size());
        for (std::size_t i = 0; i < group.size(); ++i) group[i] = static_cast<int>(statusOf(list.rows[i]));
        // Ranks are trusted only when they line up with the rows; otherwise the stable sort keeps
        // table order within each status group.
        const bool ranked = list.nameRank.size() == list.rows.size();
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (group[a] != group[b]) return group[a] < group[b];  // out, low, ok: the enum's order
            return ranked && list.nameRank[a] < list.nameRank[b];
        });
    }
    for (const std::size_t i : order) {
        if (view.rows.size() >= kStockListShown) break;
        // A hit index beyond the list is skipped.
        if (i >= list.rows.size()) continue;
        const auto& row = list.rows[i];
        if (filter.categoryId && row.categoryId != filter.categoryId) continue;
        // With a godown chosen, services and items with nothing in that godown are hidden.
        if (filter.godownId && (row.kind == ItemKind::Service || shownStock(row, filter.godownId).count() == 0))
            continue;
        const auto status = statusOf(row);
        if (filter.show == StockShow::Low && status == StockStatus::Ok) continue;
        // Zero shows only Out rows, and Low shows both Low and Out.
        if (filter.show == StockShow::Zero && status != StockStatus::Out) continue;
        view.rows.push_back(i);
    }
    return view;
}

}  // namespace app::stock
