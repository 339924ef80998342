/*
 * Reads offers from the offers table, checks them against a bill, and turns them into discounts
 * and free quantities. Reads go through kOfferColumns and offerOf, which add the names and units
 * of the linked item, category and free item. evaluateOffers and freeGoods work only on Offer
 * values and bill lines, with no database. Each write takes a transaction, checks the user's
 * permission first, refuses bad input before writing, and ends with an activity-log entry. Coupon
 * codes are stored in normalCoupon's form and every write that can set one runs refuseTakenCoupon
 * before it and underCouponIndex around it; deletion only stamps deleted_at, which every live read
 * filters on.
 */
#include "app/stock/offers.h"

#include <algorithm>

#include "app/company/settings.h"
#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/db/db_error.h"
#include "app/safety/activity_log.h"
#include "app/users/users.h"

namespace app::stock {

namespace {

// An absent id is bound as SQL NULL rather than as a number, so the row's item, category or free
// item column stays empty.
db::Value orNull(const std::optional<std::int64_t>& v) { return v ? db::Value(*v) : db::Value(nullptr); }

// An empty text is stored as NULL. For coupon codes this means an offer without a code is skipped
// by refuseTakenCoupon, and SQLite's unique indexes do not count NULLs as equal to each other.
db::Value textOrNull(const std::string& text) { return text.empty() ? db::Value(nullptr) : db::Value(text); }

// Every join is a LEFT JOIN, so an offer on the whole bill, with no item or category, still yields
// its row with NULL names. The free unit joins on coalesce(f.unit_id, i.unit_id): with no free
// item row joined, the offer item's unit is used.
constexpr std::string_view kOfferColumns = R"(
        SELECT o.*,
               i.name AS item_name, i.name_local AS item_name_local,
               c.name AS category_name, c.name_local AS category_name_local,
               f.name AS free_item_name, f.name_local AS free_item_name_local,
               iu.code AS item_unit, iu.decimals AS item_unit_decimals,
               fu.code AS free_unit, fu.decimals AS free_unit_decimals
        FROM offers o
        LEFT JOIN items i ON i.id = o.item_id
        LEFT JOIN item_categories c ON c.id = o.category_id
        LEFT JOIN items f ON f.id = o.free_item_id
        LEFT JOIN units iu ON iu.id = i.unit_id
        LEFT JOIN units fu ON fu.id = coalesce(f.unit_id, i.unit_id))";

// Joined columns may be NULL, so names fall back to "" and unit decimals to 0, while ids stay
// optional so that an absent item remains distinct from id 0.
Offer offerOf(const db::Row& r) {
    Offer o;
    o.id = r["id"].toInt();
    o.name = r["name"].toText();
    o.kind = offerKindFromCode(r["kind"].toText());
    o.value = r["value"].toInt();
    o.itemId = r["item_id"].optInt();
    o.categoryId = r["category_id"].optInt();
    o.freeItemId = r["free_item_id"].optInt();
    o.minQty = MilliQty{r["min_qty"].toInt()};
    o.minBill = Paise{r["min_bill"].toInt()};
    o.couponCode = r["coupon_code"].textOr("");
    o.startsOn = r["starts_on"].textOr("");
    o.endsOn = r["ends_on"].textOr("");
    o.isActive = r["is_active"].toInt() != 0;
    o.itemName = r["item_name"].textOr("");
    o.itemNameLocal = r["item_name_local"].textOr("");
    o.categoryName = r["category_name"].textOr("");
    o.categoryNameLocal = r["category_name_local"].textOr("");
    o.freeItemName = r["free_item_name"].textOr("");
    o.freeItemNameLocal = r["free_item_name_local"].textOr("");
    o.itemUnit = r["item_unit"].textOr("");
    o.itemUnitDecimals = static_cast<int>(r["item_unit_decimals"].intOr(0));
    o.freeUnit = r["free_unit"].textOr("");
    o.freeUnitDecimals = static_cast<int>(r["free_unit_decimals"].intOr(0));
    return o;
}

// Asked before writing so that the user reads which rule stopped the save;
// the unique index backs it (see underCouponIndex).
void refuseTakenCoupon(db::Conn& book, const db::Value& code, std::optional<std::int64_t> exceptId) {
    // A NULL code clashes with nothing, so offers without a code never refuse each other.
    if (code.isNull()) return;
    // For a new offer NULL is bound, and `id IS NOT NULL` holds for every row, so all live offers
    // are checked; for an edit the offer's own row is skipped, so re-saving its own code passes.
    const auto taken = book.select(R"(
        SELECT 1
        FROM offers
        WHERE coupon_code = ?
          AND deleted_at IS NULL
          AND id IS NOT ?)",
                                   {code, orNull(exceptId)});
    if (!taken.empty()) throw AppError("couponTaken");
}

