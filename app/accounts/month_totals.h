#pragma once

#include <cstdint>

#include "app/db/book.h"

// The per-month running totals of ledgers and items (see
// 0004_month_totals.sql): their triggers keep them inside every posting
// transaction; this is the check that they still equal their rows and the
// mend when they do not.
namespace app::accounts {

struct TotalsCheck {
    std::int64_t ledgerMonthsOff = 0;  // ledger and month pairs that differ from the entries
    std::int64_t itemMonthsOff = 0;    // item and month pairs that differ from the movements
    std::int64_t stockTotalsOff = 0;   // item and godown pairs of stock_totals that differ
    bool allRight() const { return ledgerMonthsOff == 0 && itemMonthsOff == 0 && stockTotalsOff == 0; }
};

TotalsCheck checkTotals(db::Conn& book);

// Recounts the month totals and stock_totals from the entries and movements.
void rebuildTotals(db::Tx& tx);

}  // namespace app::accounts
