#include "app/safety/activity_log.h"

#include "app/core/json.h"

namespace app::safety {

void logActivity(db::Conn& book, const ActivityEntry& e, const Clock& clock) {
    book.execute(R"(
        INSERT INTO activity_log (at, user_id, action, entity, entity_id, summary, details)
        VALUES (?, ?, ?, ?, ?, ?, ?))",
                 {nowIso(clock), e.userId, e.action,
                  e.entity.empty() ? db::Value() : db::Value(e.entity), e.entityId,
                  e.summary.empty() ? db::Value() : db::Value(e.summary),
                  e.details ? db::Value(encodeRowJson(*e.details)) : db::Value()});
}

}  // namespace app::safety