// A write the coupon index may refuse: its failure, which SQLite words in its
// own text, reads as the coupon message.
template <class Write>
auto underCouponIndex(Write&& write) {
    // The helper returns whatever the write returns, so the same wrapper serves the insert that
    // yields an id and the updates that yield nothing.
    try {
        return write();
    } catch (const db::DbError& e) {
        const std::string_view text = e.what();
        if (text.find("UNIQUE") != std::string_view::npos && text.find("coupon_code") != std::string_view::npos)
            throw AppError("couponTaken");
        // Any other database failure, including a unique failure on a different column, goes up
        // unchanged.
        throw;
    }
}

// Serves both as an existence check and as the source of the logged name; a missing or deleted
// offer throws offerGone before any write.
std::string liveName(db::Conn& book, std::int64_t offerId) {
    const auto rows = book.select("SELECT name FROM offers WHERE id = ? AND deleted_at IS NULL", {offerId});
    if (rows.empty()) throw AppError("offerGone");
    return rows[0]["name"].toText();
}

}  // namespace

// Percent falls out of the switch to the shared return, so any value outside the three named kinds
// also reads "percent".
std::string_view offerKindCode(OfferKind kind) {
    switch (kind) {
        case OfferKind::Flat: return "flat";
        case OfferKind::FreeItem: return "free_item";
        case OfferKind::Percent: break;
    }
    return "percent";
}

// An unknown or empty stored code reads back as Percent, mirroring offerKindCode.
OfferKind offerKindFromCode(std::string_view code) {
    if (code == "flat") return OfferKind::Flat;
    if (code == "free_item") return OfferKind::FreeItem;
    return OfferKind::Percent;
}

std::vector<Offer> listOffers(db::Conn& book) {
    std::vector<Offer> out;
    // An offer without an end date sorts last among its kind: NULL is the
    // smallest value for a descending order.
    for (const auto& r : book.select(std::string(kOfferColumns) + R"(
            WHERE o.deleted_at IS NULL
            ORDER BY o.is_active DESC, o.ends_on DESC, o.id DESC)"))
        out.push_back(offerOf(r));
    return out;
}

// Absent and soft-deleted ids both give nullopt, so callers cannot tell the two apart.
std::optional<Offer> loadOffer(db::Conn& book, std::int64_t offerId) {
    const auto rows = book.select(std::string(kOfferColumns) + R"(
        WHERE o.id = ?
          AND o.deleted_at IS NULL)",
                                  {offerId});
    if (rows.empty()) return std::nullopt;
    return offerOf(rows[0]);
}

// An empty start or end leaves that side open; both ends are inclusive, so an offer starting or
// ending today holds today.
bool offerActive(const Offer& offer, std::string_view today) {
    // Dates are kept as "YYYY-MM-DD", so their text order is their calendar order.
    return offer.isActive && (offer.startsOn.empty() || offer.startsOn <= today) &&
           (offer.endsOn.empty() || offer.endsOn >= today);
}

// Whitespace is dropped anywhere in the text, not only at the ends, and only ASCII a to z are
// raised; other characters, non-Latin letters included, pass through. Example: " sug ar1 " becomes
// "SUGAR1".
std::string normalCoupon(std::string_view typed) {
    std::string out;
    std::size_t pos = 0;
    while (pos < typed.size()) {
        const char32_t c = utf8::next(typed, pos);
        if (utf8::isWhiteSpace(c)) continue;
        utf8::append(out, c >= U'a' && c <= U'z' ? static_cast<char32_t>(c - U'a' + U'A') : c);
    }
    return out;
}

