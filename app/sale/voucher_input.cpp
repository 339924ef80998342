/*
 * Turns the sale screen's state into the posting engine's TradeInput, then adds the free goods of
 * carried offers to that input; the second step works on the first one's output.
 */
#include "app/sale/voucher_input.h"

#include "app/core/utf8.h"
#include "app/posting/voucher_types.h"
#include "app/sale/payments.h"

namespace app::sale {

posting::TradeInput voucherInput(const SaleState& state, const BillTotals& totals,
                                 const PricingContext& pricing, const std::string& walkInSetting,
                                 std::optional<std::int64_t> chequeId) {
    posting::TradeInput in;
    // An unknown document code falls back to a sale.
    in.type =
        posting::voucherTypeFromCode(docTypeCode(state.type)).value_or(posting::VoucherType::Sale);
    in.date = state.date;
    in.partyId = state.partyId;
    // A chosen party is saved by id only; the name is filled in just for walk-ins.
    if (!state.partyId) {
        in.partyName = utf8::trimmed(state.walkInName);
        if (in.partyName.empty()) in.partyName = utf8::trimmed(walkInSetting);
    }
    for (std::size_t i = 0; i < state.lines.size(); ++i) {
        const SaleLine& l = state.lines[i];
        posting::LineInput line;
        line.itemId = l.itemId;
        if (!l.itemId) line.description = l.name;
        line.hsn = l.hsn;
        line.qty = l.qty;
        line.rate = l.rate;
        // If the totals list is shorter than the lines, the extra lines get no discount.
        line.discount = i < totals.lineDiscounts.size() ? totals.lineDiscounts[i] : Paise{0};
        line.gstRate = l.gstRate;
        line.cessRate = l.cessRate;
        line.costRate = l.costRate;
        line.batchId = l.batchId;
        line.serials = l.serials;
        in.lines.push_back(std::move(line));
    }
    in.payments = paymentsOf(state, totals.total, chequeId);
    in.pricing = pricing.priceInclusive ? posting::Pricing::Inclusive : posting::Pricing::Exclusive;
    in.roundOff = pricing.roundOff ? posting::RoundOff::ToRupee : posting::RoundOff::Exact;
    in.referenceVoucherId = state.sourceId;
    in.narration = utf8::trimmed(state.extras.note);
    return in;
}

void carryFreeGoods(posting::TradeInput& input, const std::vector<CarriedOffer>& offers,
                    const std::vector<BillingItem>& items) {
    for (const auto& carried : offers) {
        const BillOffer& offer = carried.offer;
        const auto itemId = offer.freeItemId ? offer.freeItemId : offer.itemId;
        // An offer without a free item of its own gives away its bought item; a zero or negative
        // free quantity adds nothing.
        if (offer.freeQty.count() <= 0 || !itemId) continue;
        posting::LineInput* onLine = nullptr;
        for (auto& line : input.lines) {
            // Only lines without serials can carry free units, so a serialised line of the item
            // gets a separate free line.
            if (line.itemId == itemId && line.serials.empty()) {
                onLine = &line;
                break;
            }
        }
        // Two offers on the same item add their quantities to one line.
        if (onLine != nullptr) {
            onLine->freeQty += offer.freeQty;
            continue;
        }
        const BillingItem* item = findItem(items, *itemId);
        if (item == nullptr) continue;
        // Quantity and rate stay at their defaults, so the line carries only free goods.
        posting::LineInput line;
        line.itemId = item->id;
        line.hsn = item->hsn;
        line.freeQty = offer.freeQty;
        line.gstRate = item->gstRate;
        line.cessRate = item->cessRate;
        line.costRate = item->costRate;
        input.lines.push_back(std::move(line));
    }
}

}  // namespace app::sale
