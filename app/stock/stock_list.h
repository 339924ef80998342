#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/db/book.h"
#include "app/search/search_index.h"
#include "app/stock/godowns.h"
#include "app/stock/items.h"
#include "app/stock/stock_levels.h"
#include "app/text/language.h"

namespace app::stock {

struct PriceListRef {
    std::int64_t id = 0;
    std::string name, kind;
    bool operator==(const PriceListRef&) const = default;
};

// What the item screens choose from.
struct ItemMasters {
    std::vector<Unit> units;
    std::vector<Category> categories;  // live, by name
    std::vector<Godown> godowns;       // live, default first
    std::vector<PriceListRef> priceLists;
    std::int64_t defaultGodown = 1;
    bool operator==(const ItemMasters&) const = default;
};
ItemMasters loadItemMasters(db::Conn& book);

// The main name in the interface language: the Hindi name in Hindi when
// there is one, else the English name; the other is the second line.
struct ShownName {
    std::string main, second;
};
ShownName shownName(text::Language language, const std::string& name, const std::string& nameLocal);

struct StockRow {
    std::int64_t id = 0;
    ItemKind kind = ItemKind::Goods;
    std::string name, nameLocal, aliases, sku, barcode;
    std::optional<std::int64_t> categoryId;
    std::int64_t unitId = 0;
    std::string unit;
    Paise saleRate{0}, purchaseRate{0};
    MilliQty minStock{0}, stock{0};
    GodownStock byGodown;  // empty with one godown
    bool dailyRate = false;
    std::int64_t useCount = 0;
    std::string lastUsedAt;
    bool operator==(const StockRow&) const = default;
};

struct StockList {
    std::vector<StockRow> rows;  // live items, goods and services
    ItemMasters masters;
    // Each row's place in the order of shown names, in the list's language.
    std::vector<std::uint32_t> nameRank;
    bool operator==(const StockList&) const = default;
};
// Every live item with its stock in total and, when the shop has more than
// one godown, per godown; names ranked for `language`.
StockList listStockRows(db::Conn& book, text::Language language);

// What the search of the list and of every item picker looks through: names,
// other names, item code and barcode, and how much each is used. A
// document's position is its row's.
std::vector<search::SearchDocument> itemSearchDocuments(const std::vector<StockRow>& rows);
// The collation the item lists and search order names in.
std::string_view itemCollation(text::Language language);

enum class StockShow { All, Low, Zero };
struct StockFilter {
    std::optional<std::int64_t> categoryId;
    std::optional<std::int64_t> godownId;
    StockShow show = StockShow::All;
};

inline constexpr std::size_t kStockListShown = 400;
inline constexpr std::size_t kStockSearchLimit = 300;

// The stock a row shows: in the chosen godown, else in all (as in the only godown).
MilliQty shownStock(const StockRow& row, std::optional<std::int64_t> godownId);

struct StockTiles {
    std::int64_t goods = 0, services = 0;
    std::int64_t needBuying = 0, atZero = 0;
    Paise worth{0};  // at the buying rate, goods above zero only
    bool operator==(const StockTiles&) const = default;
};
struct StockView {
    std::vector<std::size_t> rows;  // positions in the list, at most kStockListShown
    StockTiles tiles;
};
// The rows to show, in their order: the search hits' order when `hits` is
// given (positions, best first), else out of stock first, then low, then the
// rest, each by shown name; filtered afterwards.
StockView viewStock(const StockList& list, const std::optional<std::vector<std::size_t>>& hits,
                    const StockFilter& filter);

}  // namespace app::stock