std::vector<OfferResult> evaluateOffers(const std::vector<OfferLine>& lines, const std::vector<Offer>& offers,
                                        std::string_view today, std::string_view coupon) {
    // The typed coupon is normalised once here, and each stored code is normalised again when
    // compared, so both sides meet in the same form.
    const std::string typed = normalCoupon(coupon);
    Paise bill{0};
    // The total covers every line, not only those an offer covers, and minBill is compared with
    // it. Example from the tests: tea 10000 plus soap 45000 paise passes a 50000 minimum set by an
    // offer on tea alone.
    for (const auto& l : lines) bill += l.amount;

    std::vector<OfferResult> out;
    for (const Offer& offer : offers) {
        if (!offerActive(offer, today)) continue;
        // An offer without a code applies whatever is typed; one with a code needs an exact match
        // after normalising, so "  diWali " matches DIWALI while "DIWAL" and "" do not.
        if (!offer.couponCode.empty() && normalCoupon(offer.couponCode) != typed) continue;
        if (bill < offer.minBill) continue;

        OfferResult r;
        r.offerId = offer.id;
        r.name = offer.name;
        MilliQty qty{0};
        Paise amount{0};
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const OfferLine& l = lines[i];
            // A set item decides alone and the category is then ignored; with neither set, every
            // line is covered.
            const bool covered = offer.itemId       ? l.itemId == offer.itemId
                                 : offer.categoryId ? l.categoryId == offer.categoryId
                                                    : true;
            if (!covered) continue;
            r.lines.push_back(i);
            qty += l.qty;
            amount += l.amount;
        }
        // An offer that covers no line gives no result, even a flat one whose minimum bill is met.
        if (r.lines.empty()) continue;
        // The covered quantity is summed across lines before this test, and a minQty of zero means
        // no minimum.
        if (offer.minQty.count() > 0 && qty < offer.minQty) continue;

        // Each offer is worked out on the covered lines' full amount, not on what earlier offers
        // left, so results stack: flat 500 and 10% on the same 10000 paise give 500 and 1000.
        switch (offer.kind) {
            // Value is in basis points: 1250 on 100 paise is 12.5, rounded half away to 13.
            case OfferKind::Percent:
                // A percent above 100 is refused on saving; one stored before
                // that still takes no more than the lines come to.
                r.discount = std::min(
                    amount, Paise{units::mulDivHalfAway(amount.count(), offer.value, kBasisPointsPerWhole)});
                break;
            case OfferKind::Flat:
                // Flat value is in paise; the cap keeps a 10000-paise flat offer on lines worth
                // 6000 at 6000.
                r.discount = std::min(amount, Paise{offer.value});
                break;
            case OfferKind::FreeItem: {
                // The free quantity repeats once per whole multiple of minQty: 5000 milli-units
                // against a minimum of 2000 gives times 2, and value 1000 then gives 2000 free.
                // With no minimum it is given once, and a free item result keeps a zero discount.
                const std::int64_t times = offer.minQty.count() > 0 ? qty.count() / offer.minQty.count() : 1;
                if (times <= 0) break;
                // Without a named free item the offer gives more of its own item; if that is
                // absent too, freeItemId stays empty and freeGoods ignores the result.
                r.freeItemId = offer.freeItemId ? offer.freeItemId : offer.itemId;
                r.freeQty = MilliQty{offer.value} * times;
                break;
            }
        }
        out.push_back(std::move(r));
    }
    return out;
}

// Quantities from several offers that give the same item add up; results with no free item or a
// zero quantity are skipped.
std::map<std::int64_t, MilliQty> freeGoods(const std::vector<OfferResult>& results) {
    std::map<std::int64_t, MilliQty> out;
    for (const auto& r : results)
        if (r.freeItemId && r.freeQty.count() > 0) out[*r.freeItemId] += r.freeQty;
    return out;
}

// Only the start date is set here; the 5% (500 basis points), bill-wide, open-ended, switched-on
// defaults come from OfferFields' member initialisers.
OfferFields newOfferFields(std::string_view today) {
    OfferFields f;
    f.startsOn = std::string(today);
    return f;
}

OfferFields offerFields(const Offer& offer) {
    OfferFields f;
    f.name = offer.name;
    f.kind = offer.kind;
    f.value = offer.value;
    // Item wins over category, the same order evaluateOffers uses to decide which lines are
    // covered.
    f.scope = offer.itemId ? OfferScope::Item : offer.categoryId ? OfferScope::Category : OfferScope::Bill;
    f.itemId = offer.itemId;
    f.categoryId = offer.categoryId;
    // The dialog shows an empty free item where the offer gives its own item.
    f.freeItemId = offer.freeItemId == offer.itemId ? std::nullopt : offer.freeItemId;
    f.minQty = offer.minQty;
    f.minBill = offer.minBill;
    f.couponCode = offer.couponCode;
    f.startsOn = offer.startsOn;
    f.endsOn = offer.endsOn;
    f.isActive = offer.isActive;
    return f;
}

