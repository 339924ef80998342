/*
 * Loads the company header and the chart of accounts into memory and answers group and ledger
 * questions from it. loadChart reads the groups that are not deleted, in sort and id order, and
 * reads every ledger, deleted ones too, joined with its party. The BooksChart constructor indexes
 * both lists by id and by code. It also builds child lists keyed by parent id, with key 0 for the
 * top. Lookups return pointers into the chart's own vectors, so they hold only while that chart
 * lives. The walks over parent chains stop after kMaxDepth steps or on repeats.
 */
#include "app/accounts/books_chart.h"

#include <deque>
#include <stdexcept>

namespace app::accounts {

namespace {

// Caps the parent steps in primaryOf. A parent loop then ends instead of spinning.
constexpr int kMaxDepth = 20;

}  // namespace

CompanyHeader loadCompany(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT name, name_local, legal_name, gstin, state_code, gst_scheme, books_begin,
               address, city, pincode, phone
        FROM company
        WHERE id = 1)");
    // Only the row with id 1 is read. Without it, std::runtime_error is thrown.
    if (rows.empty()) throw std::runtime_error("no company");
    const auto& r = rows[0];
    return {r["name"].toText(),       r["name_local"].textOr(""), r["legal_name"].textOr(""),
            r["gstin"].textOr(""),    r["state_code"].toText(),   r["gst_scheme"].toText(),
            r["books_begin"].toText(), r["address"].textOr(""),   r["city"].textOr(""),
            r["pincode"].textOr(""),  r["phone"].textOr("")};
}

BooksChart::BooksChart(std::vector<GroupRecord> groups, std::vector<LedgerRecord> ledgers)
    : m_groups(std::move(groups)), m_ledgers(std::move(ledgers)) {
    // For a repeated id, operator[] lets the later index win. For a repeated code, emplace keeps
    // the first. Groups with an empty code are never found by code.
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        m_groupAt[m_groups[i].id] = i;
        if (!m_groups[i].code.empty()) m_groupCode.emplace(m_groups[i].code, i);
    }
    // This runs as a second pass so that a parent placed later in the vector is already indexed. A
    // missing or unloaded parent files the group under key 0. Each child list keeps the vector's
    // sort and id order.
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        const auto parent = m_groups[i].parentId;
        m_childrenOf[parent && m_groupAt.contains(*parent) ? *parent : 0].push_back(i);
    }
    for (std::size_t i = 0; i < m_ledgers.size(); ++i) {
        m_ledgerAt[m_ledgers[i].id] = i;
        if (!m_ledgers[i].code.empty()) m_ledgerCode.emplace(m_ledgers[i].code, i);
    }
}

// Returns nullptr for an id the chart did not load.
const GroupRecord* BooksChart::group(std::int64_t id) const {
    const auto it = m_groupAt.find(id);
    return it == m_groupAt.end() ? nullptr : &m_groups[it->second];
}

const LedgerRecord* BooksChart::ledger(std::int64_t id) const {
    const auto it = m_ledgerAt.find(id);
    return it == m_ledgerAt.end() ? nullptr : &m_ledgers[it->second];
}

const GroupRecord* BooksChart::groupByCode(std::string_view code) const {
    const auto it = m_groupCode.find(code);
    return it == m_groupCode.end() ? nullptr : &m_groups[it->second];
}

const LedgerRecord* BooksChart::ledgerByCode(std::string_view code) const {
    const auto it = m_ledgerCode.find(code);
    return it == m_ledgerCode.end() ? nullptr : &m_ledgers[it->second];
}

// Stops at a group that is unknown, has no parent, or whose parent was not loaded. An unknown id
// returns itself. In the loop 900↔901, starting at 900, twenty steps alternate and end back at
// 900.
std::int64_t BooksChart::primaryOf(std::int64_t groupId) const {
    std::int64_t at = groupId;
    for (int step = 0; step < kMaxDepth; ++step) {
        const auto* g = group(at);
        if (!g || !g->parentId || !group(*g->parentId)) break;
        at = *g->parentId;
    }
    return at;
}

