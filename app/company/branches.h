#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::company {

// The name of a branch, godown or department as typed: trimmed of spaces and
// line breaks, refused when nothing is left (`nameRequired`).
std::string placeName(std::string_view typed);

// The stored name of a branch, godown or department, which must be there and
// live (or removed, for the undo of a removal); anything else was changed by
// someone else since the list was read (`changedMeanwhile`).
enum class Place { Branch, Godown, Department };
enum class Wanted { Live, Removed };
std::string storedPlaceName(db::Conn& book, Place place, std::int64_t id, Wanted wanted);

// Another shop of the business. The main one is the live branch marked
// default, else the first live one by id: removing the main branch leaves
// none marked, and the list must still have a head.
struct Branch {
    std::int64_t id = 0;
    std::string name;
    bool isMain = false;
    bool operator==(const Branch&) const = default;
};

// A team inside the shop; no branch means every branch.
struct Department {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::int64_t> branchId;
    bool operator==(const Department&) const = default;
};

// Live branches, the main one first, then by name.
std::vector<Branch> listBranches(db::Conn& book);
// Live departments by name.
std::vector<Department> listDepartments(db::Conn& book);

// Every edit below needs `settings.manage` and writes an activity line. A
// row that is not there (or, for a rename, remove or main, no longer live)
// is refused with `changedMeanwhile`.

// The first branch of an empty list becomes the main one. Gives its id.
std::int64_t addBranch(db::Tx& tx, const std::string& name, std::int64_t userId,
                       const Clock& clock);
void renameBranch(db::Tx& tx, std::int64_t branchId, const std::string& name, std::int64_t userId,
                  const Clock& clock);
// Godowns, departments and staff keep pointing at it, so bringing it back
// restores them as they were. Removing the main one leaves none marked.
void removeBranch(db::Tx& tx, std::int64_t branchId, std::int64_t userId, const Clock& clock);
// The undo of removeBranch; marking it main again is the caller's, who knew.
void bringBackBranch(db::Tx& tx, std::int64_t branchId, std::int64_t userId, const Clock& clock);
void makeMainBranch(db::Tx& tx, std::int64_t branchId, std::int64_t userId, const Clock& clock);

std::int64_t addDepartment(db::Tx& tx, const std::string& name, std::int64_t userId,
                           const Clock& clock);
void renameDepartment(db::Tx& tx, std::int64_t departmentId, const std::string& name,
                      std::int64_t userId, const Clock& clock);
void removeDepartment(db::Tx& tx, std::int64_t departmentId, std::int64_t userId,
                      const Clock& clock);
void bringBackDepartment(db::Tx& tx, std::int64_t departmentId, std::int64_t userId,
                         const Clock& clock);

// Which branch a department or godown belongs to; none is every branch. A
// branch that is not live is refused with `changedMeanwhile`.
void setDepartmentBranch(db::Tx& tx, std::int64_t departmentId,
                         std::optional<std::int64_t> branchId, std::int64_t userId,
                         const Clock& clock);
void setGodownBranch(db::Tx& tx, std::int64_t godownId, std::optional<std::int64_t> branchId,
                     std::int64_t userId, const Clock& clock);

}  // namespace app::company
