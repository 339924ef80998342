#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "app/db/book.h"
#include "app/posting/voucher_types.h"
#include "app/units/money.h"

// The double-entry rules: which ledgers a document debits and credits, and by
// how much. Pure functions over ledger ids, so a screen can preview the Dr and
// Cr of a document and a test can check them without a book.
namespace app::posting {

// One ledger entry: positive is debit, negative is credit.
struct Entry {
    std::int64_t ledgerId = 0;
    Paise amount{};
    bool operator==(const Entry&) const = default;
};

// The ledgers the rules post to on their own, by their posting names.
struct SystemLedgers {
    std::int64_t cash = 0;
    std::int64_t bank = 0;
    std::int64_t capital = 0;
    std::int64_t suspense = 0;
    std::int64_t sales = 0;
    std::int64_t purchase = 0;
    std::int64_t outputCgst = 0;
    std::int64_t outputSgst = 0;
    std::int64_t outputIgst = 0;
    std::int64_t outputCess = 0;
    std::int64_t inputCgst = 0;
    std::int64_t inputSgst = 0;
    std::int64_t inputIgst = 0;
    std::int64_t inputCess = 0;
    std::int64_t roundOff = 0;
    std::int64_t discountAllowed = 0;
    std::int64_t discountReceived = 0;
};

// Fails with "system ledger missing: <name>" when the chart lacks one.
SystemLedgers readSystemLedgers(db::Conn& book);

// What a GST document's lines add up to, per line.
struct LineAmounts {
    Paise taxable{};
    Paise cgst{};
    Paise sgst{};
    Paise igst{};
    Paise cess{};
    std::optional<std::int64_t> ledgerId{};  // income or expense ledger instead of sales/purchase
};

// Money taken or given on the document, into or out of a money ledger.
struct Settlement {
    std::int64_t moneyLedgerId = 0;
    Paise amount{};
};

// sale, credit_note, purchase, debit_note.
struct TradePosting {
    VoucherType type = VoucherType::Sale;
    std::vector<LineAmounts> lines{};
    Paise roundOff{};
    Paise total{};
    std::optional<std::int64_t> partyLedgerId{};  // none for a walk-in
    std::vector<Settlement> settlements{};
};

// receipt, payment.
struct MoneyPosting {
    VoucherType type = VoucherType::Receipt;
    std::int64_t moneyLedgerId = 0;
    std::int64_t counterLedgerId = 0;
    Paise amount{};
    Paise discount{};
};

struct ContraPosting {
    std::int64_t fromLedgerId = 0;
    std::int64_t toLedgerId = 0;
    Paise amount{};
};

struct JournalPosting {
    std::vector<Entry> entries{};
};

// Types that write no ledger entries (quotations, orders, challans, stock).
struct NoPosting {};

using PostingInput =
    std::variant<TradePosting, MoneyPosting, ContraPosting, JournalPosting, NoPosting>;

// The entries of a document in posting order, entries of 0 left out. Raises
// PostingError: lines-total-mismatch, walkin-unpaid, overpaid-walkin,
// zero-amount, same-ledger, negative-discount, and unbalanced when the
// entries do not sum to zero.
std::vector<Entry> postingRules(const PostingInput& input, const SystemLedgers& ledgers);

std::vector<Entry> negateEntries(std::span<const Entry> entries);

// Per ledger, in the order ledgers are first met, the net of the entries;
// ledgers netting to 0 are left out.
std::vector<Entry> netByLedger(std::span<const Entry> entries);

}  // namespace app::posting
