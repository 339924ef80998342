#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/sale/billing_items.h"
#include "app/sale/sale_state.h"
#include "app/stock/stock_levels.h"
#include "app/units/money.h"

namespace app::sale {

// A line's identity inside the screen: "l", the time in base 36 and a running
// count in base 36, so two lines made in the same millisecond still differ.
std::string newLineKey(std::int64_t nowMs);

enum class StockProblem { None, Zero, Short };

// What adding `qty` of an item would leave, with the figures the question
// to the cashier names ("Only {qty} {unit} of {item} left" takes `left`).
struct StockCheck {
    StockProblem problem = StockProblem::None;
    MilliQty available{0};  // the batch's stock when one was picked, else the item's
    MilliQty onBill{0};     // already on this bill, of that batch when one was picked
    MilliQty left{0};       // available − onBill
};

// Only bills and challans take goods off the shelf, and services have no
// stock: anything else has no problem. A batch counts only its own stock and
// the lines of that batch.
StockCheck checkStock(const SaleState& state, const BillingItem& item, MilliQty qty,
                      const stock::SaleBatch* batch = nullptr);

// A new line of `qty` of the item at the party's list rate for it when the
// list has one, else the item's sale rate; both `rate` and `baseRate` take it.
SaleLine lineFromItem(const BillingItem& item, MilliQty qty,
                      const std::map<std::int64_t, Paise>& listRates, std::string key,
                      const stock::SaleBatch* batch = nullptr,
                      std::vector<std::string> serials = {});

struct AddedAt {
    std::size_t position = 0;
    bool merged = false;
};

// Adds the quantity to a line of the same item, batch (none matching none)
// and rate when neither has serials and the old one is not a returned line;
// appends it otherwise. Gives where the line went, to scroll to and mark.
AddedAt addLine(std::vector<SaleLine>& lines, SaleLine line);

// When the customer or their rate list changes: each line with an item whose
// rate was not changed by hand takes the new list's rate, else the item's
// sale rate, else keeps its own. Changes and returns keep the rates they have.
void reRate(std::vector<SaleLine>& lines, const std::map<std::int64_t, Paise>& listRates,
            const std::vector<BillingItem>& items, Mode mode);

// The udhaar limit box: only on a sale, for a party whose limit is above 0,
// and only when `after` is above 0.
struct CreditLimit {
    Paise limit{0};
    Paise after{0};        // the balance and what this bill leaves unpaid
    Paise over{0};         // after − limit, when crossed
    bool crossed = false;  // strictly above the limit; reaching it is allowed
};
std::optional<CreditLimit> creditLimit(DocType type, std::optional<Paise> limit, Paise balance,
                                       Paise unpaid);

}  // namespace app::sale
