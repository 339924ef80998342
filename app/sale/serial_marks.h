#pragma once

#include <cstdint>

#include "app/db/book.h"

namespace app::sale {

enum class SerialMark { Apply, Release };

// The serial numbers on a saved voucher's lines, marked in item_serials.
// Apply: a bill or challan sells them (`sold`, taken out by the line); a
// return takes them back (`returned`). Release undoes that: serials this
// voucher sold, or a return took back, are in stock again. Documents that move
// no goods mark nothing, and numbers the item does not have change nothing.
// Apply refuses (`serialAlreadySold`) a number another live document has
// sold: the same phone cannot leave the shop twice. The challan a bill is
// made from is not another seller, it hands its numbers on to the bill.
void markSerials(db::Tx& tx, std::int64_t voucherId, SerialMark mark);

}  // namespace app::sale
