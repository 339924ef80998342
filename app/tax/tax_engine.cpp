/*
 * Works out GST on sale lines and bills in integer paise. computeLine takes one line from gross
 * amount through discount to taxable value, then to GST split by supply kind, and cess.
 * computeBill sums the lines, groups them by GST rate and can round the total to the rupee.
 * computeBillWithDiscounts runs first for a sale: it spreads the bill discount and each offer over
 * the lines with allocate, whose shares add up exactly, then passes the per-line discounts to
 * computeBill.
 */
#include "app/tax/tax_engine.h"

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "app/tax/states.h"

namespace app::tax {
namespace {

// Holds a weight times an amount, each up to int64 in size, without overflow.
__extension__ typedef unsigned __int128 UInt128;

constexpr Paise kZero{0};
constexpr BasisPoints kNoRate{0};
constexpr BasisPoints kWhole{kBasisPointsPerWhole};

BasisPoints atLeastZero(BasisPoints rate) {
    return std::max(rate, kNoRate);
}

Paise atLeastZero(Paise amount) {
    return std::max(amount, kZero);
}

Paise mulDiv(Paise amount, std::int64_t mul, std::int64_t div) {
    return Paise{units::mulDivHalfAway(amount.count(), mul, div)};
}

// The rate part first, then the amount on top, never past the gross. Rates
// above 100% change nothing once capped by the gross, so they are capped
// before the product, which keeps it inside int64.
Paise lineDiscount(Paise gross, BasisPoints rate, Paise amount) {
    // A zero or negative gross gets no discount.
    if (gross <= kZero) return kZero;
    const Paise byRate = applyRate(gross, std::clamp(rate, kNoRate, kWhole));
    const Paise extra = atLeastZero(amount);
    // Comparing against what is left after the rate part avoids adding the two first. Example:
    // gross 1000 at 10% gives 100, and an extra 950 exceeds the 900 left, so the discount is the
    // whole 1000.
    return extra >= gross - byRate ? gross : byRate + extra;
}

void addToRow(std::vector<RateRow>& rows, const LineResult& line) {
    // Keeps rows sorted by rate with one row per rate: a new rate is inserted in its place, and a
    // known one is added to.
    auto it =
        std::lower_bound(rows.begin(), rows.end(), line.gstRate,
                         [](const RateRow& row, BasisPoints rate) { return row.gstRate < rate; });
    if (it == rows.end() || it->gstRate != line.gstRate)
        it = rows.insert(it, RateRow{.gstRate = line.gstRate});
    it->taxable += line.taxable;
    it->cgst += line.cgst;
    it->sgst += line.sgst;
    it->igst += line.igst;
    it->cess += line.cess;
}

Paise billDiscountAmount(const BillDiscount& discount, Paise linesSum) {
    const Paise ceiling = atLeastZero(linesSum);
    Paise given = kZero;
    if (const auto* amount = std::get_if<Paise>(&discount)) {
        given = atLeastZero(*amount);
    } else {
        // A percentage is clamped to 0 to 100% and taken of the non-negative lines sum; either
        // form is then capped at that sum.
        const BasisPoints percent = std::clamp(std::get<BasisPoints>(discount), kNoRate, kWhole);
        given = applyRate(ceiling, percent);
    }
    return std::min(given, ceiling);
}

}  // namespace

std::string_view supplyKindCode(SupplyKind kind) {
    return kind == SupplyKind::Inter ? "inter" : "intra";
}

SupplyKind supplyKind(std::string_view shopStateCode, std::string_view partyStateCode) {
    const std::string party = normaliseStateCode(partyStateCode);
    // No party state means intra-state, and a missing shop state falls back to
    // kDefaultShopStateCode. Codes are compared after padding, so "7" and "07" match.
    if (party.empty()) return SupplyKind::Intra;
    std::string shop = normaliseStateCode(shopStateCode);
    if (shop.empty()) shop = kDefaultShopStateCode;
    return shop == party ? SupplyKind::Intra : SupplyKind::Inter;
}

GstSplit splitGst(Paise gst, SupplyKind kind) {
    if (kind == SupplyKind::Inter) return {.cgst = kZero, .sgst = kZero, .igst = gst};
    // SGST is taken as the rest, so CGST and SGST always add back to the whole GST, whichever way
    // the odd paisa rounds.
    const Paise cgst = mulDiv(gst, 1, 2);
    return {.cgst = cgst, .sgst = gst - cgst, .igst = kZero};
}

LineResult computeLine(const LineInput& line, SupplyKind kind) {
    const BasisPoints gstRate = atLeastZero(line.gstRate);
    const BasisPoints cessRate = atLeastZero(line.cessRate);
    LineResult r;
    r.gstRate = gstRate;
    r.gross = amountOf(line.rate, line.qty);
    r.discount = lineDiscount(r.gross, line.discountRate, line.discount);
    const Paise net = r.gross - r.discount;
    Paise gst;
    if (line.inclusive) {
        const BasisPoints taxRate = gstRate + cessRate;
        // Takes the tax out of a tax-inclusive price. Example: 11800 paise at 18% GST and no cess
        // gives a taxable value of 10000 and a tax of 1800.
        r.taxable = mulDiv(net, kWhole.count(), (kWhole + taxRate).count());
        const Paise inPrice = net - r.taxable;
        // Multiply before dividing: the cess share of the tax in the price is
        // Y × C / (G + C), rounded once.
        r.cess = cessRate == kNoRate ? kZero : mulDiv(inPrice, cessRate.count(), taxRate.count());
        gst = inPrice - r.cess;
    } else {
        r.taxable = net;
        // Intra-state each half is rounded on its own at G / 2, which for
        // 0.25% is 12.5 basis points: the half rate must not be truncated.
        gst = kind == SupplyKind::Intra
                  ? mulDiv(r.taxable, gstRate.count(), 2 * kBasisPointsPerWhole) * 2
                  : applyRate(r.taxable, gstRate);
        // Cess is charged on the taxable value alone, not on the GST.
        r.cess = applyRate(r.taxable, cessRate);
    }
    const GstSplit split = splitGst(gst, kind);
    r.cgst = split.cgst;
    r.sgst = split.sgst;
    r.igst = split.igst;
    // tax counts GST and cess together, and total is the taxable value plus that tax.
    r.tax = gst + r.cess;
    r.total = r.taxable + r.tax;
    return r;
}

BillResult computeBill(std::span<const LineInput> lines, const BillContext& context) {
    BillResult bill;
    bill.kind = supplyKind(context.shopStateCode, context.partyStateCode);
    bill.lines.reserve(lines.size());
    for (const LineInput& input : lines) {
        // Bill totals and byRate are built from the same line results, so the rate rows add up to
        // the bill's figures.
        const LineResult& line = bill.lines.emplace_back(computeLine(input, bill.kind));
        bill.gross += line.gross;
        bill.discount += line.discount;
        bill.taxable += line.taxable;
        bill.cgst += line.cgst;
        bill.sgst += line.sgst;
        bill.igst += line.igst;
        bill.cess += line.cess;
        bill.tax += line.tax;
        bill.exactTotal += line.total;
        addToRow(bill.byRate, line);
    }
    if (context.roundOff) {
        // Only the total is rounded; taxable value and tax keep their paise.
        const RupeeRounding rounded = roundToRupee(bill.exactTotal);
        bill.total = rounded.total;
        bill.roundOff = rounded.roundOff;
    } else {
        bill.total = bill.exactTotal;
    }
    return bill;
}

RupeeRounding roundToRupee(Paise amount) {
    // Example: 12345 paise rounds to 12300, with a round-off of -45.
    const Paise total =
        Paise{units::mulDivHalfAway(amount.count(), 1, kPaisePerRupee)} * kPaisePerRupee;
    return {.total = total, .roundOff = total - amount};
}

std::vector<Paise> allocate(std::span<const Paise> weights, Paise amount) {
    std::vector<Paise> shares(weights.size());
    Paise sum;
    for (const Paise w : weights) sum += atLeastZero(w);
    // Nothing is given out for a non-positive amount, or when every weight is zero or negative;
    // all shares then stay zero.
    if (amount <= kZero || sum <= kZero) return shares;
    // An amount above the weights' sum is cut to that sum, so no share can exceed its weight.
    const Paise spread = std::min(amount, sum);

    // Floors and remainders of w × spread / sum, exact in 128 bits. All the
    // remainders share the divisor, so comparing them compares the fractions.
    const auto divisor = static_cast<UInt128>(sum.count());
    std::vector<std::uint64_t> remainders(weights.size());
    Paise given;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const UInt128 product = static_cast<UInt128>(atLeastZero(weights[i]).count()) *
                                static_cast<UInt128>(spread.count());
        shares[i] = Paise{static_cast<std::int64_t>(product / divisor)};
        remainders[i] = static_cast<std::uint64_t>(product % divisor);
        given += shares[i];
    }

