#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/book.h"
#include "app/search/search_index.h"
#include "app/units/money.h"

namespace app::sale {

// An item as the bill's item search offers it, with everything a line takes
// from it, so choosing one needs no further read.
struct BillingItem {
    std::int64_t id = 0;
    std::string name, nameLocal;
    std::vector<std::string> aliases;  // trimmed, empties dropped
    std::string sku, barcode, hsn;
    std::optional<std::int64_t> categoryId;
    std::string unit, unitNameHi;  // unit code and its Hindi name
    int unitDecimals = 0;
    BasisPoints gstRate{0}, cessRate{0};
    Paise saleRate{0};  // today's daily rate when one is set, else the item's rate
    Paise costRate{0};
    MilliQty stock{0};  // opening stock and every movement
    bool isService = false;
    bool trackBatches = false, trackSerials = false;
    std::int64_t useCount = 0;
    std::string lastUsedAt;
    bool operator==(const BillingItem&) const = default;
};

// Every item not in the trash, by id, priced for `today` (YYYY-MM-DD). One
// read however many items the shop has (the items with their unit, today's
// rate and their stock total), nothing per item.
std::vector<BillingItem> loadBillingItems(db::Conn& book, std::string_view today);

// The search documents of the items, in the same order, kind "item" and the
// item's id, for the item box's index.
std::vector<search::SearchDocument> billingSearchDocuments(const std::vector<BillingItem>& items);

// The item a scanned or typed code names: the first whose barcode equals the
// code, else the first whose SKU equals it, both after trimming. Equality,
// never "contains": a short code inside another item's longer barcode must not
// pick that item. Nothing for a blank code or no match.
const BillingItem* findByCode(const std::vector<BillingItem>& items, std::string_view code);

// The item of that id, when it is in the list.
const BillingItem* findItem(const std::vector<BillingItem>& items, std::int64_t id);

}  // namespace app::sale
