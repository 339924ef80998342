#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/db/book.h"

namespace app::sale {

// A bill put on hold, parked in the footer: its draft and the screen it came from.
struct HeldBill {
    std::int64_t id = 0;
    std::string draftKey;
    std::string label;
    std::string partyName;
    std::int64_t total = 0;  // paise
    std::string route;       // JSON: `route` and `params`
    bool operator==(const HeldBill&) const = default;
};

// Held bills in the order they were held, newest last.
std::vector<HeldBill> readHeldBills(db::Conn& book);

}  // namespace app::sale
