#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/accounts/trial_balance.h"
#include "app/db/book.h"
#include "app/units/money.h"

// The books read line by line: a ledger's statement, the day book, the cash
// and bank books, the GST working and the movement of every item.
namespace app::accounts {

struct StatementLine {
    std::int64_t entryId = 0;
    std::int64_t voucherId = 0;
    std::string date, type, number, partyName, narration, status;
    Paise amount{};
    Paise balance{};  // running, from the period's opening
    // The ledger of the same voucher on the other side with the largest
    // amount: what the money came from or went to. None when every other
    // entry is on the same side.
    std::optional<std::int64_t> againstId;
    std::string against;
};

struct LedgerStatement {
    std::int64_t ledgerId = 0;
    Paise opening{}, debit{}, credit{}, closing{};
    std::vector<StatementLine> lines;
};

// The four figures are the ledger's line of the trial balance for the
// period, so the profit and loss ledger opens with the earlier profit and
// the stock ledger with the opening stock.
LedgerStatement ledgerStatement(db::Conn& book, const TrialBalance& tb, std::int64_t ledgerId);
LedgerStatement ledgerStatement(db::Conn& book, std::int64_t ledgerId, const std::string& from,
                                const std::string& to);

inline constexpr std::int64_t kDayBookRows = 3000;

struct DayBookRow {
    std::int64_t voucherId = 0;
    std::string date, type, number, narration;
    // The voucher's party name, else nothing and `ledgerId` names its
    // largest entry, for the screen to show in the user's language.
    std::string partyName;
    std::optional<std::int64_t> ledgerId;
    bool cancelled = false;
    Paise amount{};  // 0 for a cancelled voucher
};

struct DayBook {
    // Every voucher of the period counts; only the newest kDayBookRows are
    // listed, oldest first. `truncated` says some older ones were left out.
    std::int64_t count = 0;
    Paise turnover{};  // active sales, purchases, money vouchers, journals and notes
    bool truncated = false;
    // When truncated: the reports text that tells the shop older vouchers
    // are not listed, with {count} the number left out.
    std::string notice;
    std::int64_t hidden = 0;
    std::vector<DayBookRow> rows;
};

DayBook dayBook(db::Conn& book, const std::string& from, const std::string& to);


enum class MoneyBook { Cash, Bank };

struct MoneyBookLine {
    std::int64_t ledgerId = 0;
    StatementLine line;
};

struct MoneyBookResult {
    std::vector<std::int64_t> ledgerIds;
    Paise opening{}, moneyIn{}, moneyOut{}, closing{};
    std::vector<MoneyBookLine> lines;  // by date, then voucher; balances run over all of them
};

// The cash-in-hand (or bank accounts) ledgers in use, or only `ledgerId`.
MoneyBookResult moneyBook(db::Conn& book, const TrialBalance& tb, MoneyBook which,
                          std::optional<std::int64_t> ledgerId = std::nullopt);

struct GstLedgerLine {
    std::int64_t ledgerId = 0;
    bool output = true;
    Totals totals;
};

struct GstWorking {
    std::vector<GstLedgerLine> lines;  // output ledgers first
    Paise outputTax{};                 // credit less debit of the output ledgers in the period
    Paise inputCredit{};               // debit less credit of the input ledgers
    Paise netPayable() const { return outputTax - inputCredit; }
};

GstWorking gstWorking(const TrialBalance& tb);

struct ItemMovementRow {
    std::int64_t itemId = 0;
    std::string name, unit;
    MilliQty opening{}, in{}, out{}, closing{};
};

// Goods in use with any stock or movement, by name.
std::vector<ItemMovementRow> itemMovement(db::Conn& book, const std::string& from,
                                         const std::string& to);

}  // namespace app::accounts
