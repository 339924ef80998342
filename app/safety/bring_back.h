#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/safety/trash.h"

namespace app::safety {

// Brings a trashed record back, with a `trash.restore` log line, inside the
// caller's transaction. Needs `records.delete` (or an owner's PIN, compared
// under the book's PIN throttle); a voucher dated in a closed year stays in
// the trash; a party comes back together with its ledger. An entry whose
// record is gone is only removed. Gives what came back (for its undo notice),
// or nothing for an unknown id.
struct BroughtBack {
    std::string label;
    TrashEntity entity = TrashEntity::Voucher;
    std::int64_t id = 0;
};
std::optional<BroughtBack> bringBack(db::Tx& tx, std::int64_t trashId, std::int64_t actingUserId,
                                     std::optional<std::string_view> ownerPin, const Clock& clock);

// Takes a bringBack back (its undo notice): the record goes to the trash
// again under the same label, with what deleting it did besides (an item's
// opening value leaves the opening balances, a party's ledger goes with it).
// Same right as bringBack. Gives the new trash entry's id.
std::int64_t sendBackToTrash(db::Tx& tx, TrashEntity entity, std::int64_t id, const std::string& label,
                             std::int64_t actingUserId, std::optional<std::string_view> ownerPin,
                             const Clock& clock);

}  // namespace app::safety
