/*
 * Keeps the item master: reading items into Item and ItemForm, saving a form as a new or edited
 * item, snapshotting and restoring an item for undo, trashing items and variants, quick creation
 * from a bill, and making an in-house barcode. saveItem, restoreItem, deleteItem, deleteItems and
 * removeVariant pass each change of an item's opening value to bookOpeningStockValue, which adds
 * it to the 'stock' ledger's opening balance and takes it from 'capital'. Each write checks a
 * permission before writing. Where a barcode is set, it is refused if another live item holds it.
 * Unit conversions and price-list rates are rewritten together with the item row.
 */
#include "app/stock/items.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/core/errors.h"
#include "app/core/json.h"
#include "app/core/utf8.h"
#include "app/safety/activity_log.h"
#include "app/safety/trash.h"
#include "app/users/users.h"

namespace app::stock {

namespace {

db::Value orNull(const std::string& text) { return db::trimmedOrNull(text); }

// An empty optional becomes SQL NULL, so a missing category or parent is stored as NULL, not 0.
db::Value orNull(const std::optional<std::int64_t>& v) { return v ? db::Value(*v) : db::Value(nullptr); }

// Maps a row of items joined with its unit code (unit_code) to an Item; NULL text columns become
// empty strings, a NULL mrp stays empty, and deleted is set whenever deleted_at is not NULL.
Item itemOf(const db::Row& r) {
    Item i;
    i.id = r["id"].toInt();
    i.kind = itemKindFromCode(r["kind"].toText());
    i.name = r["name"].toText();
    i.nameLocal = r["name_local"].textOr("");
    i.aliases = r["aliases"].textOr("");
    i.sku = r["sku"].textOr("");
    i.barcode = r["barcode"].textOr("");
    i.hsn = r["hsn"].textOr("");
    i.categoryId = r["category_id"].optInt();
    i.unitId = r["unit_id"].toInt();
    i.unit = r["unit_code"].textOr("");
    i.gstRate = BasisPoints{r["gst_rate"].toInt()};
    i.cessRate = BasisPoints{r["cess_rate"].toInt()};
    i.priceInclusive = r["price_inclusive"].toInt() != 0;
    i.saleRate = Paise{r["sale_rate"].toInt()};
    i.purchaseRate = Paise{r["purchase_rate"].toInt()};
    if (const auto mrp = r["mrp"].optInt()) i.mrp = Paise{*mrp};
    i.minStock = MilliQty{r["min_stock"].toInt()};
    i.openingStock = MilliQty{r["opening_stock"].toInt()};
    i.openingValue = Paise{r["opening_value"].toInt()};
    i.trackBatches = r["track_batches"].toInt() != 0;
    i.trackSerials = r["track_serials"].toInt() != 0;
    i.parentItemId = r["parent_item_id"].optInt();
    i.variantAttrs = parseVariantAttrs(r["variant_attrs"].textOr(""));
    i.dailyRate = r["daily_rate"].toInt() != 0;
    i.createdAt = r["created_at"].toText();
    i.updatedAt = r["updated_at"].toText();
    i.deleted = !r["deleted_at"].isNull();
    return i;
}

// The duplicate-barcode refusal, before anything is written; the unique index
// backs it for writes that do not ask first.
void refuseTakenBarcode(db::Conn& book, const std::string& barcode, std::optional<std::int64_t> exceptId) {
    // An empty barcode is never refused, so any number of items may have none.
    if (barcode.empty()) return;
    // With no exceptId the bound NULL makes "id IS NOT NULL" true for every row, so all live items
    // are checked; with an id, that item's own barcode is ignored, and trashed items never block.
    const auto taken = book.select(R"(
        SELECT 1
        FROM items
        WHERE barcode = ?
          AND deleted_at IS NULL
          AND id IS NOT ?)",
                                   {barcode, orNull(exceptId)});
    if (!taken.empty()) throw AppError("duplicateBarcode");
}

// Prefers an exact code match, then 'pcs', then the lowest id; a code such as "box" with no row
// gives the pcs unit, and 1 is used only when the table is empty.
std::int64_t unitIdByCode(db::Conn& book, const std::string& code) {
    const auto rows = book.select(R"(
        SELECT id
        FROM units
        ORDER BY code = ? DESC, code = 'pcs' DESC, id
        LIMIT 1)",
                                  {code});
    return rows.empty() ? 1 : rows[0]["id"].toInt();
}

