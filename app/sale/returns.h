#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/sale/sale_state.h"
#include "app/units/money.h"

namespace app::sale {

// What of each line of a bill may still come back: its quantity less the
// lines of the bill's active returns, each return line taken from the bill's
// lines of the same item in line order, none below 0. Keyed by the bill
// line's id.
std::map<std::int64_t, MilliQty> returnableQuantities(db::Conn& book, std::int64_t billId);

// A state and mode the bill screen opens on.
struct OpenedBill {
    SaleState state;
    ModeInfo mode;
    bool operator==(const OpenedBill&) const = default;
};

// Nothing when the voucher is not in the books (deleted since the link was
// made). Lines keep their stored rates, tax rates and discounts; each opener
// gives lines fresh keys.
//
// Changing a saved voucher: its own date, party, payment, extras and lines.
std::optional<OpenedBill> openEdit(db::Conn& book, std::int64_t voucherId, const Clock& clock);
// A return dated today of what is left to return of each line (lines with
// nothing left are dropped), with no bill discount; paid back into udhaar
// when the bill had a party, else in cash.
std::optional<OpenedBill> openReturn(db::Conn& book, std::int64_t billId, const Clock& clock);
// A new document of `type` dated today from a quotation, order, challan or
// proforma; on udhaar when it is a bill for a party, else cash.
std::optional<OpenedBill> openConvert(db::Conn& book, std::int64_t sourceId, DocType type,
                                      const Clock& clock);
// A new bill dated today with the lines of an old one, linked to nothing.
std::optional<OpenedBill> openRepeat(db::Conn& book, std::int64_t billId, const Clock& clock);

}  // namespace app::sale
