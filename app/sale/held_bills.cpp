#include "app/sale/held_bills.h"

namespace app::sale {

std::vector<HeldBill> readHeldBills(db::Conn& book) {
    std::vector<HeldBill> out;
    for (const auto& row : book.select(R"(
            SELECT id, draft_key, label, party_name, total, route
            FROM held_bills
            ORDER BY id)"))
        out.push_back({row["id"].toInt(), row["draft_key"].textOr(""), row["label"].textOr(""),
                       row["party_name"].textOr(""), row["total"].intOr(0), row["route"].textOr("")});
    return out;
}

}  // namespace app::sale
