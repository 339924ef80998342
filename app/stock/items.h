#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/units/money.h"

namespace app::stock {

enum class ItemKind { Goods, Service };
std::string_view itemKindCode(ItemKind kind);
ItemKind itemKindFromCode(std::string_view code);

struct Unit {
    std::int64_t id = 0;
    std::string code, name, nameHi;
    int decimals = 0;
    bool operator==(const Unit&) const = default;
};

struct Category {
    std::int64_t id = 0;
    std::string name, nameLocal;
    bool operator==(const Category&) const = default;
};

// A size or colour of an item; either may be empty.
struct VariantAttrs {
    std::string size, colour;
    bool empty() const { return size.empty() && colour.empty(); }
    bool operator==(const VariantAttrs&) const = default;
};
// {"size": …, "colour": …} with only the filled keys; empty text for none.
std::string variantAttrsJson(const VariantAttrs& attrs);
// Whatever does not parse, or is not an object, reads as no attributes.
VariantAttrs parseVariantAttrs(std::string_view json);

// 1 `unitId` = `factor` of the item's own unit (1 box = 12 pcs is 12000).
struct Conversion {
    std::int64_t unitId = 0;
    MilliQty factor{0};
    std::string unit;  // the unit's code, when loaded
    bool operator==(const Conversion&) const = default;
};

// An item's rate in a rate list; none means the selling rate.
struct PriceRate {
    std::int64_t priceListId = 0;
    std::optional<Paise> rate;
    std::string name;  // the list's name, when loaded
    bool operator==(const PriceRate&) const = default;
};

struct NewPriceList {
    std::string name;
    Paise rate{0};
};

// An item as stored.
struct Item {
    std::int64_t id = 0;
    ItemKind kind = ItemKind::Goods;
    std::string name, nameLocal, aliases, sku, barcode, hsn;
    std::optional<std::int64_t> categoryId;
    std::int64_t unitId = 1;
    std::string unit;  // the unit's code
    BasisPoints gstRate{0}, cessRate{0};
    bool priceInclusive = true;
    Paise saleRate{0}, purchaseRate{0};
    std::optional<Paise> mrp;
    MilliQty minStock{0}, openingStock{0};
    Paise openingValue{0};
    bool trackBatches = false, trackSerials = false;
    std::optional<std::int64_t> parentItemId;
    VariantAttrs variantAttrs;
    bool dailyRate = false;
    std::string createdAt, updatedAt;
    bool deleted = false;
    bool operator==(const Item&) const = default;
};

// What the item form edits: the item's own fields, plus a category to make,
// the opening rate, second units and rate-list rates.
struct ItemForm {
    ItemKind kind = ItemKind::Goods;
    std::string name, nameLocal, aliases, sku, barcode, hsn;
    std::optional<std::int64_t> categoryId;
    std::string newCategory;
    std::int64_t unitId = 1;
    BasisPoints gstRate{0}, cessRate{0};
    bool priceInclusive = true;
    Paise saleRate{0}, purchaseRate{0};
    std::optional<Paise> mrp;
    MilliQty minStock{0}, openingStock{0};
    Paise openingRate{0};  // per unit
    bool trackBatches = false, trackSerials = false, dailyRate = false;
    std::optional<std::int64_t> parentItemId;  // kept as loaded
    VariantAttrs variantAttrs;                 // kept as loaded
    std::vector<Conversion> conversions;
    std::vector<PriceRate> priceRates;
    std::optional<NewPriceList> newPriceList;
};

std::vector<Unit> listUnits(db::Conn& book);
// Live categories by name.
std::vector<Category> listCategories(db::Conn& book);
// The live category of that name, letter case aside, or a new one.
std::int64_t categoryByName(db::Tx& tx, std::string_view name);

std::optional<Item> loadItem(db::Conn& book, std::int64_t itemId);
// A new item's form: goods in pieces, rate including GST.
ItemForm newItemForm(db::Conn& book);
// The form of a stored item, with its second units and rate-list rates; the
// opening rate is the opening value per unit, else the buying rate.
ItemForm itemForm(db::Conn& book, const Item& item);

// round(openingStock × openingRate ÷ 1000).
Paise openingValueOf(MilliQty openingStock, Paise openingRate);

// The opening value of every live item is carried in the opening balances of
// `stock` (the total) and `capital` (its negative): moves both by `delta`.
void bookOpeningStockValue(db::Tx& tx, Paise delta);

struct SavedItem {
    std::int64_t itemId = 0;
    bool created = false;
};
// Saves the form as a new item, or over `itemId`; needs `stock.edit`.
// Refuses a barcode another live item has (`duplicateBarcode`) and negative
// opening stock (`negativeOpeningStock`) before writing anything.
SavedItem saveItem(db::Tx& tx, const ItemForm& form, std::optional<std::int64_t> itemId,
                   std::int64_t userId, const Clock& clock);

// Everything an edit can change, to put back on undo.
struct ItemSnapshot {
    db::Rows item;         // the full row
    db::Rows conversions;  // from_unit_id, to_unit_id, factor
    db::Rows priceRates;   // price_list_id, rate
};
ItemSnapshot snapshotItem(db::Conn& book, std::int64_t itemId);
void restoreItem(db::Tx& tx, std::int64_t itemId, const ItemSnapshot& snapshot, std::int64_t userId);

// To the trash, its opening value out of the opening balances (bringing it
// back books it again). Needs `records.delete`, or an owner's PIN typed on the
// spot. Gives the trash entry's id.
std::int64_t deleteItem(db::Tx& tx, std::int64_t itemId, const std::string& name, std::int64_t userId,
                        std::optional<std::string_view> ownerPin, const Clock& clock);
// The same for many at once (the undo of an import); unknown ids are skipped.
void deleteItems(db::Tx& tx, const std::vector<std::int64_t>& itemIds, std::int64_t userId, const Clock& clock);

// A size or colour of an item, named after it ("Shirt M Red"); needs `stock.edit`.
std::int64_t createVariant(db::Tx& tx, std::int64_t parentId, const VariantAttrs& attrs, std::int64_t userId,
                           const Clock& clock);
// The undo of createVariant.
void removeVariant(db::Tx& tx, std::int64_t variantId, std::int64_t userId, const Clock& clock);

// An item made on the spot from a bill or purchase line, by name alone.
struct QuickItem {
    std::string name, nameLocal;
    std::vector<std::string> aliases;
    std::string barcode, hsn;
    std::optional<std::int64_t> categoryId;
    std::string unitCode = "pcs";
    BasisPoints gstRate{0};
    bool priceInclusive = true;
    Paise saleRate{0}, purchaseRate{0};
    MilliQty minStock{0};
};
// Needs `stock.edit`, or `bill.create` for the cashier's picker.
std::int64_t quickCreateItem(db::Tx& tx, const QuickItem& item, std::int64_t userId, const Clock& clock);

// "200", the id in 9 digits, and the EAN-13 check digit: item 42 is 2000000000428.
std::string internalBarcode(std::int64_t itemId);

}  // namespace app::stock