// Breadth-first search, where the seen set both collects the result and blocks repeats. For
// 900↔901 it adds 901, finds 900 already seen, and returns {900, 901}. Key 0 is never expanded, so
// subtree(0) is just {0}.
std::set<std::int64_t> BooksChart::subtree(std::int64_t groupId) const {
    std::set<std::int64_t> seen{groupId};
    std::deque<std::int64_t> open{groupId};
    while (!open.empty()) {
        const auto at = open.front();
        open.pop_front();
        const auto it = m_childrenOf.find(at);
        if (at == 0 || it == m_childrenOf.end()) continue;
        for (const auto i : it->second)
            if (seen.insert(m_groups[i].id).second) open.push_back(m_groups[i].id);
    }
    return seen;
}

// No parent means key 0, the top-level groups. An unknown parent gives an empty list.
std::vector<const GroupRecord*> BooksChart::children(std::optional<std::int64_t> parent) const {
    std::vector<const GroupRecord*> out;
    const auto it = m_childrenOf.find(parent.value_or(0));
    if (it == m_childrenOf.end()) return out;
    for (const auto i : it->second) out.push_back(&m_groups[i]);
    return out;
}

// A linear scan over every ledger. Ledgers in subgroups are not counted.
std::vector<const LedgerRecord*> BooksChart::ledgersIn(std::int64_t groupId) const {
    std::vector<const LedgerRecord*> out;
    for (const auto& l : m_ledgers)
        if (l.groupId == groupId && !l.deleted()) out.push_back(&l);
    return out;
}

// The nature is taken from the top-level group, so it is inherited through every level below.
std::string BooksChart::natureOf(const LedgerRecord& ledger) const {
    const auto* g = group(primaryOf(ledger.groupId));
    return g ? g->nature : std::string();
}

// An empty nature, from an unknown group, counts as not profit and loss.
bool BooksChart::isProfitAndLoss(const LedgerRecord& ledger) const {
    const auto nature = natureOf(ledger);
    return nature == "income" || nature == "expense";
}

// Ledgers are sorted by lower(name) and then id, which is the order ledgers() exposes.
BooksChart loadChart(db::Conn& book) {
    std::vector<GroupRecord> groups;
    for (const auto& r : book.select(R"(
            SELECT id, code, name, name_hi, parent_id, nature, affects_gross_profit, is_system, sort
            FROM ledger_groups
            WHERE deleted_at IS NULL
            ORDER BY sort, id)")) {
        // NULL flags read as false, and any nonzero value as true.
        groups.push_back({r["id"].toInt(), r["code"].textOr(""), r["name"].toText(),
                          r["name_hi"].textOr(""), r["parent_id"].optInt(), r["nature"].toText(),
                          r["affects_gross_profit"].intOr(0) != 0, r["is_system"].intOr(0) != 0,
                          r["sort"].intOr(0)});
    }
    std::vector<LedgerRecord> ledgers;
    for (const auto& r : book.select(R"(
            SELECT l.id, l.code, l.name, l.name_local, l.group_id, l.opening_balance, l.is_system,
                   l.gst_kind, l.gst_direction, l.bank_name, l.bank_account_no, l.ifsc, l.narration,
                   l.deleted_at, p.id AS party_id, p.kind AS party_kind, p.gstin AS party_gstin,
                   p.state_code AS party_state
            FROM ledgers l
            LEFT JOIN parties p ON p.ledger_id = l.id
            ORDER BY lower(l.name), l.id)")) {
        LedgerRecord l;
        l.id = r["id"].toInt();
        l.code = r["code"].textOr("");
        l.name = r["name"].toText();
        l.nameLocal = r["name_local"].textOr("");
        l.groupId = r["group_id"].toInt();
        l.openingBalance = Paise{r["opening_balance"].intOr(0)};
        l.isSystem = r["is_system"].intOr(0) != 0;
        l.gstKind = r["gst_kind"].textOr("");
        l.gstDirection = r["gst_direction"].textOr("");
        l.bankName = r["bank_name"].textOr("");
        l.bankAccountNo = r["bank_account_no"].textOr("");
        l.ifsc = r["ifsc"].textOr("");
        l.narration = r["narration"].textOr("");
        l.deletedAt = r["deleted_at"].textOr("");
        // The LEFT JOIN leaves partyId empty for a ledger that no party uses.
        l.partyId = r["party_id"].optInt();
        l.partyKind = r["party_kind"].textOr("");
        l.partyGstin = r["party_gstin"].textOr("");
        l.partyState = r["party_state"].textOr("");
        ledgers.push_back(std::move(l));
    }
    // The vectors are moved in, and the constructor builds the indexes over them.
    return BooksChart(std::move(groups), std::move(ledgers));
}

}  // namespace app::accounts