// Every old conversion goes first, then each remaining one is stored from its own unit to the
// item's unit.
void replaceConversions(db::Tx& tx, std::int64_t itemId, std::int64_t unitId, const std::vector<Conversion>& list) {
    tx.execute("DELETE FROM unit_conversions WHERE item_id = ?", {itemId});
    for (const auto& c : list) {
        // Only information for people: a factor of 0 or the item's own unit says nothing.
        if (c.factor.count() <= 0 || c.unitId == unitId) continue;
        tx.execute(R"(
            INSERT INTO unit_conversions (item_id, from_unit_id, to_unit_id, factor)
            VALUES (?, ?, ?, ?))",
                   {itemId, c.unitId, unitId, c.factor.count()});
    }
}

// Trims each part and skips the empty ones, so {" L ", "", "Red"} joined with " " gives "L Red".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (const auto& p : parts) {
        const std::string t = utf8::trimmed(p);
        if (t.empty()) continue;
        if (!out.empty()) out += separator;
        out += t;
    }
    return out;
}

// Only a live item matches, so an empty result means the item is gone or in the trash.
std::string liveOpeningValueSql() {
    return "SELECT opening_value FROM items WHERE id = ? AND deleted_at IS NULL";
}

}  // namespace

// Any kind other than Service is written as goods, and below any code other than "service" reads
// back as Goods.
std::string_view itemKindCode(ItemKind kind) { return kind == ItemKind::Service ? "service" : "goods"; }

ItemKind itemKindFromCode(std::string_view code) { return code == "service" ? ItemKind::Service : ItemKind::Goods; }

// Trimmed, non-empty values only; size " M " and colour "" give {"size":"M"}, and with neither the
// result is an empty string, which callers store as NULL.
std::string variantAttrsJson(const VariantAttrs& attrs) {
    nlohmann::json j = nlohmann::json::object();
    if (const auto size = utf8::trimmed(attrs.size); !size.empty()) j["size"] = size;
    if (const auto colour = utf8::trimmed(attrs.colour); !colour.empty()) j["colour"] = colour;
    return j.empty() ? std::string() : j.dump();
}

// A result that is not an object, including the null given to decodeJson as its default, gives
// empty attributes; non-string values are ignored.
VariantAttrs parseVariantAttrs(std::string_view json) {
    if (json.empty()) return {};
    const auto j = decodeJson(std::string(json), nlohmann::json());
    if (!j.is_object()) return {};
    VariantAttrs a;
    if (const auto it = j.find("size"); it != j.end() && it->is_string()) a.size = it->get<std::string>();
    if (const auto it = j.find("colour"); it != j.end() && it->is_string()) a.colour = it->get<std::string>();
    return a;
}

std::vector<Unit> listUnits(db::Conn& book) {
    std::vector<Unit> out;
    for (const auto& r : book.select("SELECT id, code, name, name_hi, decimals FROM units ORDER BY id"))
        out.push_back({r["id"].toInt(), r["code"].toText(), r["name"].toText(), r["name_hi"].textOr(""),
                       static_cast<int>(r["decimals"].toInt())});
    return out;
}

std::vector<Category> listCategories(db::Conn& book) {
    std::vector<Category> out;
    for (const auto& r : book.select(R"(
            SELECT id, name, name_local
            FROM item_categories
            WHERE deleted_at IS NULL
            ORDER BY name, id)"))
        out.push_back({r["id"].toInt(), r["name"].toText(), r["name_local"].textOr("")});
    return out;
}

// Finds a live category whose trimmed name matches ignoring ASCII case ("rice" finds "Rice"), the
// lowest id among matches; with none it inserts a new category and returns that id. An empty name
// is refused.
std::int64_t categoryByName(db::Tx& tx, std::string_view name) {
    const std::string n = utf8::trimmed(name);
    if (n.empty()) throw AppError("categoryNameNeeded");
    // SQLite's lower() folds ASCII only, which is what a typed category name
    // in English needs; a Devanagari name has no case to fold.
    const auto found = tx.select(R"(
        SELECT id
        FROM item_categories
        WHERE deleted_at IS NULL
          AND lower(name) = lower(?)
        ORDER BY id
        LIMIT 1)",
                                 {n});
    if (!found.empty()) return found[0]["id"].toInt();
    return tx.execute("INSERT INTO item_categories (name) VALUES (?)", {n}).lastInsertId;
}

