#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/book.h"
#include "app/posting/posting_rules.h"
#include "app/units/money.h"

// Ledger lookups many screens share. A balance is signed: above 0 a debit
// balance (for a party: they owe the shop), below 0 a credit balance.
namespace app::accounts {

// The ledgers the program posts to by itself; fails with "system ledger
// missing: " and the posting name when the chart lacks one.
posting::SystemLedgers systemLedgerIds(db::Conn& book);
std::optional<std::int64_t> ledgerIdByCode(db::Conn& book, std::string_view code);

// Opening balance plus every entry, future-dated ones included.
Paise ledgerBalance(db::Conn& book, std::int64_t ledgerId);
// 0 for an unknown party.
Paise partyBalance(db::Conn& book, std::int64_t partyId);

struct PartyBalance {
    std::int64_t partyId = 0;
    std::int64_t ledgerId = 0;
    std::string name, nameLocal, phone, kind;
    Paise balance{};
    bool operator==(const PartyBalance&) const = default;
};
// Every party in use, largest balance first.
std::vector<PartyBalance> partyBalances(db::Conn& book);

}  // namespace app::accounts
