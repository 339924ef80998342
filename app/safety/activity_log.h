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

enum class ActivityKind { All, Money, Safety };
struct ActivityFilter {
    std::string from;  // UTC timestamp: lines at or after it
    ActivityKind kind = ActivityKind::All;
    std::optional<std::int64_t> userId;
    std::int64_t limit = 400;
};
// The log, newest first: `id`, `at`, `action`, `summary`, `user_name` (null
// for the program's own actions).
db::Rows listActivity(db::Conn& book, const ActivityFilter& filter);

}  // namespace app::safety
