/*
 * Manages branches and departments, along with which branch a godown or department belongs to.
 * Every change first checks the "settings.manage" right and then, where a row already exists,
 * reads its name through storedPlaceName, which rejects a row that is gone or in the wrong removed
 * state. Only then does it write and log an activity entry whose summary uses that name. Removal
 * is soft, through deleted_at, so bringing a row back only clears that column. The main branch is
 * the live one marked is_default, or the live one with the lowest id when none is marked.
 */
#include "app/company/branches.h"

#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/safety/activity_log.h"
#include "app/users/users.h"

namespace app::company {

namespace {

// The one right every change here requires.
constexpr std::string_view kRight = "settings.manage";

// Wraps logActivity with the last field left empty, so each change writes one activity row in the
// same transaction.
void log(db::Tx& tx, std::int64_t userId, const char* action, const char* entity, std::int64_t id,
         const std::string& summary, const Clock& clock) {
    safety::logActivity(tx, {userId, action, entity, id, summary, std::nullopt}, clock);
}

std::string branchName(db::Conn& book, std::int64_t id, Wanted wanted) {
    return storedPlaceName(book, Place::Branch, id, wanted);
}

std::string departmentName(db::Conn& book, std::int64_t id, Wanted wanted) {
    return storedPlaceName(book, Place::Department, id, wanted);
}

// A missing branch id means no branch and passes; otherwise the lookup throws if the branch is not
// live, and the name it returns is not used.
void requireLiveBranch(db::Conn& book, std::optional<std::int64_t> branchId) {
    if (branchId) branchName(book, *branchId, Wanted::Live);
}

// Gives the text for the log summary; no branch reads as "all branches".
std::string branchLabel(db::Conn& book, std::optional<std::int64_t> branchId) {
    return branchId ? branchName(book, *branchId, Wanted::Live) : std::string("all branches");
}

}  // namespace

// Trims the typed name, so one made only of spaces becomes empty and is refused.
std::string placeName(std::string_view typed) {
    std::string name = utf8::trimmed(typed);
    if (name.empty()) throw AppError("nameRequired");
    return name;
}

// Any place that is neither a branch nor a godown reads from departments.
std::string storedPlaceName(db::Conn& book, Place place, std::int64_t id, Wanted wanted) {
    // The table comes from the enum, never from outside input.
    const char* table = place == Place::Branch ? "branches" : place == Place::Godown ? "godowns" : "departments";
    const auto rows = book.select(std::string("SELECT name, deleted_at IS NOT NULL AS removed FROM ") + table +
                                      " WHERE id = ?",
                                  {id});
    // The removed flag must match what the caller wants: asking for a live row that has deleted_at
    // set gives true != false and throws, and so does asking for a removed row that is still live
    // or an id with no row at all.
    if (rows.empty() || (rows[0]["removed"].toInt() == 1) != (wanted == Wanted::Removed))
        throw AppError("changedMeanwhile");
    return rows[0]["name"].toText();
}

// The inner query picks the main branch, so when no branch is marked the oldest live one counts as
// main.
std::vector<Branch> listBranches(db::Conn& book) {
    // Marked or not, the head of "marked first, then by id" is the main one.
    const auto rows = book.select(R"(
        SELECT id, name,
               id = (SELECT id
                     FROM branches
                     WHERE deleted_at IS NULL
                     ORDER BY is_default DESC, id
                     LIMIT 1) AS is_main
        FROM branches
        WHERE deleted_at IS NULL
        ORDER BY is_main DESC, name COLLATE NOCASE, id)");
    std::vector<Branch> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back({r["id"].toInt(), r["name"].toText(), r["is_main"].toInt() == 1});
    return out;
}

std::vector<Department> listDepartments(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT id, name, branch_id
        FROM departments
        WHERE deleted_at IS NULL
        ORDER BY name COLLATE NOCASE, id)");
    std::vector<Department> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        out.push_back({r["id"].toInt(), r["name"].toText(), r["branch_id"].optInt()});
    return out;
}

std::int64_t addBranch(db::Tx& tx, const std::string& name, std::int64_t userId,
                       const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string clean = placeName(name);
    // NOT EXISTS is read before the new row goes in, so only the first live branch starts out
    // marked as main.
    const auto id = tx.execute(R"(
        INSERT INTO branches (name, is_default, created_at)
        VALUES (?, NOT EXISTS (SELECT 1 FROM branches WHERE deleted_at IS NULL), ?))",
                               {clean, nowIso(clock)})
                        .lastInsertId;
    log(tx, userId, "settings.add", "branch", id, "Added " + clean, clock);
    return id;
}

