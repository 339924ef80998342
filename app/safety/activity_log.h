#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::safety {

struct ActivityEntry {
    std::optional<std::int64_t> userId;  // none for the program's own actions
    std::string action;                  // "voucher.create", "backup.run", …
    std::string entity;                  // empty when none
    std::optional<std::int64_t> entityId;
    std::string summary;
    std::optional<nlohmann::json> details;
};

// Writes one line of the activity log, inside the caller's transaction when
// given one, so the line and the change it records stand or fall together.
void logActivity(db::Conn& book, const ActivityEntry& entry, const Clock& clock);

}  // namespace app::safety