// No deleted_at filter, so trashed items load too; callers look at deleted.
std::optional<Item> loadItem(db::Conn& book, std::int64_t itemId) {
    const auto rows = book.select(R"(
        SELECT i.*, u.code AS unit_code
        FROM items i
        LEFT JOIN units u ON u.id = i.unit_id
        WHERE i.id = ?)",
                                  {itemId});
    if (rows.empty()) return std::nullopt;
    return itemOf(rows[0]);
}

ItemForm newItemForm(db::Conn& book) {
    ItemForm f;
    // A new form starts on the pcs unit, or on the fallback unitIdByCode picks.
    f.unitId = unitIdByCode(book, "pcs");
    return f;
}

ItemForm itemForm(db::Conn& book, const Item& item) {
    ItemForm f;
    f.kind = item.kind;
    f.name = item.name;
    f.nameLocal = item.nameLocal;
    f.aliases = item.aliases;
    f.sku = item.sku;
    f.barcode = item.barcode;
    f.hsn = item.hsn;
    f.categoryId = item.categoryId;
    f.unitId = item.unitId;
    f.gstRate = item.gstRate;
    f.cessRate = item.cessRate;
    f.priceInclusive = item.priceInclusive;
    f.saleRate = item.saleRate;
    f.purchaseRate = item.purchaseRate;
    f.mrp = item.mrp;
    f.minStock = item.minStock;
    f.openingStock = item.openingStock;
    // The rate is opening value times kMilliPerUnit over opening stock, rounded half away from
    // zero; value 10000 over a stock of 2·kMilliPerUnit gives 5000. With no opening stock the
    // purchase rate stands in.
    f.openingRate = item.openingStock.count() != 0
                        ? Paise{units::mulDivHalfAway(item.openingValue.count(), kMilliPerUnit,
                                                      item.openingStock.count())}
                        : item.purchaseRate;
    f.trackBatches = item.trackBatches;
    f.trackSerials = item.trackSerials;
    f.dailyRate = item.dailyRate;
    f.parentItemId = item.parentItemId;
    f.variantAttrs = item.variantAttrs;
    // Conversions come back in the order they were stored.
    for (const auto& r : book.select(R"(
            SELECT c.from_unit_id, c.factor, u.code
            FROM unit_conversions c
            JOIN units u ON u.id = c.from_unit_id
            WHERE c.item_id = ?
            ORDER BY c.id)",
                                     {item.id}))
        f.conversions.push_back({r["from_unit_id"].toInt(), MilliQty{r["factor"].toInt()}, r["code"].toText()});
    // Every live price list appears once, with this item's rate or an empty rate where the item
    // has none on it.
    for (const auto& r : book.select(R"(
            SELECT p.id, p.name, pi.rate
            FROM price_lists p
            LEFT JOIN price_list_items pi ON pi.price_list_id = p.id AND pi.item_id = ?
            WHERE p.deleted_at IS NULL
            ORDER BY p.name, p.id)",
                                     {item.id})) {
        PriceRate pr{r["id"].toInt(), std::nullopt, r["name"].toText()};
        if (const auto rate = r["rate"].optInt()) pr.rate = Paise{*rate};
        f.priceRates.push_back(std::move(pr));
    }
    return f;
}

Paise openingValueOf(MilliQty openingStock, Paise openingRate) { return amountOf(openingRate, openingStock); }

