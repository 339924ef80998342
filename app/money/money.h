#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/posting/voucher_posting.h"
#include "app/posting/voucher_types.h"
#include "app/units/money.h"

// Money that comes in from or goes out to a party or an expense, moves
// between the shop's own cash and bank accounts, and the accounts themselves.
// Every voucher goes through the posting engine; every write here takes the
// caller's transaction, so a cheque and the voucher that carried it stand or
// fall together.
namespace app::money {

enum class AccountKind { Cash, Bank };

struct MoneyAccount {
    std::int64_t id = 0;
    std::string code{};  // empty for one the shop added
    std::string name{};
    std::string nameLocal{};
    AccountKind kind = AccountKind::Cash;
    Paise balance{0};  // opening plus every entry, no date bound
    std::string accountNo{};
    std::string bankName{};
    bool isDefault = false;  // the system `cash` or `bank` ledger
    bool operator==(const MoneyAccount&) const = default;
};

// The live ledgers under cash in hand, then those under bank accounts, each
// by id. Overdraft ledgers are not counted as money the shop holds.
std::vector<MoneyAccount> listMoneyAccounts(db::Conn& book);

struct ExpenseLedger {
    std::int64_t id = 0;
    std::string code{};
    std::string name{};
    std::string nameLocal{};
    Paise monthTotal{0};  // entries of today's calendar month
    bool operator==(const ExpenseLedger&) const = default;
};

// The live ledgers under direct and indirect expenses except round-off and
// discount allowed, most used first, then by name.
std::vector<ExpenseLedger> expenseLedgers(db::Conn& book, const Clock& clock);

// The ledger that takes the money of a mode: cash goes to the system cash
// ledger; otherwise a bank account the user chose wins; otherwise UPI goes to
// the ledger named by the setting billing.upi_ledger_code and everything else
// to the system bank ledger (so does UPI when the setting names nothing live).
std::int64_t moneyLedgerFor(db::Conn& book, posting::PaymentMode mode,
                            std::optional<std::int64_t> chosenBank = std::nullopt);

enum class Direction { In, Out };

struct ChequeInput {
    std::string number{};
    std::string bankName{};
    std::string date{};  // the date written on it; empty: the movement's date
};

struct MoneyMovement {
    Direction direction = Direction::In;
    std::string date{};
    std::optional<std::int64_t> partyId{};
    std::optional<std::int64_t> ledgerId{};  // the expense ledger when there is no party
    Paise amount{0};
    posting::PaymentMode mode = posting::PaymentMode::Cash;
    std::optional<std::int64_t> bankLedgerId{};  // a bank account the user chose
    std::string note{};
    ChequeInput cheque{};  // mode cheque only
};

struct RecordedMoney {
    std::int64_t voucherId = 0;
    std::string number{};
    std::optional<std::int64_t> chequeId{};
};

// A receipt (in) or payment (out) through the engine, and for mode cheque the
// cheque it carries, received or issued and pending, with its deposit date
// the cheque's date. Needs `money.in` or `money.out` (an owner's PIN typed on
// the spot allows a user without it). Refuses, in this order: an amount not
// above 0 (`amountNeeded`), neither a party nor a ledger (`partyNeeded`), a
// blank cheque number (`chequeNumberNeeded`).
RecordedMoney recordMoney(db::Tx& tx, const MoneyMovement& movement, std::int64_t userId,
                          std::optional<std::string_view> ownerPin, const Clock& clock);

// Cancels the voucher (reason "undo") and its cheque. Refused with
// `chequeNotOpen` once the cheque was cleared or bounced: those must be
// undone first, or the bank would keep a bounce for money never recorded.
// The maker takes back their own entry with the right that made it; anyone
// else needs `bill.cancel`.
void undoMoney(db::Tx& tx, const RecordedMoney& recorded, std::int64_t userId,
               std::optional<std::string_view> ownerPin, const Clock& clock);

struct ContraMove {
    std::int64_t fromLedgerId = 0;
    std::int64_t toLedgerId = 0;
    Paise amount{0};
    std::string date{};
    std::string note{};
};

// A contra voucher from one money account to another. Needs `money.out`.
// Refuses an amount not above 0 (`amountNeeded`), the same account twice
// (`sameAccount`) and a ledger that is not a money account
// (`notMoneyAccount`). Taking the drawer below zero is allowed.
posting::CreateResult recordContra(db::Tx& tx, const ContraMove& move, std::int64_t userId,
                                   std::optional<std::string_view> ownerPin, const Clock& clock);

// The undo of recordContra: the voucher cancelled with the reason "undo".
void undoContra(db::Tx& tx, std::int64_t voucherId, std::int64_t userId,
                std::optional<std::string_view> ownerPin, const Clock& clock);

struct NewBankAccount {
    std::string name{};
    std::string accountNo{};
    std::string ifsc{};  // kept in capitals
    Paise opening{0};    // the balance today, as the ledger's opening
};

// A ledger under bank accounts; needs `money.out`. Refuses a blank name
// (`bankNameNeeded`). Gives the ledger's id.
std::int64_t addBankAccount(db::Tx& tx, const NewBankAccount& account, std::int64_t userId,
                            std::optional<std::string_view> ownerPin, const Clock& clock);

struct RecentVoucher {
    std::int64_t id = 0;
    std::string type{};
    std::string number{};
    std::string date{};
    std::string party{};
    Paise total{0};
    std::string mode{};
    std::string narration{};
    std::string createdAt{};
    std::string ledger{};  // the first entry on the counter side
    bool operator==(const RecentVoucher&) const = default;
};

// The newest active vouchers of these types, by date then id, newest first.
std::vector<RecentVoucher> recentVouchers(db::Conn& book,
                                          const std::vector<posting::VoucherType>& types,
                                          std::int64_t limit = 8);

}  // namespace app::money
