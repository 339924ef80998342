/*
 * Keeps the godowns table: lists live godowns with the default first, and adds, renames, removes
 * by stamping deleted_at, brings back, and makes one godown the default. Each change first checks
 * the user's settings.manage permission, then writes inside the caller's transaction. It records
 * its activity-log entry in that same transaction, so the log and the change stand or fall
 * together. Removal is refused while stock remains, and the first godown added becomes the
 * default.
 */
#include "app/stock/godowns.h"

#include "app/company/branches.h"
#include "app/core/errors.h"
#include "app/safety/activity_log.h"
#include "app/stock/stock_levels.h"
#include "app/users/users.h"

namespace app::stock {

namespace {

// The one permission that every change here requires.
constexpr std::string_view kRight = "settings.manage";

// Writes an activity entry against the godown, inside the transaction of the change it records.
void log(db::Tx& tx, std::int64_t userId, const char* action, std::int64_t godownId, const std::string& summary,
         const Clock& clock) {
    safety::logActivity(tx, {userId, action, "godown", godownId, summary, std::nullopt}, clock);
}

std::string godownName(db::Conn& book, std::int64_t godownId, company::Wanted wanted) {
    return company::storedPlaceName(book, company::Place::Godown, godownId, wanted);
}

}  // namespace

std::vector<Godown> listGodowns(db::Conn& book) {
    // Removed rows are left out, and the default comes first, then the rest by id.
    const auto rows = book.select(R"(
        SELECT id, name, name_local, is_default, branch_id
        FROM godowns
        WHERE deleted_at IS NULL
        ORDER BY is_default DESC, id)");
    std::vector<Godown> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back({r["id"].toInt(), r["name"].toText(), r["name_local"].textOr(""), r["is_default"].toInt() == 1,
                       r["branch_id"].optInt()});
    return out;
}

std::int64_t addGodown(db::Tx& tx, const std::string& name, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string clean = company::placeName(name);
    // The new row is the default only when no live godown exists, so the first one added becomes
    // the main godown; it joins the lowest-numbered live branch, or NULL when none is live, since
    // min over no rows is NULL.
    const auto id = tx.execute(R"(
        INSERT INTO godowns (name, is_default, branch_id)
        VALUES (?,
                NOT EXISTS (SELECT 1 FROM godowns WHERE deleted_at IS NULL),
                (SELECT min(id) FROM branches WHERE deleted_at IS NULL)))",
                               {clean})
                        .lastInsertId;
    log(tx, userId, "settings.add", id, "Added " + clean, clock);
    return id;
}

void renameGodown(db::Tx& tx, std::int64_t godownId, const std::string& name, std::int64_t userId,
                  const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string clean = company::placeName(name);
    // The old name is read before the update so the log line can show both names.
    const std::string before = godownName(tx, godownId, company::Wanted::Live);
    // The local name was of the old name; keeping it would show the old one in Hindi.
    tx.execute(R"(
        UPDATE godowns
        SET name = ?, name_local = NULL
        WHERE id = ?)",
               {clean, godownId});
    log(tx, userId, "settings.rename", godownId, "Renamed " + before + " to " + clean, clock);
}

void removeGodown(db::Tx& tx, std::int64_t godownId, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string name = godownName(tx, godownId, company::Wanted::Live);
    // A godown still holding stock stays; the error carries its name for the message.
    if (godownHoldsStock(tx, godownId)) throw AppError("godownHasStock", {{"name", name}});
    // Not the default any more: a removed godown marked default would come
    // back as a second default beside one marked meanwhile.
    tx.execute(R"(
        UPDATE godowns
        SET deleted_at = ?, is_default = 0
        WHERE id = ?)",
               {nowIso(clock), godownId});
    log(tx, userId, "settings.remove", godownId, "Removed " + name, clock);
}

void bringBackGodown(db::Tx& tx, std::int64_t godownId, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    // Asks for the name of a removed godown; is_default stays 0, so a returned godown is not the
    // default until made so.
    const std::string name = godownName(tx, godownId, company::Wanted::Removed);
    tx.execute(R"(
        UPDATE godowns
        SET deleted_at = NULL
        WHERE id = ?)",
               {godownId});
    log(tx, userId, "settings.restore", godownId, "Brought back " + name, clock);
}

void makeDefaultGodown(db::Tx& tx, std::int64_t godownId, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string name = godownName(tx, godownId, company::Wanted::Live);
    // One statement, so there is never a moment with two defaults.
    tx.execute(R"(
        UPDATE godowns
        SET is_default = (id = ?))",
               {godownId});
    log(tx, userId, "settings.save", godownId, "Made " + name + " the main godown", clock);
}

}  // namespace app::stock
