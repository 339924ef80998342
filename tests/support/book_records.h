#pragma once

#include <cstdint>
#include <string>

#include "app/db/book.h"

namespace tarlo::test {

// The least an item needs to be billed and counted; the rest takes the
// column defaults.
struct NewItem {
    std::string name{};
    std::string unitCode = "pcs";
    std::int64_t gstRate = 0;       // basis points
    std::int64_t cessRate = 0;      // basis points
    std::int64_t openingStock = 0;  // milli-units
};

inline std::int64_t addItem(app::db::Conn& book, const NewItem& item) {
    return book
        .execute(R"(
            INSERT INTO items (name, unit_id, gst_rate, cess_rate, opening_stock, created_at, updated_at)
            VALUES (?, (SELECT id FROM units WHERE code = ?), ?, ?, ?, '2026-12-01T00:00:00.000Z', '2026-12-01T00:00:00.000Z'))",
                 {item.name, item.unitCode, item.gstRate, item.cessRate, item.openingStock})
        .lastInsertId;
}

enum class PartyKind { Customer, Supplier };

struct NewParty {
    std::string name{};
    std::string stateCode{};  // empty when not known
    std::string gstin{};
    PartyKind kind = PartyKind::Customer;
};

// A party with its own ledger under debtors or creditors, as the party form
// makes one.
inline std::int64_t addParty(app::db::Conn& book, const NewParty& party) {
    const bool customer = party.kind == PartyKind::Customer;
    const auto ledgerId =
        book.execute(R"(
                INSERT INTO ledgers (name, group_id, created_at)
                VALUES (?, (SELECT id FROM ledger_groups WHERE code = ?), '2026-12-01T00:00:00.000Z'))",
                     {party.name, customer ? "sundry_debtors" : "sundry_creditors"})
            .lastInsertId;
    const auto orNull = [](const std::string& s) {
        return s.empty() ? app::db::Value() : app::db::Value(s);
    };
    return book
        .execute(R"(
            INSERT INTO parties (ledger_id, kind, name, gstin, state_code, created_at, updated_at)
            VALUES (?, ?, ?, ?, ?, '2026-12-01T00:00:00.000Z', '2026-12-01T00:00:00.000Z'))",
                 {ledgerId, customer ? "customer" : "supplier", party.name, orNull(party.gstin),
                  orNull(party.stateCode)})
        .lastInsertId;
}

}  // namespace tarlo::test