std::int64_t saveOffer(db::Tx& tx, const OfferFields& fields, std::optional<std::int64_t> offerId,
                       std::int64_t userId, const Clock& clock) {
    // Permission is checked first, so a user without stock.edit is refused before any input check,
    // whatever the fields hold.
    users::requirePermission(tx, userId, "stock.edit");
    const std::string name = utf8::trimmed(fields.name);
    if (name.empty()) throw AppError("offerNameNeeded");
    // Only the id that belongs to the chosen scope is kept, so an item or category picked before
    // the scope changed is dropped and the row never holds both.
    std::optional<std::int64_t> itemId, categoryId;
    if (fields.scope == OfferScope::Item) itemId = fields.itemId;
    if (fields.scope == OfferScope::Category) categoryId = fields.categoryId;
    if (fields.scope == OfferScope::Item && !itemId) throw AppError("offerItemNeeded");
    // Stored without a category, it would cover every line of the bill, which
    // is not what "a category" promised.
    if (fields.scope == OfferScope::Category && !categoryId) throw AppError("offerCategoryNeeded");
    std::optional<std::int64_t> freeItemId;
    // The free item is stored only for FreeItem offers, falling back to the offer's item; a
    // bill-wide offer with no free item named has nothing to fall back to.
    if (fields.kind == OfferKind::FreeItem) {
        freeItemId = fields.freeItemId ? fields.freeItemId : itemId;
        if (!freeItemId) throw AppError("offerFreeItemNeeded");
    }
    if (fields.value < 0 || fields.minQty.count() < 0 || fields.minBill.count() < 0)
        throw AppError("negativeValue");
    // The cap is the whole amount, so 10000 basis points passes and 10001 is refused.
    if (fields.kind == OfferKind::Percent && fields.value > kMaxOfferPercent.count())
        throw AppError("offerPercentTooHigh");
    // calendarDay is called only for its check; a day that does not exist, such as 2026-02-30,
    // throws before anything is written.
    for (const auto* date : {&fields.startsOn, &fields.endsOn})
        if (!date->empty()) calendarDay(*date);
    // For an edit, a missing or deleted offer throws offerGone here, before the coupon check or
    // any write.
    if (offerId) liveName(tx, *offerId);

    // The code is normalised before the clash check and before storage, so " reg10" clashes with a
    // stored REG10, and a blank code becomes NULL.
    const db::Value coupon = textOrNull(normalCoupon(fields.couponCode));
    refuseTakenCoupon(tx, coupon, offerId);
    const std::string now = nowIso(clock);
    // The same fourteen values serve both statements, so their order has to match both the SET
    // list with its WHERE and the INSERT column list.
    db::Params values{name,
                      std::string(offerKindCode(fields.kind)),
                      fields.value,
                      orNull(itemId),
                      orNull(categoryId),
                      orNull(freeItemId),
                      fields.minQty.count(),
                      fields.minBill.count(),
                      coupon,
                      textOrNull(fields.startsOn),
                      textOrNull(fields.endsOn),
                      fields.isActive ? 1 : 0,
                      now,
                      // The edited row's id, or the new row's created_at.
                      offerId ? db::Value(*offerId) : db::Value(now)};
    const std::int64_t id = underCouponIndex([&] {
        if (offerId) {
            tx.execute(R"(
                UPDATE offers
                SET name = ?, kind = ?, value = ?, item_id = ?, category_id = ?, free_item_id = ?,
                    min_qty = ?, min_bill = ?, coupon_code = ?, starts_on = ?, ends_on = ?,
                    is_active = ?, updated_at = ?
                WHERE id = ?)",
                       values);
            return *offerId;
        }
        return tx
            .execute(R"(
                INSERT INTO offers (name, kind, value, item_id, category_id, free_item_id,
                                    min_qty, min_bill, coupon_code, starts_on, ends_on,
                                    is_active, updated_at, created_at)
                VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                     values)
            .lastInsertId;
    });
    // Whether offerId was given decides whether the entry records a create or an edit.
    safety::logActivity(tx, {userId, offerId ? "offer.edit" : "offer.create", "offer", id, name, std::nullopt},
                        clock);
    return id;
}

