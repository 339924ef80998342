#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::safety {

enum class TrashEntity { Voucher, Item, Party, Ledger };
std::string_view trashEntityCode(TrashEntity e);
std::optional<TrashEntity> trashEntityFromCode(std::string_view code);

// Marks the record deleted and lists it in the trash for 30 days, inside the
// caller's transaction. Gives the trash entry's id.
std::int64_t moveToTrash(db::Tx& tx, TrashEntity entity, std::int64_t id, const std::string& label,
                         std::optional<std::int64_t> userId, const Clock& clock);

// Removes trash entries past their 30 days (the records stay, marked deleted).
// Run when a book is opened; a failure is ignored.
void purgeTrash(db::Session& book, const Clock& clock);

// What the trash shows, newest first: `id`, `entity`, `entity_id`, `label`,
// `deleted_at`, `purge_after`, `by_name` (who deleted it, or null).
db::Rows listTrash(db::Conn& book, const Clock& clock);

}  // namespace app::safety
