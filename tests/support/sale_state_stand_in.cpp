// Stand-in for the sale state's JSON round trip until the bill rules land;
// linked only into app_sale_save_test and removed when they do.
#include <nlohmann/json.hpp>

#include "app/sale/sale_state.h"

namespace app::sale {

using nlohmann::json;

// Empty means no lines, no party, and a walk-in name that is empty or only spaces;
// find_first_not_of(' ') gives npos for both "" and "   ", while a tab counts as text.
bool isEmpty(const SaleState& s) {
    return s.lines.empty() && !s.partyId && s.walkInName.find_first_not_of(' ') == std::string::npos;
}

// Enums are written as their integers, absent ids as JSON null, and quantities and rates as their
// raw integer counts; the cheque is a three-element array of number, bank and date, which
// stateFromJson reads back by position.
json stateToJson(const SaleState& s) {
    json lines = json::array();
    for (const auto& l : s.lines)
        lines.push_back({{"key", l.key}, {"itemId", l.itemId ? json(*l.itemId) : json()},
                         {"name", l.name}, {"qty", l.qty.count()}, {"rate", l.rate.count()},
                         {"serials", l.serials}});
    return {{"type", static_cast<int>(s.type)}, {"date", s.date},
            {"partyId", s.partyId ? json(*s.partyId) : json()}, {"partyName", s.partyName},
            {"walkInName", s.walkInName}, {"lines", lines}, {"pay", static_cast<int>(s.pay)},
            {"cheque", {s.cheque.number, s.cheque.bank, s.cheque.date}},
            {"commission", s.extras.commissionName},
            {"editingId", s.editingId ? json(*s.editingId) : json()},
            {"sourceId", s.sourceId ? json(*s.sourceId) : json()}};
}

// Any missing key or wrong type throws out of at() or get(), and the whole state falls back to a
// default one rather than a half-read one; a non-object input gives the default too.
SaleState stateFromJson(const json& j) {
    SaleState s;
    try {
        if (!j.is_object()) return s;
        s.type = static_cast<DocType>(j.at("type").get<int>());
        s.date = j.at("date").get<std::string>();
        // Null stands for an absent id, here and in the other optional fields.
        if (!j.at("partyId").is_null()) s.partyId = j.at("partyId").get<std::int64_t>();
        s.partyName = j.at("partyName").get<std::string>();
        s.walkInName = j.at("walkInName").get<std::string>();
        for (const auto& l : j.at("lines")) {
            SaleLine line;
            line.key = l.at("key").get<std::string>();
            if (!l.at("itemId").is_null()) line.itemId = l.at("itemId").get<std::int64_t>();
            line.name = l.at("name").get<std::string>();
            // The integer counts are wrapped back in their unit types as written.
            line.qty = MilliQty{l.at("qty").get<std::int64_t>()};
            line.rate = Paise{l.at("rate").get<std::int64_t>()};
            line.serials = l.at("serials").get<std::vector<std::string>>();
            s.lines.push_back(line);
        }
        s.pay = static_cast<Pay>(j.at("pay").get<int>());
        s.cheque = {j.at("cheque")[0], j.at("cheque")[1], j.at("cheque")[2]};
        s.extras.commissionName = j.at("commission").get<std::string>();
        if (!j.at("editingId").is_null()) s.editingId = j.at("editingId").get<std::int64_t>();
        if (!j.at("sourceId").is_null()) s.sourceId = j.at("sourceId").get<std::int64_t>();
    } catch (const std::exception&) {
        return SaleState{};
    }
    return s;
}

// Same shape rules as stateToJson: mode as an integer, absent repeatOf and editVersion as null.
json modeToJson(const ModeInfo& m) {
    return {{"mode", static_cast<int>(m.mode)}, {"originNumber", m.originNumber},
            {"repeatOf", m.repeatOf ? json(*m.repeatOf) : json()},
            {"editVersion", m.editVersion ? json(*m.editVersion) : json()}};
}

// All or nothing, as in stateFromJson: a failure anywhere returns a default ModeInfo.
ModeInfo modeFromJson(const json& j) {
    ModeInfo m;
    try {
        if (!j.is_object()) return m;
        m.mode = static_cast<Mode>(j.at("mode").get<int>());
        m.originNumber = j.at("originNumber").get<std::string>();
        if (!j.at("repeatOf").is_null()) m.repeatOf = j.at("repeatOf").get<std::int64_t>();
        if (!j.at("editVersion").is_null()) m.editVersion = j.at("editVersion").get<std::int64_t>();
    } catch (const std::exception&) {
        return ModeInfo{};
    }
    return m;
}

}  // namespace app::sale