// A zero change writes nothing; raising an item's opening value from 5000 to 8000 adds 3000 to the
// stock ledger's opening balance and takes 3000 from capital.
void bookOpeningStockValue(db::Tx& tx, Paise delta) {
    if (delta.count() == 0) return;
    tx.execute("UPDATE ledgers SET opening_balance = opening_balance + ? WHERE code = 'stock'", {delta.count()});
    tx.execute("UPDATE ledgers SET opening_balance = opening_balance - ? WHERE code = 'capital'", {delta.count()});
}

// What the form edits, and so what an undo of an edit writes back.
constexpr const char* kUpdateFormFields = R"(
    UPDATE items
    SET kind = ?, name = ?, name_local = ?, aliases = ?, sku = ?, barcode = ?, hsn = ?,
        category_id = ?, unit_id = ?, gst_rate = ?, cess_rate = ?, price_inclusive = ?,
        sale_rate = ?, purchase_rate = ?, mrp = ?, min_stock = ?, opening_stock = ?,
        opening_value = ?, track_batches = ?, track_serials = ?, daily_rate = ?,
        parent_item_id = ?, variant_attrs = ?, updated_at = ?
    WHERE id = ?)";

// Validates, writes the item row, books the opening-value change, then rewrites conversions and
// price rates and logs the save. Returns the id and whether a row was made.
SavedItem saveItem(db::Tx& tx, const ItemForm& form, std::optional<std::int64_t> itemId, std::int64_t userId,
                   const Clock& clock) {
    users::requirePermission(tx, userId, "stock.edit");
    const std::string name = utf8::trimmed(form.name);
    if (name.empty()) throw AppError("itemNameNeeded");
    const bool service = form.kind == ItemKind::Service;
    // Services skip this check because their opening stock is stored as 0 below.
    if (!service && form.openingStock.count() < 0) throw AppError("negativeOpeningStock");
    const std::string barcode = utf8::trimmed(form.barcode);
    // The item being edited may keep its own barcode.
    refuseTakenBarcode(tx, barcode, itemId);

    std::optional<std::int64_t> categoryId = form.categoryId;
    // A typed new category name wins over a chosen category id.
    if (!utf8::trimmed(form.newCategory).empty()) categoryId = categoryByName(tx, form.newCategory);

    // A service stores no minimum stock, opening stock or opening value.
    const MilliQty minStock = service ? MilliQty{0} : form.minStock;
    const MilliQty openingStock = service ? MilliQty{0} : form.openingStock;
    const Paise openingValue = service ? Paise{0} : openingValueOf(form.openingStock, form.openingRate);
    const std::string attrs = variantAttrsJson(form.variantAttrs);
    const std::string now = nowIso(clock);
    // The order matches both the UPDATE's SET list and the INSERT's column list.
    db::Params values{std::string(itemKindCode(form.kind)),
                      name,
                      orNull(form.nameLocal),
                      orNull(form.aliases),
                      orNull(form.sku),
                      orNull(barcode),
                      orNull(form.hsn),
                      orNull(categoryId),
                      form.unitId,
                      form.gstRate.count(),
                      form.cessRate.count(),
                      form.priceInclusive ? 1 : 0,
                      form.saleRate.count(),
                      form.purchaseRate.count(),
                      form.mrp ? db::Value(form.mrp->count()) : db::Value(nullptr),
                      minStock.count(),
                      openingStock.count(),
                      openingValue.count(),
                      form.trackBatches ? 1 : 0,
                      form.trackSerials ? 1 : 0,
                      form.dailyRate ? 1 : 0,
                      orNull(form.parentItemId),
                      attrs.empty() ? db::Value(nullptr) : db::Value(attrs),
                      now,
                      // The edited row's id, or the new row's created_at.
                      itemId ? db::Value(*itemId) : db::Value(now)};

    std::int64_t id = 0;
    if (itemId) {
        // The old opening value is read before the update so the ledgers get only the difference;
        // an item gone or trashed is refused.
        const auto stored = tx.select(liveOpeningValueSql(), {*itemId});
        if (stored.empty()) throw AppError("itemGone");
        tx.execute(kUpdateFormFields, values);
        id = *itemId;
        // Raising opening value from 4000 to 6000 books +2000; lowering it books a negative
        // change.
        bookOpeningStockValue(tx, openingValue - Paise{stored[0]["opening_value"].toInt()});
    } else {
        id = tx.execute(R"(
            INSERT INTO items (kind, name, name_local, aliases, sku, barcode, hsn,
                               category_id, unit_id, gst_rate, cess_rate, price_inclusive,
                               sale_rate, purchase_rate, mrp, min_stock, opening_stock,
                               opening_value, track_batches, track_serials, daily_rate,
                               parent_item_id, variant_attrs, updated_at, created_at)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                        values)
                 .lastInsertId;
        // A new item books its whole opening value.
        bookOpeningStockValue(tx, openingValue);
    }

    replaceConversions(tx, id, form.unitId, form.conversions);
    for (const auto& pr : form.priceRates) {
        // An empty rate removes the item from that list instead of storing 0.
        if (!pr.rate) {
            tx.execute("DELETE FROM price_list_items WHERE price_list_id = ? AND item_id = ?", {pr.priceListId, id});
            continue;
        }
        // Upserts the rate, so saving twice keeps one row per list and item.
        tx.execute(R"(
            INSERT INTO price_list_items (price_list_id, item_id, rate)
            VALUES (?, ?, ?)
            ON CONFLICT (price_list_id, item_id) DO UPDATE SET rate = excluded.rate)",
                   {pr.priceListId, id, pr.rate->count()});
    }
    if (form.newPriceList) {
        const std::string listName = utf8::trimmed(form.newPriceList->name);
        // A new list with a blank name is skipped; one with a name is created as a sale list
        // holding this item's rate.
        if (!listName.empty()) {
            const auto listId =
                tx.execute("INSERT INTO price_lists (name, kind) VALUES (?, 'sale')", {listName}).lastInsertId;
            tx.execute("INSERT INTO price_list_items (price_list_id, item_id, rate) VALUES (?, ?, ?)",
                       {listId, id, form.newPriceList->rate.count()});
        }
    }
    // The log line carries the trimmed name; an edit and a creation differ only in the action.
    safety::logActivity(tx, {userId, itemId ? "item.edit" : "item.create", "item", id, name, std::nullopt}, clock);
    // The second field is true only when the item was newly created.
    return {id, !itemId};
}

