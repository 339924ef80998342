/*
 * Turns lists of Change records into JSON and back, and into display sentences through a text
 * lookup the caller supplies. changeToJson tags each record with a "kind" and writes only the
 * fields that kind uses. changesFromJson reverses this: missing or mistyped fields fall back to 0
 * or empty, and records it cannot read are dropped. describeChanges picks a text key from each
 * record's kind, and for party and stock records also from its sign or direction, then fills that
 * text's placeholders from the record.
 */
#include "app/posting/changes.h"

namespace app::posting {

namespace {

using nlohmann::json;

// An absent key, or a value that is not an integer (a float or a string, say), reads as 0, so a
// damaged record still yields a Change.
std::int64_t intField(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// As with intField, an absent key or a non-string value reads as an empty string rather than
// throwing.
std::string textField(const json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Party balances and stock quantities are shown as sizes. Their direction is carried by which text
// key is picked, not by a minus sign.
std::int64_t magnitude(std::int64_t v) {
    return v < 0 ? -v : v;
}

}  // namespace

json changeToJson(const Change& c) {
    switch (c.kind) {
        case ChangeKind::BillTotal:
            return {{"kind", "bill-total"}, {"from", c.from}, {"to", c.to}};
        case ChangeKind::PartyBalance:
            return {
                {"kind", "party-balance"}, {"partyName", c.name}, {"from", c.from}, {"to", c.to}};
        case ChangeKind::Cash:
            return {{"kind", "cash"}, {"ledgerName", c.name}, {"from", c.from}, {"to", c.to}};
        case ChangeKind::Stock:
            return {{"kind", "stock"},
                    {"itemName", c.name},
                    {"unit", c.unit},
                    {"from", c.from},
                    {"to", c.to}};
        case ChangeKind::Cancelled:
            return {{"kind", "cancelled"}, {"number", c.number}};
    }
    // Only a kind outside the five enumerators reaches here. The empty object has no "kind", so
    // changesFromJson would skip it.
    return json::object();
}

json changesToJson(const std::vector<Change>& changes) {
    json list = json::array();
    for (const auto& c : changes) list.push_back(changeToJson(c));
    return list;
}

std::vector<Change> changesFromJson(const json& list) {
    std::vector<Change> out;
    // Input that is not an array yields an empty list, not an error.
    if (!list.is_array()) return out;
    for (const auto& j : list) {
        if (!j.is_object()) continue;
        const std::string kind = textField(j, "kind");
        Change c;
        // from and to are read for every kind. A cancelled record has neither key, so both stay 0.
        c.from = intField(j, "from");
        c.to = intField(j, "to");
        if (kind == "bill-total") {
            c.kind = ChangeKind::BillTotal;
        } else if (kind == "party-balance") {
            c.kind = ChangeKind::PartyBalance;
            c.name = textField(j, "partyName");
        } else if (kind == "cash") {
            c.kind = ChangeKind::Cash;
            c.name = textField(j, "ledgerName");
        } else if (kind == "stock") {
            c.kind = ChangeKind::Stock;
            c.name = textField(j, "itemName");
            c.unit = textField(j, "unit");
        } else if (kind == "cancelled") {
            c.kind = ChangeKind::Cancelled;
            c.number = textField(j, "number");
        } else {
            // Without this skip, a record of unknown kind would be kept as a bill-total record,
            // because Change defaults its kind to BillTotal.
            continue;
        }
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> describeChanges(const std::vector<Change>& changes, const TextOf& textOf) {
    std::vector<std::string> out;
    for (const auto& c : changes) {
        switch (c.kind) {
            case ChangeKind::PartyBalance: {
                const TextArgs args{
                    {"name", c.name}, {"from", magnitude(c.from)}, {"to", magnitude(c.to)}};
                // The sign of the new balance picks the sentence, and both amounts go in unsigned.
                // With to = 0 the party is settled. With to = 5000, a positive debit balance, the
                // udhaar text is used. With to = -5000 the owed text is used, still shown as 5000.
                if (c.to == 0)
                    out.push_back(textOf("changePartySettled", args));
                else if (c.to > 0)
                    out.push_back(textOf("changePartyUdhaar", args));
                else
                    out.push_back(textOf("changePartyOwed", args));
                break;
            }
            case ChangeKind::Cash:
                // Cash amounts are passed with their sign, unlike party amounts.
                out.push_back(
                    textOf("changeCash", {{"name", c.name}, {"from", c.from}, {"to", c.to}}));
                break;
            case ChangeKind::BillTotal:
                out.push_back(textOf("changeBillTotal", {{"from", c.from}, {"to", c.to}}));
                break;
            case ChangeKind::Stock:
                // Direction comes from comparing to with from, and qty is the size of the step.
                // For example, from 5000 to 3000 picks changeStockDown with qty 2000. Equal values
                // would pick Down with qty 0.
                out.push_back(textOf(
                    c.to > c.from ? "changeStockUp" : "changeStockDown",
                    {{"item", c.name}, {"qty", magnitude(c.to - c.from)}, {"unit", c.unit}}));
                break;
            case ChangeKind::Cancelled:
                out.push_back(textOf("changeCancelled", {{"number", c.number}}));
                break;
        }
    }
    return out;
}

}  // namespace app::posting
