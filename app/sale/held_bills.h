#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/sale/drafts.h"

namespace app::sale {

// A bill put on hold, parked in the footer: its draft and the screen it came from.
struct HeldBill {
    std::int64_t id = 0;
    std::string draftKey{};
    std::string label{};
    std::string partyName{};
    std::int64_t total = 0;  // paise
    std::string route{};     // JSON: `route` and `params`
    bool operator==(const HeldBill&) const = default;
};

// Held bills in the order they were held, newest last.
std::vector<HeldBill> readHeldBills(db::Conn& book);

// Ctrl+1 to Ctrl+5 reach them, so no more wait at once.
inline constexpr int kMaxHeldBills = 5;

// Puts the bill on hold from `screen` (sale.bill or sale.counter): writes its
// draft and its held row together. A bill already held keeps its place and
// takes the new label, customer, total and screen. Refuses an empty bill
// (`holdEmpty`) and a sixth one (`heldBillsFull`). Gives the bill's place
// among the held bills, from 1.
int holdBill(db::Tx& tx, std::string_view key, const SalePayload& payload, std::string_view screen,
             const Clock& clock);

// From 1, in the order held; nothing when the key is not held.
std::optional<int> heldPosition(db::Conn& book, std::string_view key);
// The held row only; its draft stays.
void deleteHeldBill(db::Conn& book, std::string_view key);
// Where a held bill opens: its stored screen, or the bill screen on its draft
// when the stored route does not read.
StoredRoute heldBillRoute(const HeldBill& held);

}  // namespace app::sale
