#pragma once

#include <cstdint>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::books {

// The practice shop's stock: ten categories and some eighty items a kirana
// sells, a second godown, and one recent delivery from a wholesaler that
// fills the batches of the dairy goods and part of the godown. Every item
// goes through the item form's own save, so the opening stock value lands in
// the opening balances exactly as a shopkeeper's typing would put it there.
// Runs in the caller's transaction, after the company is made; the same
// clock gives the same shop.
void seedPracticeItems(db::Tx& tx, std::int64_t ownerId, const Clock& clock);

}  // namespace app::books
