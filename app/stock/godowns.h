#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::stock {

// A place that holds stock.
struct Godown {
    std::int64_t id = 0;
    std::string name, nameLocal;
    bool isDefault = false;
    std::optional<std::int64_t> branchId;
    bool operator==(const Godown&) const = default;
};

// Live godowns, the default first, then by id.
std::vector<Godown> listGodowns(db::Conn& book);

// Each edit of the list needs `settings.manage` and writes an activity line.
// A new godown is the default only when there was no live one, and belongs
// to the first branch when there are branches. Gives its id.
std::int64_t addGodown(db::Tx& tx, const std::string& name, std::int64_t userId, const Clock& clock);
// A new name clears the name in the local language.
void renameGodown(db::Tx& tx, std::int64_t godownId, const std::string& name, std::int64_t userId,
                  const Clock& clock);
// Refused (`godownHasStock`) while the godown holds stock: its stock would
// drop out of every per-godown view.
void removeGodown(db::Tx& tx, std::int64_t godownId, std::int64_t userId, const Clock& clock);
// The undo of removeGodown.
void bringBackGodown(db::Tx& tx, std::int64_t godownId, std::int64_t userId, const Clock& clock);
void makeDefaultGodown(db::Tx& tx, std::int64_t godownId, std::int64_t userId, const Clock& clock);

}  // namespace app::stock