// Captures the item row, its conversions and its price-list rates for a later restoreItem. An id
// with no row gives an empty item set, which restoreItem refuses.
ItemSnapshot snapshotItem(db::Conn& book, std::int64_t itemId) {
    return {book.select("SELECT * FROM items WHERE id = ?", {itemId}),
            book.select(R"(
                SELECT from_unit_id, to_unit_id, factor
                FROM unit_conversions
                WHERE item_id = ?
                ORDER BY id)",
                        {itemId}),
            book.select(R"(
                SELECT price_list_id, rate
                FROM price_list_items
                WHERE item_id = ?
                ORDER BY price_list_id)",
                        {itemId})};
}

// Writes the snapshot's form fields back (including its updated_at), books the opening-value
// difference, and replaces conversions and price rates wholesale with the snapshot's. The item
// must still be live.
void restoreItem(db::Tx& tx, std::int64_t itemId, const ItemSnapshot& snapshot, std::int64_t userId) {
    users::requirePermission(tx, userId, "stock.edit");
    if (snapshot.item.empty()) throw AppError("itemGone");
    const auto current = tx.select(liveOpeningValueSql(), {itemId});
    if (current.empty()) throw AppError("itemGone");
    const auto& s = snapshot.item[0];
    // A barcode given to another item since the edit stays with it.
    const std::string barcode = s["barcode"].textOr("");
    refuseTakenBarcode(tx, barcode, itemId);
    // Use counts and the trash mark belong to bills and deletes made since the
    // edit, so they stay as they are now.
    tx.execute(kUpdateFormFields,
               {s["kind"], s["name"], s["name_local"], s["aliases"], s["sku"], s["barcode"], s["hsn"],
                s["category_id"], s["unit_id"], s["gst_rate"], s["cess_rate"], s["price_inclusive"],
                s["sale_rate"], s["purchase_rate"], s["mrp"], s["min_stock"], s["opening_stock"],
                s["opening_value"], s["track_batches"], s["track_serials"], s["daily_rate"],
                s["parent_item_id"], s["variant_attrs"], s["updated_at"], itemId});
    // Snapshot value 3000 against current 5000 books −2000, undoing the ledger change the edit
    // made.
    bookOpeningStockValue(tx, Paise{s["opening_value"].toInt()} - Paise{current[0]["opening_value"].toInt()});
    tx.execute("DELETE FROM unit_conversions WHERE item_id = ?", {itemId});
    for (const auto& c : snapshot.conversions)
        tx.execute(R"(
            INSERT INTO unit_conversions (item_id, from_unit_id, to_unit_id, factor)
            VALUES (?, ?, ?, ?))",
                   {itemId, c["from_unit_id"], c["to_unit_id"], c["factor"]});
    tx.execute("DELETE FROM price_list_items WHERE item_id = ?", {itemId});
    for (const auto& p : snapshot.priceRates)
        tx.execute("INSERT INTO price_list_items (price_list_id, item_id, rate) VALUES (?, ?, ?)",
                   {p["price_list_id"], itemId, p["rate"]});
}

