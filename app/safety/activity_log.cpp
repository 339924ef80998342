/*
 * Writes and reads the activity_log table through parameterised SQL on the given connection.
 * logActivity stamps each entry with the clock's current time and stores empty texts and absent
 * details as NULL. listActivity filters by start time, action group and user, and returns lines
 * newest first.
 */
#include "app/safety/activity_log.h"

#include "app/core/json.h"

namespace app::safety {

// An empty entity or summary is stored as NULL rather than an empty string, and details are stored
// as encoded JSON text.
void logActivity(db::Conn& book, const ActivityEntry& e, const Clock& clock) {
    book.execute(R"(
        INSERT INTO activity_log (at, user_id, action, entity, entity_id, summary, details)
        VALUES (?, ?, ?, ?, ?, ?, ?))",
                 {nowIso(clock), e.userId, e.action,
                  e.entity.empty() ? db::Value() : db::Value(e.entity), e.entityId,
                  e.summary.empty() ? db::Value() : db::Value(e.summary),
                  e.details ? db::Value(encodeRowJson(*e.details)) : db::Value()});
}

// The money and safety groups exist only as action-name prefixes in the query, so an action with
// any other prefix appears only under all. A null userId matches every user, ties on time are
// ordered by id, and from is compared directly with stored times.
db::Rows listActivity(db::Conn& book, const ActivityFilter& filter) {
    const char* kind = filter.kind == ActivityKind::Money ? "money" : filter.kind == ActivityKind::Safety ? "safety" : "all";
    return book.select(R"(
        SELECT a.id, a.at, a.action, a.summary, u.name AS user_name
        FROM activity_log a
        LEFT JOIN users u ON u.id = a.user_id
        WHERE a.at >= ?1
          AND (?2 = 'all'
               OR (?2 = 'money' AND (a.action LIKE 'voucher.%' OR a.action LIKE 'cheque.%' OR a.action LIKE 'bank.%'))
               OR (?2 = 'safety' AND (a.action LIKE 'backup.%' OR a.action LIKE 'trash.%'
                                      OR a.action LIKE 'data.%' OR a.action LIKE 'session.%'
                                      OR a.action LIKE 'company.%')))
          AND (?3 IS NULL OR a.user_id = ?3)
        ORDER BY a.at DESC, a.id DESC
        LIMIT ?4)",
                       {filter.from, std::string(kind), filter.userId ? db::Value(*filter.userId) : db::Value(),
                        filter.limit});
}

}  // namespace app::safety
