#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/units/money.h"

namespace app::stock {

enum class OfferKind { Percent, Flat, FreeItem };
std::string_view offerKindCode(OfferKind kind);
OfferKind offerKindFromCode(std::string_view code);

// The most a percent offer may take off: the whole amount.
inline constexpr BasisPoints kMaxOfferPercent{kBasisPointsPerWhole};

// An offer as stored, with the names the screens show.
struct Offer {
    std::int64_t id = 0;
    std::string name;
    OfferKind kind = OfferKind::Percent;
    // Percent: basis points off; flat: paise off; free item: milli-units given.
    std::int64_t value = 0;
    std::optional<std::int64_t> itemId, categoryId, freeItemId;
    MilliQty minQty{0};
    Paise minBill{0};
    std::string couponCode;       // empty: no code needed
    std::string startsOn, endsOn;  // "2026-12-14", or empty
    bool isActive = true;
    // Names of the offer's item, category and free item, English and local.
    std::string itemName, itemNameLocal, categoryName, categoryNameLocal, freeItemName, freeItemNameLocal;
    // The offer item's unit, and that of what is given free: the free item's,
    // else the offer item's.
    std::string itemUnit, freeUnit;
    int itemUnitDecimals = 0, freeUnitDecimals = 0;
    bool operator==(const Offer&) const = default;
};

// Live offers: the switched-on ones first, then the latest end date, then the newest.
std::vector<Offer> listOffers(db::Conn& book);
std::optional<Offer> loadOffer(db::Conn& book, std::int64_t offerId);

// Switched on, and `today` within its dates where it has them.
bool offerActive(const Offer& offer, std::string_view today);

// A line of the bill as the offers see it.
struct OfferLine {
    std::optional<std::int64_t> itemId, categoryId;
    MilliQty qty{0};
    Paise amount{0};
};

struct OfferResult {
    std::int64_t offerId = 0;
    std::string name;
    Paise discount{0};
    std::optional<std::int64_t> freeItemId;
    MilliQty freeQty{0};
    // Positions in the lines the offer covers, for spreading its discount.
    std::vector<std::size_t> lines;
    bool operator==(const OfferResult&) const = default;
};

// The typed coupon as codes are kept: no white space, Latin letters in capitals.
std::string normalCoupon(std::string_view typed);

// Every offer that holds for the bill, in the offers' order; they stack.
std::vector<OfferResult> evaluateOffers(const std::vector<OfferLine>& lines, const std::vector<Offer>& offers,
                                        std::string_view today, std::string_view coupon);

// What the bill puts on its lines as free quantity, per item.
std::map<std::int64_t, MilliQty> freeGoods(const std::vector<OfferResult>& results);

// Where the dialog applies an offer.
enum class OfferScope { Bill, Item, Category };

// What the offer dialog edits.
struct OfferFields {
    std::string name;
    OfferKind kind = OfferKind::Percent;
    std::int64_t value = 500;
    OfferScope scope = OfferScope::Bill;
    std::optional<std::int64_t> itemId, categoryId, freeItemId;
    MilliQty minQty{0};
    Paise minBill{0};
    std::string couponCode;
    std::string startsOn, endsOn;
    bool isActive = true;
};
// A new offer's fields: 5% off the whole bill, from today, no end, on.
OfferFields newOfferFields(std::string_view today);
// The fields of a stored offer: its scope is the item when it has one, else
// the category when it has one, else the bill.
OfferFields offerFields(const Offer& offer);

// Saves a new offer, or over `offerId`; needs `stock.edit`. Refuses an empty
// name, a missing item, category or free item for the scope and kind, a
// percent above 100 and a coupon code another live offer holds, before
// writing anything. Gives the offer's id.
std::int64_t saveOffer(db::Tx& tx, const OfferFields& fields, std::optional<std::int64_t> offerId,
                       std::int64_t userId, const Clock& clock);

// The "Offer is on" switch of a card; needs `stock.edit`.
void setOfferActive(db::Tx& tx, std::int64_t offerId, bool on, std::int64_t userId, const Clock& clock);

// Marks it deleted; needs `stock.edit`.
void deleteOffer(db::Tx& tx, std::int64_t offerId, std::int64_t userId, const Clock& clock);
// The undo of deleteOffer; refused when another live offer has taken its coupon code since.
void undeleteOffer(db::Tx& tx, std::int64_t offerId, std::int64_t userId, const Clock& clock);

// The stored row, to put back on the undo of a change.
struct OfferSnapshot {
    db::Rows offer;
};
OfferSnapshot snapshotOffer(db::Conn& book, std::int64_t offerId);
void restoreOffer(db::Tx& tx, std::int64_t offerId, const OfferSnapshot& snapshot, std::int64_t userId,
                  const Clock& clock);

// Turns the shop's offers on from the screen that is off without them; needs `settings.manage`.
void switchOffersOn(db::Tx& tx, std::int64_t userId, const Clock& clock);

}  // namespace app::stock
