#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::company {

enum class GrossProfit { No, Yes };

struct DefaultGroup {
    std::string_view code;
    std::string_view name;
    std::string_view nameHi;
    std::string_view nature;  // asset, liability, income, expense
    std::string_view parent;  // empty for a primary group
    GrossProfit grossProfit;
};

struct DefaultLedger {
    std::string_view code;
    std::string_view name;
    std::string_view nameHi;
    std::string_view group;
    std::string_view gstKind;       // empty, cgst, sgst, igst, cess
    std::string_view gstDirection;  // empty, output, input
};

std::span<const DefaultGroup> defaultGroups();
std::span<const DefaultLedger> defaultLedgers();

// The local name of a default group ("g_<code>") or ledger ("l_<code>") in
// the shop's language; when it gives nothing the Hindi name is used.
using LocalName = std::function<std::string(std::string_view key)>;

// Inserts the default groups (parents first) and ledgers.
void createDefaultChart(db::Tx& tx, const Clock& clock, const LocalName& localName = {});

struct NewLedger {
    std::string name;
    std::string nameLocal;  // empty: none
    std::string_view groupCode;
};
// A ledger the shop adds under one of the chart's groups, with the name
// trimmed; refuses a blank name (`nameRequired`) and a live ledger of the
// same name in that group (`ledgerNameTaken`).
std::int64_t createLedger(db::Tx& tx, const NewLedger& ledger, const Clock& clock);

// The ids of the ledgers the posting rules need, by their posting names
// (cash, bank, outputCgst, roundOff, …). Fails with "system ledger missing: "
// and the posting name when one is absent.
std::map<std::string, std::int64_t> systemLedgers(db::Conn& book);
std::int64_t ledgerIdByCode(db::Conn& book, std::string_view code);
std::int64_t groupIdByCode(db::Conn& book, std::string_view code);

// The group and every group below it. A parent loop in the data stops the walk
// instead of running for ever.
std::vector<std::int64_t> groupSubtree(db::Conn& book, std::int64_t groupId);
// The nature of a group: that of its primary ancestor.
std::string groupNature(db::Conn& book, std::int64_t groupId);

}  // namespace app::company
