#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/sale/billing_items.h"
#include "app/sale/sale_state.h"
#include "app/tax/tax_engine.h"
#include "app/units/money.h"

namespace app::sale {

// How a bill is priced: the shop's and the party's states, and the two
// settings a stored bill keeps for good.
struct PricingContext {
    std::string shopStateCode;
    std::string partyStateCode;  // empty for a walk-in
    bool priceInclusive = true;
    bool roundOff = true;
};

// A new document follows today's settings; a change, return, conversion or
// repeat is priced as its source voucher was.
PricingContext pricingFor(const ModeInfo& mode, bool settingPriceInclusive, bool settingRoundOff,
                          std::string shopStateCode, std::string partyStateCode);

// Offers. The offer rules live with the rate lists; the bill hands them its
// eligible lines and takes back what applies. The caller evaluates the
// offers active on the bill date over offerLines() with the typed coupon, and
// passes each result, with the item or category its offer is on, as a
// BillOffer.
struct OfferLine {
    std::size_t position = 0;  // in SaleState::lines
    std::int64_t itemId = 0;
    std::optional<std::int64_t> categoryId;
    MilliQty qty{0};
    Paise amount{0};  // rate × qty, rounded
};

// Lines that have an item, a quantity above 0 and are not returned lines, on
// a sale, quotation, proforma or order made anew, converted or repeated;
// none for a change or a return, which keep the discounts they were given.
std::vector<OfferLine> offerLines(const SaleState& state, const std::vector<BillingItem>& items,
                                  Mode mode);

struct BillOffer {
    std::int64_t offerId = 0;
    std::string name{};
    Paise discount{0};
    std::optional<std::int64_t> itemId{};      // the offer is on this item
    std::optional<std::int64_t> categoryId{};  // else on this category, else on the bill
    std::optional<std::int64_t> freeItemId{};
    MilliQty freeQty{0};
};

// An offer that gives something, with the bill positions it covers.
struct CarriedOffer {
    BillOffer offer;
    std::vector<std::size_t> lines;
};

// The results that give a discount or free goods, each with the lines of its
// item, else of its category, else every eligible line.
std::vector<CarriedOffer> carryOffers(const std::vector<BillOffer>& results,
                                      const std::vector<OfferLine>& lines);

// What the totals panel shows, and each line's discount for the voucher.
struct BillTotals {
    tax::DiscountedBill priced;
    std::size_t itemCount = 0;
    Paise gross{0};
    // The bill discount as given, with the discounts a changed or returned
    // bill's lines carry from their source.
    Paise discount{0};
    std::vector<CarriedOffer> offers;  // each shown with its own discount
    bool interState = false;
    bool hasTax = false;
    Paise gst{0};                              // IGST + cess, or CGST + SGST + cess
    std::optional<BasisPoints> sharedGstRate;  // when every line has the same one
    bool showGstColumn = false;                // some tax, or a line with a GST rate
    Paise roundOff{0};
    Paise total{0};
    std::vector<Paise> lineDiscounts;  // per line of the state
};

// The bill's figures. A line carrying its stored discount keeps it: a changed
// bill keeps each line's own (while the bill discount is still an amount of
// at least their sum, the rest of it spread over the lines), and a returned
// line gives back its share for the quantity returned.
BillTotals computeTotals(const SaleState& state, const PricingContext& pricing,
                         const std::vector<CarriedOffer>& offers = {});

}  // namespace app::sale