void setOfferActive(db::Tx& tx, std::int64_t offerId, bool on, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, "stock.edit");
    const std::string name = liveName(tx, offerId);
    // Only the switch and updated_at change; the dates stay, so an offer switched on can still
    // fall outside them in offerActive.
    tx.execute("UPDATE offers SET is_active = ?, updated_at = ? WHERE id = ?", {on, nowIso(clock), offerId});
    safety::logActivity(tx, {userId, "offer.edit", "offer", offerId, name, std::nullopt}, clock);
}

void deleteOffer(db::Tx& tx, std::int64_t offerId, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, "stock.edit");
    const std::string name = liveName(tx, offerId);
    // The row stays and only deleted_at is stamped, which hides it from every live query and frees
    // its coupon code for other offers.
    tx.execute("UPDATE offers SET deleted_at = ? WHERE id = ?", {nowIso(clock), offerId});
    safety::logActivity(tx, {userId, "offer.delete", "offer", offerId, name, std::nullopt}, clock);
}

void undeleteOffer(db::Tx& tx, std::int64_t offerId, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, "stock.edit");
    // Only a deleted row matches, so a live or unknown offer returns silently with nothing logged.
    const auto rows = tx.select("SELECT name, coupon_code FROM offers WHERE id = ? AND deleted_at IS NOT NULL",
                                {offerId});
    if (rows.empty()) return;  // back already
    // The code was free for others while the offer was deleted.
    refuseTakenCoupon(tx, rows[0]["coupon_code"], offerId);
    // The write is still run through underCouponIndex, so a unique failure on the code also reads
    // as couponTaken.
    underCouponIndex([&] { tx.execute("UPDATE offers SET deleted_at = NULL WHERE id = ?", {offerId}); });
    safety::logActivity(tx, {userId, "offer.edit", "offer", offerId, rows[0]["name"].toText(), std::nullopt},
                        clock);
}

OfferSnapshot snapshotOffer(db::Conn& book, std::int64_t offerId) {
    // Reads every column of the row whether deleted or not; an unknown id gives an empty snapshot,
    // which restoreOffer refuses.
    return {book.select("SELECT * FROM offers WHERE id = ?", {offerId})};
}

void restoreOffer(db::Tx& tx, std::int64_t offerId, const OfferSnapshot& snapshot, std::int64_t userId,
                  const Clock& clock) {
    users::requirePermission(tx, userId, "stock.edit");
    // An empty snapshot, or an offer deleted since, ends in offerGone before any write.
    if (snapshot.offer.empty()) throw AppError("offerGone");
    liveName(tx, offerId);
    const auto& s = snapshot.offer[0];
    // The code in the snapshot is checked against the other live offers, since another offer may
    // have taken it while the change stood.
    refuseTakenCoupon(tx, s["coupon_code"], offerId);
    underCouponIndex([&] {
        // created_at and updated_at come from the snapshot too, so the row ends up equal to what
        // was snapshotted; id and deleted_at are not written.
        tx.execute(R"(
            UPDATE offers
            SET name = ?, kind = ?, value = ?, item_id = ?, category_id = ?, free_item_id = ?,
                min_qty = ?, min_bill = ?, coupon_code = ?, starts_on = ?, ends_on = ?,
                is_active = ?, created_at = ?, updated_at = ?
            WHERE id = ?)",
                   {s["name"], s["kind"], s["value"], s["item_id"], s["category_id"], s["free_item_id"],
                    s["min_qty"], s["min_bill"], s["coupon_code"], s["starts_on"], s["ends_on"], s["is_active"],
                    s["created_at"], s["updated_at"], offerId});
    });
    safety::logActivity(tx, {userId, "offer.edit", "offer", offerId, s["name"].toText(), std::nullopt}, clock);
}

void switchOffersOn(db::Tx& tx, std::int64_t userId, const Clock& clock) {
    // Unlike the offer writes, this needs settings.manage rather than stock.edit, and it logs no
    // activity entry itself.
    users::requirePermission(tx, userId, "settings.manage");
    company::setSwitch(tx, "offers", true, clock);
}

}  // namespace app::stock
