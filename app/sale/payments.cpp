/*
 * Turns a sale's payment choice into voucher payment rows and checks that the bill can be saved
 * with them. unpaidPart and validatePayment both sum paymentsOf's rows, so the amounts they judge
 * are exactly the rows posting receives.
 */
#include "app/sale/payments.h"

#include "app/core/utf8.h"

namespace app::sale {

namespace {

Paise sumOf(const std::vector<posting::PaymentInput>& payments) {
    Paise sum{0};
    for (const auto& p : payments) sum += p.amount;
    return sum;
}

}  // namespace

std::vector<posting::PaymentInput> paymentsOf(const SaleState& state, Paise total,
                                              std::optional<std::int64_t> chequeId) {
    using posting::PaymentMode;
    std::vector<posting::PaymentInput> out;
    if (!takesMoney(state.type) || total.count() <= 0) return out;
    switch (state.pay) {
        case Pay::Cash:
            out.push_back({.mode = PaymentMode::Cash, .amount = total});
            break;
        case Pay::Upi:
            out.push_back({.mode = PaymentMode::Upi, .amount = total});
            break;
        case Pay::Cheque:
            out.push_back({.mode = PaymentMode::Cheque, .amount = total, .chequeId = chequeId});
            break;
        case Pay::Credit:
            break;
        // Split rows use the entered amounts, not total: 20000 cash, 10000 UPI and 0 card give two
        // rows summing 30000, whatever the bill is.
        case Pay::Split:
            for (const auto& [mode, amount] : {std::pair{PaymentMode::Cash, state.split.cash},
                                               std::pair{PaymentMode::Upi, state.split.upi},
                                               std::pair{PaymentMode::Card, state.split.card}}) {
                if (amount.count() > 0) out.push_back({.mode = mode, .amount = amount});
            }
            break;
    }
    return out;
}

Paise unpaidPart(const SaleState& state, Paise total) {
    if (!takesMoney(state.type)) return Paise{0};
    // Udhaar gives no rows, so a 50000 credit bill leaves 50000 unpaid.
    return total - sumOf(paymentsOf(state, total));
}

std::optional<std::string_view> validatePayment(const SaleState& state, Paise total) {
    if (state.lines.empty()) return "empty";
    for (const auto& line : state.lines) {
        if (line.qty.count() <= 0) return "zero-qty";
    }
    if (!takesMoney(state.type)) return std::nullopt;
    if (state.pay == Pay::Cheque && utf8::trimmed(state.cheque.number).empty())
        return "cheque-number";
    const Paise paid = sumOf(paymentsOf(state, total));
    if (!state.partyId) {
        // The walk-in's message depends on the choice: a split that is short gives
        // "split-mismatch", and any other shortfall, such as udhaar, gives "walkin-udhaar".
        if (paid != total) return state.pay == Pay::Split ? "split-mismatch" : "walkin-udhaar";
    } else if (state.pay == Pay::Split && paid > total) {
        return "split-mismatch";
    }
    return std::nullopt;
}

std::optional<Paise> changeToGive(std::optional<Paise> tendered, Paise total) {
    // A missing or zero amount means nothing was entered. 50000 against 43100 gives 6900, and
    // exactly 43100 gives 0.
    if (!tendered || tendered->count() <= 0 || *tendered < total) return std::nullopt;
    return *tendered - total;
}

}  // namespace app::sale
