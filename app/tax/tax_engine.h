#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/units/money.h"

// GST pricing of document lines: one pure computation shared by the bill
// screen, which shows its figures while the cashier types, and the posting
// engine, which recomputes them on save and refuses any difference. So the
// same input must always give the same Paise, and nothing downstream may
// round these figures again.
//
// Every quotient goes through units::mulDivHalfAway: exact 128-bit products,
// halves away from zero, no floating point anywhere.
namespace app::tax {

enum class SupplyKind {
    Intra,  // CGST + SGST
    Inter,  // IGST
};

// "intra" or "inter", as documents and drafts store the kind.
std::string_view supplyKindCode(SupplyKind kind);

// Offered when an item or a line rate is chosen, in this order.
inline constexpr std::array<BasisPoints, 7> kGstRates{
    BasisPoints{0},    BasisPoints{25},   BasisPoints{300},  BasisPoints{500},
    BasisPoints{1200}, BasisPoints{1800}, BasisPoints{2800},
};

// The shop's state when the company has none recorded.
inline constexpr std::string_view kDefaultShopStateCode = "27";

struct LineInput {
    Paise rate{};  // per unit, as typed on the document
    MilliQty qty{};
    BasisPoints gstRate{};
    BasisPoints cessRate{};      // compensation cess
    BasisPoints discountRate{};  // share of the gross value
    Paise discount{};            // an amount, on top of discountRate
    bool inclusive = false;      // rate already contains GST and cess
};

struct LineResult {
    Paise gross{};     // before discount
    Paise discount{};  // given, 0 to gross
    Paise taxable{};
    Paise cgst{};
    Paise sgst{};
    Paise igst{};
    Paise cess{};
    Paise tax{};    // GST + cess
    Paise total{};  // taxable + tax
    BasisPoints gstRate{};

    bool operator==(const LineResult&) const = default;
};

struct RateRow {
    BasisPoints gstRate{};
    Paise taxable{};
    Paise cgst{};
    Paise sgst{};
    Paise igst{};
    Paise cess{};

    bool operator==(const RateRow&) const = default;
};

struct BillContext {
    std::string shopStateCode{};   // empty counts as kDefaultShopStateCode
    std::string partyStateCode{};  // empty for a walk-in or a party without one
    bool roundOff = true;          // round the total to the rupee
};

struct BillResult {
    SupplyKind kind = SupplyKind::Intra;
    std::vector<LineResult> lines{};  // in input order
    // Sums over the lines.
    Paise gross{};
    Paise discount{};
    Paise taxable{};
    Paise cgst{};
    Paise sgst{};
    Paise igst{};
    Paise cess{};
    Paise tax{};
    Paise exactTotal{};             // sum of the line totals
    Paise roundOff{};               // signed; 0 when rounding is off
    Paise total{};                  // exactTotal + roundOff
    std::vector<RateRow> byRate{};  // one row per GST rate, lowest rate first

    bool operator==(const BillResult&) const = default;
};

// Intra when the party has no state code; otherwise intra exactly when the
// two codes name the same state ("7" and "07" do).
SupplyKind supplyKind(std::string_view shopStateCode, std::string_view partyStateCode);

struct GstSplit {
    Paise cgst{};
    Paise sgst{};
    Paise igst{};

    bool operator==(const GstSplit&) const = default;
};

// Intra-state the CGST half is rounded and SGST takes the rest, so an odd
// paisa goes to CGST (1071 → 536 + 535).
GstSplit splitGst(Paise gst, SupplyKind kind);

// Negative rates, discount rates and discount amounts count as 0: none of
// them means anything, and a negative discount would price a line above its
// gross. A line whose gross is not above 0 gets no discount.
LineResult computeLine(const LineInput& line, SupplyKind kind);

BillResult computeBill(std::span<const LineInput> lines, const BillContext& context);

struct RupeeRounding {
    Paise total{};
    Paise roundOff{};

    bool operator==(const RupeeRounding&) const = default;
};

// To the nearest rupee, halves away from zero: 24350 → 24400 (+50),
// -24350 → -24400 (-50).
RupeeRounding roundToRupee(Paise amount);

// Spreads `amount` over the weights in whole Paise, in proportion; the shares
// add up to the amount exactly, capped at the sum of the weights. Negative
// weights count as 0. Paise left after flooring go one each to the largest
// fractions, the earlier weight first on a tie: 100/200/300 sharing 100 gives
// 17/33/50.
std::vector<Paise> allocate(std::span<const Paise> weights, Paise amount);

// A bill-level discount: an amount, or a percentage of the sum of the line
// amounts (above 100% counts as 100%). A value of 0 or less gives none, and
// the discount never exceeds what the lines add up to.
using BillDiscount = std::variant<Paise, BasisPoints>;

// A line of a bill that takes a bill discount and offers; its own discount is
// the share it gets of those.
struct SaleLine {
    Paise rate{};
    MilliQty qty{};
    BasisPoints gstRate{};
    BasisPoints cessRate{};
};

// An offer as the offer rules evaluated it: the discount it gives and the
// lines it covers, as zero-based positions in SaleBill::lines. Positions past
// the end, and a position named twice, are ignored.
struct AppliedOffer {
    Paise discount{};
    std::vector<std::size_t> lines{};
};

struct SaleBill {
    std::vector<SaleLine> lines{};
    bool inclusive = false;  // every rate contains GST and cess
    BillDiscount discount = Paise{0};
    std::vector<AppliedOffer> offers{};  // applied in this order
};

struct DiscountedBill {
    BillResult bill{};
    std::vector<Paise> lineDiscounts{};  // bill discount and offer shares, per line
    Paise billDiscount{};
    Paise offerDiscount{};

    bool operator==(const DiscountedBill&) const = default;
};

// The bill discount is spread over the line amounts first, then each offer
// over what its lines have left; the shares become the line discounts, so an
// inclusive bill's GST falls with its discounted prices.
DiscountedBill computeBillWithDiscounts(const SaleBill& sale, const BillContext& context);

}  // namespace app::tax
