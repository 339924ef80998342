#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/book.h"
#include "app/stock/godowns.h"
#include "app/stock/items.h"
#include "app/stock/stock_levels.h"

namespace app::stock {

// What a line of "Stock in and out" says happened.
enum class MovementLabel {
    Sold,
    Bought,
    CustomerReturned,
    ReturnedToSupplier,
    SentOnChallan,
    CameFrom,  // names the other godown of the transfer
    SentTo,    // likewise
    Opening,
    Counted,
    Made,
    UsedToMake,
    Corrected,
};
MovementLabel movementLabel(std::string_view kind, std::string_view voucherType, std::string_view reference,
                            MilliQty qty);

struct Movement {
    std::int64_t id = 0;
    std::string date;
    MilliQty qty{0};
    Paise rate{0};
    std::string kind;
    std::optional<std::int64_t> voucherId;
    std::string voucherType, number, reference;
    std::string party;  // the party's name now, else the one on the voucher
    std::string otherGodown, otherGodownLocal;
    MovementLabel label = MovementLabel::Corrected;
    bool operator==(const Movement&) const = default;
};

struct BatchOnShelf {
    std::int64_t id = 0;
    std::string batchNo, expiry;
    std::optional<Paise> mrp;
    MilliQty received{0}, left{0};
    bool operator==(const BatchOnShelf&) const = default;
};

struct LastPurchase {
    std::string date;
    Paise rate{0};
    std::string party;
    bool operator==(const LastPurchase&) const = default;
};

struct VariantRow {
    std::int64_t id = 0;
    std::string name, nameLocal;
    VariantAttrs attrs;
    MilliQty stock{0};
    bool operator==(const VariantRow&) const = default;
};

struct RecipePart {
    std::int64_t itemId = 0;
    std::string name, nameLocal, unit;
    MilliQty qty{0};
    bool operator==(const RecipePart&) const = default;
};
struct Recipe {
    MilliQty output{0};
    std::vector<RecipePart> parts;  // by name
    bool operator==(const Recipe&) const = default;
};

struct DailyRate {
    std::string date;
    Paise rate{0};
    bool operator==(const DailyRate&) const = default;
};

struct ItemParent {
    std::int64_t id = 0;
    std::string name, nameLocal;
    bool operator==(const ItemParent&) const = default;
};

inline constexpr std::size_t kItemPageMovements = 300;
inline constexpr int kSalesDays = 30;

struct ItemPage {
    Item item;
    std::string categoryName, categoryLocal;
    int unitDecimals = 0;
    MilliQty stock{0};
    GodownStock byGodown;          // opening stock in the default godown
    std::vector<Godown> godowns;   // live, default first
    std::vector<Conversion> conversions;  // by entry
    std::vector<PriceRate> priceRates;    // live lists with a rate, by name
    std::vector<BatchOnShelf> batches;    // by expiry
    std::vector<Serial> serials;          // by status, then number
    std::vector<Movement> movements;      // newest first, at most kItemPageMovements
    MilliQty sold30{0};
    Paise soldValue30{0};
    std::vector<MilliQty> soldByDay;  // kSalesDays days, today − 29 first
    std::optional<LastPurchase> lastPurchase;
    std::vector<VariantRow> variants;
    std::optional<ItemParent> parent;
    std::optional<Recipe> recipe;
    std::vector<DailyRate> dailyRates;  // the last 14, newest first
    bool operator==(const ItemPage&) const = default;
};

// The item page of a live item; nothing for an id that is not there or is in the trash.
std::optional<ItemPage> loadItemPage(db::Conn& book, std::int64_t itemId, std::string_view today);

}  // namespace app::stock
