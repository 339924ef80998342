#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/posting/build_posting.h"
#include "app/sale/sale_state.h"
#include "app/units/money.h"

namespace app::sale {

// The voucher's payment rows for the bill's payment choice: none on a
// document that takes no money or a total of 0 or less, none for udhaar; a
// split gives cash, UPI and card in that order, each only when above 0.
// `chequeId` is the cheque record made just before the save.
std::vector<posting::PaymentInput> paymentsOf(const SaleState& state, Paise total,
                                              std::optional<std::int64_t> chequeId = std::nullopt);

// What goes to the party's udhaar: the total less what was paid; 0 on
// documents that take no money. Negative when a split pays more than the bill.
Paise unpaidPart(const SaleState& state, Paise total);

// Why the bill cannot be saved, checked in this order: "empty",
// "zero-qty", "cheque-number", "walkin-udhaar", "split-mismatch"; nothing
// when it can. A party may pay less than the bill (the rest is udhaar), never
// more by a split; a walk-in pays exactly the bill.
std::optional<std::string_view> validatePayment(const SaleState& state, Paise total);

// "Give back {amount}": nothing unless more than the bill was handed over.
std::optional<Paise> changeToGive(std::optional<Paise> tendered, Paise total);

}  // namespace app::sale