    // The fractions add up to the Paise left, each below one, so those Paise
    // always land on shares with a fraction, never on a zero weight.
    std::vector<std::size_t> order(weights.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts the largest fraction first, and stable_sort keeps equal fractions in position order,
    // so ties go to the earlier weight.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return remainders[a] > remainders[b]; });
    const std::int64_t left = (spread - given).count();
    // Example: weights 100 and 200 sharing 100 floor to 33 and 66, with remainders 100 and 200, so
    // the one paisa left goes to the second weight, giving 33 and 67.
    for (std::int64_t k = 0; k < left; ++k) shares[order[static_cast<std::size_t>(k)]] += Paise{1};
    return shares;
}

DiscountedBill computeBillWithDiscounts(const SaleBill& sale, const BillContext& context) {
    const std::size_t n = sale.lines.size();
    std::vector<Paise> amounts(n);
    Paise linesSum;
    for (std::size_t i = 0; i < n; ++i) {
        amounts[i] = amountOf(sale.lines[i].rate, sale.lines[i].qty);
        linesSum += amounts[i];
    }

    DiscountedBill out;
    // The bill discount is spread over the lines in proportion to each line's gross amount.
    out.billDiscount = billDiscountAmount(sale.discount, linesSum);
    out.lineDiscounts = allocate(amounts, out.billDiscount);

    // Offers are applied in order, each spread over what its lines still have after the earlier
    // discounts, so an offer cannot take a line past its amount.
    for (const AppliedOffer& offer : sale.offers) {
        // In bill order, each line once: a position named twice would share
        // the same remainder twice and could discount a line past its amount.
        std::vector<std::size_t> covered;
        for (const std::size_t pos : offer.lines)
            if (pos < n) covered.push_back(pos);
        std::sort(covered.begin(), covered.end());
        covered.erase(std::unique(covered.begin(), covered.end()), covered.end());

        std::vector<Paise> remaining(covered.size());
        for (std::size_t k = 0; k < covered.size(); ++k)
            remaining[k] = atLeastZero(amounts[covered[k]] - out.lineDiscounts[covered[k]]);
        const std::vector<Paise> shares = allocate(remaining, offer.discount);
        for (std::size_t k = 0; k < covered.size(); ++k) {
            out.lineDiscounts[covered[k]] += shares[k];
            out.offerDiscount += shares[k];
        }
    }

    std::vector<LineInput> inputs;
    inputs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const SaleLine& line = sale.lines[i];
        inputs.push_back({.rate = line.rate,
                          .qty = line.qty,
                          .gstRate = line.gstRate,
                          .cessRate = line.cessRate,
                          .discount = out.lineDiscounts[i],
                          .inclusive = sale.inclusive});
    }
    out.bill = computeBill(inputs, context);
    return out;
}

}  // namespace app::tax
