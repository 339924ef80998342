#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/stock/items.h"
#include "app/units/money.h"

namespace app::stock {

// Stock is never stored as a running figure: it is the item's opening stock
// plus its movements, whose sums per item and godown the book keeps in
// `stock_totals`.

// opening_stock + every movement of the item.
MilliQty itemStock(db::Conn& book, std::int64_t itemId);
// The same for every item, live or not, in one read.
std::map<std::int64_t, MilliQty> allItemStock(db::Conn& book);

// The live godown marked default, else the first live one, else 1.
std::int64_t defaultGodownId(db::Conn& book);

using GodownStock = std::map<std::int64_t, MilliQty>;  // godown id → stock
// The godown stock lies in: a movement without one (0), like the opening
// stock, is in the default godown.
constexpr std::int64_t godownHolding(std::int64_t godownId, std::int64_t defaultGodown) {
    return godownId == 0 ? defaultGodown : godownId;
}
// Movements per godown, those without one (and the opening stock) in
// `defaultGodown`; one item, or every item.
std::map<std::int64_t, GodownStock> stockByGodown(db::Conn& book, std::int64_t defaultGodown,
                                                  std::optional<std::int64_t> itemId = std::nullopt);
// Whether any live item's stock in the godown is not zero; item by item, so
// +5 of one and −5 of another is still stock.
bool godownHoldsStock(db::Conn& book, std::int64_t godownId);

enum class StockStatus { Out, Low, Ok };
StockStatus stockStatus(ItemKind kind, MilliQty stock, MilliQty minStock);
// The stock bar: 0 at none, else stock ÷ (3 × minimum) (full without a
// minimum), held within 0.04 and 1.
double stockFill(MilliQty stock, MilliQty minStock);

// What the shop makes on one unit, against the buying rate (which is
// without GST): the GST and cess are taken out of an inclusive selling rate
// first. None unless both rates are above 0.
struct Margin {
    Paise amount{0};
    BasisPoints percent{0};  // of the selling rate without GST
};
std::optional<Margin> margin(const Item& item);

// A batch as the sale bill offers it: `stock` is every movement carrying it.
struct SaleBatch {
    std::int64_t id = 0;
    std::string batchNo, expiry;
    std::optional<Paise> mrp;
    MilliQty stock{0};
};
// Expiring first first, those without expiry last.
std::vector<SaleBatch> saleBatches(db::Conn& book, std::int64_t itemId);

struct BatchReceipt {
    std::int64_t id = 0;
    MilliQty received{0};  // the movements into it
    std::string expiry;    // empty: none
    std::string createdAt;
};
// How much of each batch is on the shelf: the item's stock, taken from the
// batches that expire last, as the ones expiring first were sold first.
std::map<std::int64_t, MilliQty> batchesLeft(MilliQty itemStock, const std::vector<BatchReceipt>& batches);

enum class ExpiryState { None, Expired, Soon, Ok };
struct Expiry {
    ExpiryState state = ExpiryState::None;
    std::int64_t days = 0;  // from today to the expiry date
};
// "soon" is 0 to `window` days ahead.
Expiry expiryState(std::string_view expiryDate, std::string_view today, int window = 7);

struct BatchEntry {
    std::optional<std::int64_t> itemId;
    std::string batchNo;
    std::string expiry;  // year-month-day, or empty
    Paise rate{0};
};
// The batch of each entry, made when it is new; none where the entry has no
// item or no batch number.
std::vector<std::optional<std::int64_t>> ensureBatches(db::Tx& tx, const std::vector<BatchEntry>& entries,
                                                       const Clock& clock);

struct Serial {
    std::int64_t id = 0;
    std::string serial, status, warrantyUntil;
    bool operator==(const Serial&) const = default;
};
std::vector<Serial> inStockSerials(db::Conn& book, std::int64_t itemId);
// The pieces of a typed list (serial numbers, other names): split at new
// lines and commas, trimmed, empty ones dropped.
std::vector<std::string> splitTypedList(std::string_view text);
// Adds the numbers the item does not have yet; needs `stock.edit`. Gives the
// ids of the rows it added, for its undo.
std::vector<std::int64_t> addSerials(db::Tx& tx, std::int64_t itemId, std::string_view text, std::int64_t userId);
// The undo of addSerials: removes exactly those rows, while still on the shelf.
void removeAddedSerials(db::Tx& tx, std::int64_t itemId, const std::vector<std::int64_t>& serialIds,
                        std::int64_t userId);

struct LowStockItem {
    std::int64_t itemId = 0;
    std::string name, nameLocal, unit;
    MilliQty minStock{0}, stock{0};
    Paise saleRate{0}, purchaseRate{0};
    bool operator==(const LowStockItem&) const = default;
};
// Live goods at or below their minimum, shortest first.
std::vector<LowStockItem> lowStockItems(db::Conn& book, int limit = 20);

}  // namespace app::stock
