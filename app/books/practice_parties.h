#pragma once

#include <cstdint>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::books {

// The practice shop's regular customers, some with udhaar carried over from
// the old khata book, its suppliers (one in another state, so purchase bills
// show inter-state tax), and the "Hotel rate" list its hotel customer buys
// at. Every party goes through the party form's own save. Runs in the
// caller's transaction, after the items are in.
void seedPracticeParties(db::Tx& tx, std::int64_t ownerId, const Clock& clock);

}  // namespace app::books
