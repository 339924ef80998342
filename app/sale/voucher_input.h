#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/posting/build_posting.h"
#include "app/sale/bill_totals.h"
#include "app/sale/billing_items.h"
#include "app/sale/sale_state.h"

namespace app::sale {

// The voucher a save writes, from the state and the totals the screen shows.
// Each line takes its discount from the totals, so what is saved is what
// was shown; pricing and rounding are always passed, so the posting engine
// never re-prices a stored bill under today's settings. A walk-in's name is
// the trimmed typed one, else `walkInSetting`.
posting::TradeInput voucherInput(const SaleState& state, const BillTotals& totals,
                                 const PricingContext& pricing, const std::string& walkInSetting,
                                 std::optional<std::int64_t> chequeId = std::nullopt);

// Free goods of the offers go on the bill as free quantity: on the line of
// that item when the voucher has one (the first, without serials), else on a
// new line of the item at rate 0 with quantity 0. Items no longer in the
// list are left out.
void carryFreeGoods(posting::TradeInput& input, const std::vector<CarriedOffer>& offers,
                    const std::vector<BillingItem>& items);

}  // namespace app::sale
