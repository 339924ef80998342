#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/book.h"
#include "app/units/money.h"

// The company header and the chart of accounts, loaded whole once per
// computation so the books are worked out in memory with a few grouped
// queries instead of one query per ledger.
namespace app::accounts {

struct CompanyHeader {
    std::string name, nameLocal, legalName, gstin, stateCode, gstScheme, booksBegin;
    std::string address, city, pincode, phone;
};

// Fails with "no company" when the book has no company row.
CompanyHeader loadCompany(db::Conn& book);

struct GroupRecord {
    std::int64_t id = 0;
    std::string code;  // empty when the group has none
    std::string name, nameHi;
    std::optional<std::int64_t> parentId;
    std::string nature;  // asset, liability, income, expense
    bool affectsGrossProfit = false;
    bool isSystem = false;
    std::int64_t sort = 0;
};

struct LedgerRecord {
    std::int64_t id = 0;
    std::string code;
    std::string name, nameLocal;
    std::int64_t groupId = 0;
    Paise openingBalance{};
    bool isSystem = false;
    std::string gstKind, gstDirection;
    std::string bankName, bankAccountNo, ifsc, narration;
    std::string deletedAt;  // empty while the ledger is in use
    std::optional<std::int64_t> partyId;
    std::string partyKind, partyGstin, partyState;

    bool deleted() const { return !deletedAt.empty(); }
};

// Group chains come from the shop's own data and a damaged book may hold a
// parent loop; every walk here stops instead of running for ever.
class BooksChart {
public:
    BooksChart() = default;
    BooksChart(std::vector<GroupRecord> groups, std::vector<LedgerRecord> ledgers);

    const std::vector<GroupRecord>& groups() const { return m_groups; }
    // Deleted ledgers included, by name without regard to case.
    const std::vector<LedgerRecord>& ledgers() const { return m_ledgers; }

    const GroupRecord* group(std::int64_t id) const;
    const LedgerRecord* ledger(std::int64_t id) const;
    const GroupRecord* groupByCode(std::string_view code) const;
    const LedgerRecord* ledgerByCode(std::string_view code) const;

    // The top-level ancestor: follows parents while they are loaded, at most
    // 20 steps; a broken chain ends at the last group reached.
    std::int64_t primaryOf(std::int64_t groupId) const;
    // The group and all its descendants.
    std::set<std::int64_t> subtree(std::int64_t groupId) const;
    // The groups under `parent`, in chart order. Under none are the primary
    // groups: those without a parent, and those whose parent is not loaded
    // (a deleted parent), which primaryOf also treats as the top.
    std::vector<const GroupRecord*> children(std::optional<std::int64_t> parent) const;
    // Non-deleted ledgers directly in the group.
    std::vector<const LedgerRecord*> ledgersIn(std::int64_t groupId) const;

    // The nature of the ledger's primary group; empty for an unknown group.
    std::string natureOf(const LedgerRecord& ledger) const;
    bool isProfitAndLoss(const LedgerRecord& ledger) const;

private:
    std::vector<GroupRecord> m_groups;
    std::vector<LedgerRecord> m_ledgers;
    std::map<std::int64_t, std::size_t> m_groupAt, m_ledgerAt;
    std::map<std::string, std::size_t, std::less<>> m_groupCode, m_ledgerCode;
    std::map<std::int64_t, std::vector<std::size_t>> m_childrenOf;
};

BooksChart loadChart(db::Conn& book);

}  // namespace app::accounts
