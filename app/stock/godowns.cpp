#include "app/stock/godowns.h"

namespace app::stock {

std::vector<Godown> listGodowns(db::Conn& book) {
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

}  // namespace app::stock
