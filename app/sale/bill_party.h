#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/db/book.h"
#include "app/stock/rates.h"
#include "app/units/money.h"

namespace app::sale {

// What the bill needs of its customer: where they are (for IGST), their own
// rate list, their udhaar limit and what they owe now.
struct BillParty {
    std::int64_t id = 0;
    std::string name, stateCode;
    std::optional<std::int64_t> priceListId;
    stock::ItemRates listRates;  // empty without a list
    std::optional<Paise> creditLimit;
    // The ledger balance, above 0 when they owe the shop; without the
    // entries of `ownVoucher`, so a bill being changed is not counted twice.
    Paise balance{0};
    bool operator==(const BillParty&) const = default;
};

// Nothing when the party is gone.
std::optional<BillParty> loadBillParty(db::Conn& book, std::int64_t partyId,
                                       std::optional<std::int64_t> ownVoucher = std::nullopt);

}  // namespace app::sale