void renameBranch(db::Tx& tx, std::int64_t branchId, const std::string& name, std::int64_t userId,
                  const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string clean = placeName(name);
    // Reading the old name also checks that the branch is live, and it must come before the update
    // so the log can say what it was.
    const std::string before = branchName(tx, branchId, Wanted::Live);
    tx.execute(R"(
        UPDATE branches
        SET name = ?
        WHERE id = ?)",
               {clean, branchId});
    log(tx, userId, "settings.rename", "branch", branchId, "Renamed " + before + " to " + clean,
        clock);
}

void removeBranch(db::Tx& tx, std::int64_t branchId, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string name = branchName(tx, branchId, Wanted::Live);
    // Clearing is_default stops a removed branch from staying marked, so listBranches falls back
    // to the oldest live branch.
    tx.execute(R"(
        UPDATE branches
        SET deleted_at = ?, is_default = 0
        WHERE id = ?)",
               {nowIso(clock), branchId});
    log(tx, userId, "settings.remove", "branch", branchId, "Removed " + name, clock);
}

void bringBackBranch(db::Tx& tx, std::int64_t branchId, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string name = branchName(tx, branchId, Wanted::Removed);
    // is_default stays 0, so a branch that comes back does not become main again on its own.
    tx.execute(R"(
        UPDATE branches
        SET deleted_at = NULL
        WHERE id = ?)",
               {branchId});
    log(tx, userId, "settings.restore", "branch", branchId, "Brought back " + name, clock);
}

void makeMainBranch(db::Tx& tx, std::int64_t branchId, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string name = branchName(tx, branchId, Wanted::Live);
    // One statement, so there is never a moment with two main branches.
    tx.execute(R"(
        UPDATE branches
        SET is_default = (id = ?))",
               {branchId});
    log(tx, userId, "settings.save", "branch", branchId, "Made " + name + " the main branch",
        clock);
}

std::int64_t addDepartment(db::Tx& tx, const std::string& name, std::int64_t userId,
                           const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string clean = placeName(name);
    // New departments start with no branch; setDepartmentBranch sets one later.
    const auto id = tx.execute(R"(
        INSERT INTO departments (name, created_at)
        VALUES (?, ?))",
                               {clean, nowIso(clock)})
                        .lastInsertId;
    log(tx, userId, "settings.add", "department", id, "Added " + clean, clock);
    return id;
}

void renameDepartment(db::Tx& tx, std::int64_t departmentId, const std::string& name,
                      std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string clean = placeName(name);
    const std::string before = departmentName(tx, departmentId, Wanted::Live);
    tx.execute(R"(
        UPDATE departments
        SET name = ?
        WHERE id = ?)",
               {clean, departmentId});
    log(tx, userId, "settings.rename", "department", departmentId,
        "Renamed " + before + " to " + clean, clock);
}

void removeDepartment(db::Tx& tx, std::int64_t departmentId, std::int64_t userId,
                      const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string name = departmentName(tx, departmentId, Wanted::Live);
    tx.execute(R"(
        UPDATE departments
        SET deleted_at = ?
        WHERE id = ?)",
               {nowIso(clock), departmentId});
    log(tx, userId, "settings.remove", "department", departmentId, "Removed " + name, clock);
}

void bringBackDepartment(db::Tx& tx, std::int64_t departmentId, std::int64_t userId,
                         const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    const std::string name = departmentName(tx, departmentId, Wanted::Removed);
    tx.execute(R"(
        UPDATE departments
        SET deleted_at = NULL
        WHERE id = ?)",
               {departmentId});
    log(tx, userId, "settings.restore", "department", departmentId, "Brought back " + name, clock);
}

void setDepartmentBranch(db::Tx& tx, std::int64_t departmentId,
                         std::optional<std::int64_t> branchId, std::int64_t userId,
                         const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    // The department is checked before the branch, so a department that has gone fails first.
    const std::string name = departmentName(tx, departmentId, Wanted::Live);
    requireLiveBranch(tx, branchId);
    tx.execute(R"(
        UPDATE departments
        SET branch_id = ?
        WHERE id = ?)",
               {branchId, departmentId});
    log(tx, userId, "settings.save", "department", departmentId,
        name + " belongs to " + branchLabel(tx, branchId), clock);
}

void setGodownBranch(db::Tx& tx, std::int64_t godownId, std::optional<std::int64_t> branchId,
                     std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kRight);
    // The godown is checked here with its own query instead of storedPlaceName, but it throws the
    // same changedMeanwhile error when the godown is missing or removed.
    const auto rows = tx.select(R"(
        SELECT name
        FROM godowns
        WHERE id = ?
          AND deleted_at IS NULL)",
                                {godownId});
    if (rows.empty()) throw AppError("changedMeanwhile");
    requireLiveBranch(tx, branchId);
    tx.execute(R"(
        UPDATE godowns
        SET branch_id = ?
        WHERE id = ?)",
               {branchId, godownId});
    log(tx, userId, "settings.save", "godown", godownId,
        rows[0]["name"].toText() + " belongs to " + branchLabel(tx, branchId), clock);
}

}  // namespace app::company