namespace {

// Trashes one live item and gives back its opening value, which the caller
// takes out of the opening balances; nothing for an item not live.
std::optional<std::pair<std::int64_t, Paise>> trashItem(db::Tx& tx, std::int64_t itemId,
                                                        std::optional<std::string> label, std::int64_t userId,
                                                        const Clock& clock) {
    // Only a live item is trashed; an id already in the trash or missing gives nothing.
    const auto rows = tx.select("SELECT name, opening_value FROM items WHERE id = ? AND deleted_at IS NULL", {itemId});
    if (rows.empty()) return std::nullopt;
    // A given label is used for both the trash entry and the log line instead of the stored name.
    const std::string name = label ? *label : rows[0]["name"].toText();
    const auto trashId = safety::moveToTrash(tx, safety::TrashEntity::Item, itemId, name, userId, clock);
    safety::logActivity(tx, {userId, "item.delete", "item", itemId, name, std::nullopt}, clock);
    return std::make_pair(trashId, Paise{rows[0]["opening_value"].toInt()});
}

}  // namespace

// Needs 'records.delete', with the owner PIN passed along; an empty name means the stored name is
// used. The opening value leaves the ledgers and the trash entry's id is returned.
std::int64_t deleteItem(db::Tx& tx, std::int64_t itemId, const std::string& name, std::int64_t userId,
                        std::optional<std::string_view> ownerPin, const Clock& clock) {
    users::requirePermission(tx, userId, "records.delete", ownerPin, clock);
    const auto trashed = trashItem(tx, itemId, name.empty() ? std::nullopt : std::optional(name), userId, clock);
    if (!trashed) throw AppError("itemGone");
    bookOpeningStockValue(tx, -trashed->second);
    return trashed->first;
}

// Ids that are not live are skipped without error, and a repeated id is trashed and counted once;
// values 3000 and 2000 make one −5000 booking.
void deleteItems(db::Tx& tx, const std::vector<std::int64_t>& itemIds, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, "stock.edit");
    Paise total{0};
    for (const auto id : itemIds)
        if (const auto trashed = trashItem(tx, id, std::nullopt, userId, clock)) total += trashed->second;
    bookOpeningStockValue(tx, -total);
}

