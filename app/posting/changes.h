#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/errors.h"

// What an edit or a cancel did to the figures a shopkeeper watches: the bill
// total, a party's udhaar, the cash, an item's stock. Kept with the version
// row and the activity log, and shown after the change.
namespace app::posting {

enum class ChangeKind { BillTotal, PartyBalance, Cash, Stock, Cancelled };

struct Change {
    ChangeKind kind = ChangeKind::BillTotal;
    std::string name{};     // party, ledger or item name
    std::string unit{};     // unit code, for stock
    std::int64_t from = 0;  // Paise, or MilliQty for stock
    std::int64_t to = 0;
    std::string number{};  // the voucher number, for a cancellation

    bool operator==(const Change&) const = default;
};

// {"kind": "party-balance", "partyName": …, "from": …, "to": …} and the like.
nlohmann::json changeToJson(const Change& change);
nlohmann::json changesToJson(const std::vector<Change>& changes);
// Records of an unknown kind, or not objects, are skipped.
std::vector<Change> changesFromJson(const nlohmann::json& list);

// A text of the common namespace by key, its placeholders filled.
using TextOf = std::function<std::string(std::string_view key, const TextArgs& args)>;

// One sentence per record. Keys: changePartySettled {name, from:inr},
// changePartyUdhaar {name, from:inr, to:inr}, changePartyOwed {name, from:inr,
// to:inr}, changeCash {name, from:inr, to:inr}, changeBillTotal {from:inr,
// to:inr}, changeStockUp / changeStockDown {item, qty:qty, unit},
// changeCancelled {number}. Party amounts are handed over without sign.
std::vector<std::string> describeChanges(const std::vector<Change>& changes, const TextOf& textOf);

}  // namespace app::posting
