#include "app/sale/bill_totals.h"

#include <algorithm>
#include <utility>

namespace app::sale {

PricingContext pricingFor(const ModeInfo& mode, bool settingPriceInclusive, bool settingRoundOff,
                          std::string shopStateCode, std::string partyStateCode) {
    return {std::move(shopStateCode), std::move(partyStateCode),
            mode.priceInclusive.value_or(settingPriceInclusive),
            mode.roundOff.value_or(settingRoundOff)};
}

std::vector<OfferLine> offerLines(const SaleState& state, const std::vector<BillingItem>& items,
                                  Mode mode) {
    std::vector<OfferLine> out;
    if (mode == Mode::Edit || mode == Mode::Return) return out;
    if (state.type != DocType::Sale && state.type != DocType::Quotation &&
        state.type != DocType::Proforma && state.type != DocType::SalesOrder)
        return out;
    for (std::size_t i = 0; i < state.lines.size(); ++i) {
        const SaleLine& line = state.lines[i];
        if (!line.itemId || line.qty.count() <= 0 || line.returnOfLine) continue;
        const BillingItem* item = findItem(items, *line.itemId);
        out.push_back({i, *line.itemId, item != nullptr ? item->categoryId : std::nullopt, line.qty,
                       amountOf(line.rate, line.qty)});
    }
    return out;
}

std::vector<CarriedOffer> carryOffers(const std::vector<BillOffer>& results,
                                      const std::vector<OfferLine>& lines) {
    std::vector<CarriedOffer> out;
    for (const auto& result : results) {
        const bool givesGoods = result.freeQty.count() > 0 && (result.freeItemId || result.itemId);
        if (result.discount.count() <= 0 && !givesGoods) continue;
        CarriedOffer carried{result, {}};
        for (const auto& line : lines) {
            const bool covered = result.itemId       ? line.itemId == *result.itemId
                                 : result.categoryId ? line.categoryId == result.categoryId
                                                     : true;
            if (covered) carried.lines.push_back(line.position);
        }
        out.push_back(std::move(carried));
    }
    return out;
}

BillTotals computeTotals(const SaleState& state, const PricingContext& pricing,
                         const std::vector<CarriedOffer>& offers) {
    tax::SaleBill bill;
    bill.inclusive = pricing.priceInclusive;
    for (const auto& line : state.lines)
        bill.lines.push_back({line.rate, line.qty, line.gstRate, line.cessRate});

    // A discount a line brought from its stored voucher goes in as an offer
    // on that line alone, so the engine leaves it where it was instead of
    // spreading it over the other lines by their amounts.
    std::vector<tax::AppliedOffer> kept;
    std::vector<tax::AppliedOffer> editKept;
    Paise editKeptSum{0};
    for (std::size_t i = 0; i < state.lines.size(); ++i) {
        const SaleLine& line = state.lines[i];
        if (!line.storedDiscount || line.storedDiscount->count() <= 0) continue;
        if (line.returnOfLine) {
            // Only the returned part's share of what the line was given.
            const Paise share =
                line.storedQty.count() > 0
                    ? Paise{units::mulDivHalfAway(line.storedDiscount->count(), line.qty.count(),
                                                  line.storedQty.count())}
                    : *line.storedDiscount;
            if (share.count() > 0) kept.push_back({share, {i}});
        } else {
            editKept.push_back({*line.storedDiscount, {i}});
            editKeptSum += *line.storedDiscount;
        }
    }
    if (state.discountKind == DiscountKind::Percent) {
        bill.discount = BasisPoints{state.discountValue};
    } else {
        const Paise value{state.discountValue};
        // The bill discount of a changed bill starts as the sum of its lines'
        // own. Raised, only the rise is spread; lowered, the cashier has
        // re-set the bill's discount and it is spread afresh.
        if (!editKept.empty() && value >= editKeptSum) {
            kept.insert(kept.end(), editKept.begin(), editKept.end());
            bill.discount = value - editKeptSum;
        } else {
            bill.discount = value;
        }
    }
    bill.offers = kept;
    for (const auto& carried : offers)
        bill.offers.push_back({carried.offer.discount, carried.lines});

    BillTotals t;
    t.priced = tax::computeBillWithDiscounts(
        bill, {pricing.shopStateCode, pricing.partyStateCode, pricing.roundOff});
    const tax::BillResult& r = t.priced.bill;
    t.itemCount = state.lines.size();
    t.gross = r.gross;
    // Kept discounts and offers never meet: offers are not evaluated on a
    // change or a return.
    t.discount = t.priced.billDiscount + (kept.empty() ? Paise{0} : t.priced.offerDiscount);
    t.offers = offers;
    t.interState = r.kind == tax::SupplyKind::Inter;
    t.hasTax = r.tax.count() > 0;
    t.gst = t.interState ? r.igst + r.cess : r.cgst + r.sgst + r.cess;
    if (!state.lines.empty() &&
        std::all_of(state.lines.begin(), state.lines.end(),
                    [&](const SaleLine& l) { return l.gstRate == state.lines.front().gstRate; }))
        t.sharedGstRate = state.lines.front().gstRate;
    t.showGstColumn =
        t.hasTax || std::any_of(state.lines.begin(), state.lines.end(),
                                [](const SaleLine& l) { return l.gstRate.count() > 0; });
    t.roundOff = r.roundOff;
    t.total = r.total;
    t.lineDiscounts = t.priced.lineDiscounts;
    return t;
}

}  // namespace app::sale
