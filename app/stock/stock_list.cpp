#include "app/stock/stock_list.h"

#include <algorithm>

namespace app::stock {

ItemMasters loadItemMasters(db::Conn& book) {
    ItemMasters m;
    m.units = listUnits(book);
    m.categories = listCategories(book);
    m.godowns = listGodowns(book);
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
    if (language == text::Language::Hi && !nameLocal.empty()) return {nameLocal, name};
    return {name, nameLocal};
}

std::string_view itemCollation(text::Language language) {
    return language == text::Language::Hi ? "hi" : "en_IN";
}

StockList listStockRows(db::Conn& book, text::Language language) {
    StockList list;
    list.masters = loadItemMasters(book);
    const auto byGodown = stockByGodown(book, list.masters.defaultGodown);
    const auto rows = book.select(R"(
        SELECT i.id, i.kind, i.name, i.name_local, i.aliases, i.sku, i.barcode, i.category_id, i.unit_id,
               u.code AS unit, i.sale_rate, i.purchase_rate, i.min_stock, i.opening_stock, i.daily_rate,
               i.use_count, i.last_used_at
        FROM items i
        LEFT JOIN units u ON u.id = i.unit_id
        WHERE i.deleted_at IS NULL
        ORDER BY i.name, i.id)");
    list.rows.reserve(rows.size());
    for (const auto& r : rows) {
        StockRow row;
        row.id = r["id"].toInt();
        row.kind = itemKindFromCode(r["kind"].toText());
        row.name = r["name"].toText();
        row.nameLocal = r["name_local"].textOr("");
        row.aliases = r["aliases"].textOr("");
        row.sku = r["sku"].textOr("");
        row.barcode = r["barcode"].textOr("");
        row.categoryId = r["category_id"].optInt();
        row.unitId = r["unit_id"].toInt();
        row.unit = r["unit"].textOr("");
        row.saleRate = Paise{r["sale_rate"].toInt()};
        row.purchaseRate = Paise{r["purchase_rate"].toInt()};
        row.minStock = MilliQty{r["min_stock"].toInt()};
        row.dailyRate = r["daily_rate"].toInt() != 0;
        row.useCount = r["use_count"].toInt();
        row.lastUsedAt = r["last_used_at"].textOr("");
        if (const auto it = byGodown.find(row.id); it != byGodown.end()) row.byGodown = it->second;
        row.stock = MilliQty{0};
        for (const auto& [godown, qty] : row.byGodown) row.stock += qty;
        list.rows.push_back(std::move(row));
    }
    std::vector<std::string_view> names;
    names.reserve(list.rows.size());
    for (const auto& row : list.rows)
        names.push_back(language == text::Language::Hi && !row.nameLocal.empty() ? row.nameLocal : row.name);
    list.nameRank = search::collationRanks(names, itemCollation(language));
    return list;
}

std::vector<search::SearchDocument> itemSearchDocuments(const std::vector<StockRow>& rows) {
    std::vector<search::SearchDocument> docs;
    docs.reserve(rows.size());
    for (const auto& row : rows) {
        search::SearchDocument d;
        d.names.push_back(row.name);
        if (!row.nameLocal.empty()) d.names.push_back(row.nameLocal);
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
    if (!godownId) return row.stock;
    const auto it = row.byGodown.find(*godownId);
    return it == row.byGodown.end() ? MilliQty{0} : it->second;
}

StockView viewStock(const StockList& list, const std::optional<std::vector<std::size_t>>& hits,
                    const StockFilter& filter) {
    StockView view;
    const auto statusOf = [&](const StockRow& row) {
        return stockStatus(row.kind, shownStock(row, filter.godownId), row.minStock);
    };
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
        if (stock.count() > 0) view.tiles.worth += amountOf(row.purchaseRate, stock);
    }

    std::vector<std::size_t> order;
    if (hits) {
        order = *hits;
    } else {
        order.resize(list.rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::vector<int> group(list.rows.size());
        for (std::size_t i = 0; i < group.size(); ++i) group[i] = static_cast<int>(statusOf(list.rows[i]));
        const bool ranked = list.nameRank.size() == list.rows.size();
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (group[a] != group[b]) return group[a] < group[b];  // out, low, ok: the enum's order
            return ranked && list.nameRank[a] < list.nameRank[b];
        });
    }
    for (const std::size_t i : order) {
        if (view.rows.size() >= kStockListShown) break;
        if (i >= list.rows.size()) continue;
        const auto& row = list.rows[i];
        if (filter.categoryId && row.categoryId != filter.categoryId) continue;
        if (filter.godownId && (row.kind == ItemKind::Service || shownStock(row, filter.godownId).count() == 0))
            continue;
        const auto status = statusOf(row);
        if (filter.show == StockShow::Low && status == StockStatus::Ok) continue;
        if (filter.show == StockShow::Zero && status != StockStatus::Out) continue;
        view.rows.push_back(i);
    }
    return view;
}

}  // namespace app::stock