// The variant copies the parent's tax, rate, unit and tracking fields, but not barcode, sku or
// opening stock. Its name is the parent's name plus the size and colour; "Shirt" with L and Red
// gives "Shirt L Red". The local name gets the same suffix only when the parent has one.
std::int64_t createVariant(db::Tx& tx, std::int64_t parentId, const VariantAttrs& attrs, std::int64_t userId,
                           const Clock& clock) {
    users::requirePermission(tx, userId, "stock.edit");
    const auto rows = tx.select("SELECT * FROM items WHERE id = ? AND deleted_at IS NULL", {parentId});
    if (rows.empty()) throw AppError("itemGone");
    const std::string suffix = joined({attrs.size, attrs.colour}, " ");
    if (suffix.empty()) throw AppError("variantNeedsSizeOrColour");
    const auto& p = rows[0];
    const std::string name = utf8::trimmed(p["name"].toText() + " " + suffix);
    const auto local = p["name_local"].optText();
    const db::Value nameLocal =
        local && !local->empty() ? db::Value(utf8::trimmed(*local + " " + suffix)) : db::Value(nullptr);
    const std::string now = nowIso(clock);
    return tx
        .execute(R"(
            INSERT INTO items (kind, name, name_local, aliases, hsn, category_id, unit_id, gst_rate,
                               cess_rate, price_inclusive, sale_rate, purchase_rate, mrp, min_stock,
                               track_batches, track_serials, parent_item_id, variant_attrs,
                               created_at, updated_at)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                 {p["kind"], name, nameLocal, p["aliases"], p["hsn"], p["category_id"], p["unit_id"],
                  p["gst_rate"], p["cess_rate"], p["price_inclusive"], p["sale_rate"], p["purchase_rate"],
                  p["mrp"], p["min_stock"], p["track_batches"], p["track_serials"], parentId,
                  variantAttrsJson(attrs), now, now})
        .lastInsertId;
}

// Only a live item with a parent is removed; any other id is a silent no-op. It is marked deleted
// directly, without a trash entry or activity line.
void removeVariant(db::Tx& tx, std::int64_t variantId, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, "stock.edit");
    const auto rows = tx.select(R"(
        SELECT opening_value
        FROM items
        WHERE id = ?
          AND parent_item_id IS NOT NULL
          AND deleted_at IS NULL)",
                                {variantId});
    if (rows.empty()) return;
    tx.execute("UPDATE items SET deleted_at = ? WHERE id = ?", {nowIso(clock), variantId});
    // Given opening stock since it was made, it leaves the opening balances as any deleted item does.
    bookOpeningStockValue(tx, -Paise{rows[0]["opening_value"].toInt()});
}

std::int64_t quickCreateItem(db::Tx& tx, const QuickItem& item, std::int64_t userId, const Clock& clock) {
    // The cashier makes an item from the bill's picker without the right to edit the item list.
    const auto user = users::findUser(tx, userId);
    // A user who cannot be found, is inactive, or lacks stock.edit must hold bill.create instead.
    if (!user || !user->isActive || !users::hasPermission(user->role, "stock.edit"))
        users::requirePermission(tx, userId, "bill.create");
    const std::string name = utf8::trimmed(item.name);
    if (name.empty()) throw AppError("itemNameNeeded");
    const std::string barcode = utf8::trimmed(item.barcode);
    refuseTakenBarcode(tx, barcode, std::nullopt);
    const std::string aliases = joined(item.aliases, ", ");
    const std::string now = nowIso(clock);
    // No opening stock is written, so no ledger booking is needed. The aliases are stored joined
    // with ", ".
    return tx
        .execute(R"(
            INSERT INTO items (name, name_local, aliases, barcode, hsn, category_id, unit_id, gst_rate,
                               price_inclusive, sale_rate, purchase_rate, min_stock, created_at, updated_at)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                 {name, orNull(item.nameLocal), orNull(aliases), orNull(barcode), orNull(item.hsn),
                  orNull(item.categoryId), unitIdByCode(tx, item.unitCode), item.gstRate.count(),
                  item.priceInclusive ? 1 : 0, item.saleRate.count(), item.purchaseRate.count(),
                  item.minStock.count(), now, now})
        .lastInsertId;
}

// Builds 13 digits: "200", the id padded to 9 digits, and a check digit weighting the digits 1, 3,
// 1, 3 from the left. Id 42 gives digit sum 12 and check (10 − 2) % 10 = 8, so "2000000000428". A
// negative id or one over 9 digits throws out_of_range.
std::string internalBarcode(std::int64_t itemId) {
    std::string digits = std::to_string(itemId);
    if (itemId < 0 || digits.size() > 9) throw std::out_of_range("item id does not fit a 13-digit barcode");
    digits = "200" + std::string(9 - digits.size(), '0') + digits;
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return digits + char('0' + (10 - sum % 10) % 10);
}

}  // namespace app::stock
