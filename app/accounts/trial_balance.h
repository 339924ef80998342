#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/accounts/books_chart.h"
#include "app/db/book.h"
#include "app/units/money.h"

namespace app::accounts {

// One ledger's figures for a period: debit and credit are both zero or
// positive, closing = opening + debit - credit.
struct BalanceLine {
    std::int64_t ledgerId = 0;
    Paise opening{}, debit{}, credit{}, closing{};
    bool operator==(const BalanceLine&) const = default;
};

struct Totals {
    Paise opening{}, debit{}, credit{}, closing{};
    bool operator==(const Totals&) const = default;
    bool zero() const { return *this == Totals{}; }
};

struct TrialBalance {
    std::string from, to;
    std::map<std::int64_t, BalanceLine> lines;
    Paise openingDifference{};  // the sum of every opening balance
    Paise earlierProfit{};      // profit of the years before, carried in the profit and loss ledger
    Paise openingStock{};       // stock at the start of the period's year
    BooksChart chart;
    CompanyHeader company;
};

TrialBalance trialBalance(db::Conn& book, const std::string& from, const std::string& to);
TrialBalance trialBalance(db::Conn& book, const BooksChart& chart, const CompanyHeader& company,
                          const std::string& from, const std::string& to);

// Summed over the ledgers in the group's subtree, deleted ones with entries included.
Totals groupTotals(const TrialBalance& tb, std::int64_t groupId);

enum class ZeroRows { Show, Hide };

struct GroupRow {
    enum class Kind { Group, Ledger } kind = Kind::Group;
    std::int64_t id = 0;
    std::string code, name, nameHi;
    Totals totals;
    std::optional<std::int64_t> partyId;
};
// The child groups of `parent`, then (only under a parent) its own ledgers.
std::vector<GroupRow> groupRows(const TrialBalance& tb, std::optional<std::int64_t> parent,
                                ZeroRows zero);

// Per ledger, the signed sums of its entries up to `to`, split by the
// period; read from the month totals for whole months and from the entries
// only for the part-months at the ends of the period.
struct LedgerSums {
    std::int64_t beforeFrom = 0;  // dated before `from`
    std::int64_t beforeFy = 0;    // dated before `fyStart`, a first of a month not after `from`
    std::int64_t debit = 0;       // positive amounts from `from` to `to`
    std::int64_t credit = 0;      // negative amounts in the period, as a positive figure
};
std::map<std::int64_t, LedgerSums> ledgerSums(db::Conn& book, const std::string& fyStart,
                                              const std::string& from, const std::string& to);

}  // namespace app::accounts
