/*
 * Declares the result shapes of the profit and loss account and the balance sheet, with a short
 * and a full form of each builder; the full form takes a chart and company header already loaded.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/accounts/trial_balance.h"
#include "app/db/book.h"
#include "app/units/money.h"

namespace app::accounts {

// One primary group on a side of an account; positive on its normal side.
struct GroupAmount {
    std::int64_t groupId = 0;
    std::string code, name, nameHi;
    Paise amount{};
    bool operator==(const GroupAmount&) const = default;
};

struct ProfitAndLoss {
    std::string from, to;
    // Stock values at the period's start and end; they enter gross profit but no group list.
    Paise openingStock{}, closingStock{};
    std::vector<GroupAmount> tradingIncome, tradingExpense, indirectIncome, indirectExpense;
    Paise grossProfit{}, netProfit{}, totalIncome{}, totalExpense{};
};

ProfitAndLoss profitAndLoss(db::Conn& book, const std::string& from, const std::string& to);
ProfitAndLoss profitAndLoss(db::Conn& book, const BooksChart& chart, const CompanyHeader& company,
                            const std::string& from, const std::string& to);

struct BalanceSheet {
    std::string asOf;
    std::vector<GroupAmount> liabilities, assets;
    Paise totalLiabilities{}, totalAssets{};
    // currentProfit is the net profit of the sheet's own period; earlierProfit is taken from the
    // trial balance.
    Paise currentProfit{}, earlierProfit{}, closingStock{};
    Paise difference{};  // assets less liabilities: 0 when the books agree
};

BalanceSheet balanceSheet(db::Conn& book, const std::string& asOf);
BalanceSheet balanceSheet(db::Conn& book, const BooksChart& chart, const CompanyHeader& company,
                          const std::string& asOf);

}  // namespace app::accounts
