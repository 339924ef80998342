#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/parties/parties.h"
#include "app/units/money.h"

// The khata: what each party owes the shop or the shop owes it, read from the
// party's ledger. Nothing here posts; balances move only through vouchers.
namespace app::khata {

// Receive: the party has to pay. Advance: a customer paid ahead. Pay: the
// shop has to pay. Settled: nothing either way.
enum class BalanceTone { Receive, Advance, Pay, Settled };
BalanceTone balanceTone(Paise balance, parties::PartyKind kind);

// The ledger's opening plus all its entries; 0 for an unknown party.
Paise partyBalance(db::Conn& book, std::int64_t partyId);

struct CreditState {
    std::optional<Paise> limit{};  // none: no limit
    Paise after{0};                // the balance with the extra amount
    std::optional<Paise> left{};   // limit less `after`; below 0 when over
    bool over = false;             // strictly above the limit
    bool operator==(const CreditState&) const = default;
};
// A limit that is missing, 0 or below means no limit.
CreditState creditState(std::optional<Paise> limit, Paise balance, Paise extra = Paise{0});

// How full the udhaar meter is: Bad over the limit, Warning above 80 per
// cent, Good otherwise.
enum class MeterTone { Good, Warning, Bad };
struct CreditMeter {
    Paise used{0};    // the balance, never below 0
    int percent = 0;  // bar width, 2 to 100
    MeterTone tone = MeterTone::Good;
    bool operator==(const CreditMeter&) const = default;
};
// Nothing when there is no limit.
std::optional<CreditMeter> creditMeter(std::optional<Paise> limit, Paise balance);

struct KhataRow {
    std::int64_t entryId = 0;  // twice the voucher's first entry id, plus 1 for its credit row
    std::int64_t voucherId = 0;
    std::string date{};
    std::string type{};  // the voucher type, or "paid_on_bill"
    std::string number{};
    std::string narration{};
    Paise billTotal{0};
    Paise amount{0};   // above 0 a debit: the party owes more
    Paise balance{0};  // running, once applied
    bool operator==(const KhataRow&) const = default;
};

inline constexpr std::string_view kPaidOnBill = "paid_on_bill";

// One row per side of each voucher that touched the ledger, oldest first
// (date, then when the voucher was made, then its id). A voucher with both a
// debit and a credit gives two rows: sales, payments, purchase returns and
// journals keep the debit first, everything else puts the credit first; the
// second becomes "paid on the bill" without narration. Vouchers in the trash
// are left out. Dates bound the rows when given, both inclusive.
std::vector<KhataRow> partyTimeline(db::Conn& book, std::int64_t ledgerId,
                                    std::optional<std::string> from = std::nullopt,
                                    std::optional<std::string> to = std::nullopt);
// Sets each row's balance, starting from `opening`; gives the last balance.
Paise applyRunningBalance(std::vector<KhataRow>& rows, Paise opening);

struct KhataEntry {
    std::int64_t partyId = 0;
    std::int64_t ledgerId = 0;
    std::string name{}, nameLocal{}, phone{};
    parties::PartyKind kind = parties::PartyKind::Customer;
    std::optional<std::int64_t> groupId{};
    std::string city{};  // of the first address, the default one first
    Paise balance{0};
    std::string lastDate{};  // of its latest active voucher; empty when none
    bool operator==(const KhataEntry&) const = default;
};
// Every live party, largest balance first, then by name.
std::vector<KhataEntry> listKhata(db::Conn& book);

struct KhataPage {
    std::int64_t partyId = 0;
    std::string name{}, nameLocal{}, phone{}, gstin{};
    parties::PartyKind kind = parties::PartyKind::Customer;
    std::optional<Paise> creditLimit{};
    Paise opening{0};                  // the ledger's opening balance
    std::vector<KhataRow> timeline{};  // with the running balance from the opening
    Paise balance{0};                  // the last row's balance, else the opening
    CreditState credit{};
    std::string lastReminder{};  // empty when never reminded
};
// Nothing for a party that is not live.
std::optional<KhataPage> loadKhataPage(db::Conn& book, std::int64_t partyId);

struct Statement {
    std::int64_t partyId = 0;
    std::string name{}, nameLocal{}, phone{}, gstin{};
    parties::PartyKind kind = parties::PartyKind::Customer;
    std::string from{}, to{};
    Paise opening{0};  // the ledger's opening and every entry before `from`
    std::vector<KhataRow> rows{};
    Paise closing{0};
    Paise totalUp{0};    // the rows above 0
    Paise totalDown{0};  // the rows below 0, sign turned
};
// Nothing for an unknown party.
std::optional<Statement> loadStatement(db::Conn& book, std::int64_t partyId,
                                       const std::string& from, const std::string& to);

enum class StatementPreset { ThisMonth, LastMonth, ThisYear, LastYear };
struct DateRange {
    std::string from{}, to{};
    bool operator==(const DateRange&) const = default;
};
// For `today`: the month so far, the whole month before, the financial year
// so far (from 1 April), the whole financial year before.
DateRange presetRange(StatementPreset preset, std::string_view today);
// The preset a range is, if any.
std::optional<StatementPreset> presetOf(const DateRange& range, std::string_view today);

struct DueRow {
    std::int64_t partyId = 0;
    std::string name{}, nameLocal{}, phone{};
    Paise balance{0};
    std::optional<Paise> creditLimit{};
    std::string lastPaymentDate{}, lastBillDate{}, reminderDate{};  // empty when none
    std::optional<std::int64_t> daysSincePayment{}, daysSinceBill{};
    bool operator==(const DueRow&) const = default;
};
// Live customers (and both) owing the shop, largest first. Day counts are
// whole days before `today`, never below 0.
std::vector<DueRow> listDues(db::Conn& book, std::string_view today);

enum class Reminded { No, Yes };
// Replaces the party's reminder of that day: removed, then written again when
// ticked. Needs `parties.view`.
void markReminded(db::Tx& tx, std::int64_t partyId, std::string_view date, Reminded ticked,
                  Paise amount, std::int64_t userId, const Clock& clock);

}  // namespace app::khata
