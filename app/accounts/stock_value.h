#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/accounts/books_chart.h"
#include "app/db/book.h"
#include "app/units/money.h"

// Closing stock at the average buying rate before GST (with the tax for a
// shop that cannot claim it back), and the closing-stock memo a year close
// leaves behind.
namespace app::accounts {

struct ItemValue {
    MilliQty qty{};  // on hand
    Paise rate{};    // per whole unit, rounded for showing; the value uses the exact average
    Paise value{};
    bool operator==(const ItemValue&) const = default;
};

struct StockValuation {
    Paise total{};
    std::map<std::int64_t, ItemValue> items;
};

// At the end of `date`, for the company's GST scheme unless one is given.
StockValuation stockValuation(db::Conn& book, const std::string& date,
                              std::optional<std::string> gstScheme = std::nullopt);

// The settings key of a year's closing-stock memo ("2024-25").
std::string closingStockKey(const std::string& yearLabel);
std::optional<Paise> closingStockMemo(db::Conn& book, const std::string& yearLabel);

// The opening balances of the stock-in-hand ledgers in use.
Paise stockLedgerOpenings(const BooksChart& chart);

// Stock before a period starting on `start`.
Paise openingStockFor(db::Conn& book, const BooksChart& chart, const CompanyHeader& company,
                      const std::string& start);
// Stock at the end of `date`.
Paise closingStockOn(db::Conn& book, const CompanyHeader& company, const std::string& date);

}  // namespace app::accounts
