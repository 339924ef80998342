#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/db/book.h"
#include "app/posting/posting_rules.h"
#include "app/posting/voucher_types.h"
#include "app/units/money.h"

// From a document as a screen typed it to the rows the engine will store:
// the header, the priced lines, the payments with their money ledgers and
// the ledger entries. Reads the book, writes nothing.
namespace app::posting {

// Tax already inside the typed rates, or added on top of them.
enum class Pricing { Inclusive, Exclusive };
enum class RoundOff { ToRupee, Exact };

struct LineInput {
    std::optional<std::int64_t> itemId{};    // none for a free-text line
    std::optional<std::int64_t> ledgerId{};  // income or expense ledger when not the default
    std::string description{};
    std::string hsn{};
    MilliQty qty{};
    MilliQty freeQty{};
    std::optional<std::int64_t> unitId{};
    Paise rate{};  // per unit, as typed
    BasisPoints discountRate{};
    Paise discount{};
    BasisPoints gstRate{};
    BasisPoints cessRate{};
    std::optional<Paise> costRate{};
    std::optional<std::int64_t> batchId{};
    std::optional<std::int64_t> godownId{};
    std::vector<std::string> serials{};
};

struct PaymentInput {
    PaymentMode mode = PaymentMode::Cash;
    Paise amount{};
    std::optional<std::int64_t> ledgerId{};  // none: the money ledger of the mode
    std::optional<std::int64_t> chequeId{};
    std::string reference{};
};

// quotation, proforma, sales_order, delivery_challan, sale, credit_note,
// debit_note, purchase (and the stock documents, which carry lines only).
struct TradeInput {
    VoucherType type = VoucherType::Sale;
    std::string date{};                     // YYYY-MM-DD
    std::optional<std::int64_t> partyId{};  // none for a walk-in
    std::string partyName{};                // the walk-in's name, when typed
    std::vector<LineInput> lines{};
    std::vector<PaymentInput> payments{};
    std::optional<Pricing> pricing{};    // none: setting billing.price_inclusive
    std::optional<RoundOff> roundOff{};  // none: setting billing.round_off
    std::optional<std::int64_t> referenceVoucherId{};
    std::string refNo{};
    std::string refDate{};
    std::string narration{};
    std::optional<std::int64_t> salespersonId{};
};

// receipt (money in) and payment (money out).
struct MoneyInput {
    VoucherType type = VoucherType::Receipt;
    std::string date{};
    std::optional<std::int64_t> partyId{};          // the party's ledger is the counter ledger
    std::optional<std::int64_t> counterLedgerId{};  // when there is no party (an expense, say)
    std::optional<std::int64_t> cashLedgerId{};     // none: the money ledger of the mode
    PaymentMode mode = PaymentMode::Cash;
    Paise amount{};
    Paise discount{};
    std::optional<std::int64_t> chequeId{};
    std::string narration{};
    std::optional<std::int64_t> referenceVoucherId{};
};

struct ContraInput {
    std::string date{};
    std::int64_t fromLedgerId = 0;
    std::int64_t toLedgerId = 0;
    Paise amount{};
    std::string narration{};
};

struct JournalInput {
    std::string date{};
    std::vector<Entry> entries{};
    std::string narration{};
};

using VoucherInput = std::variant<TradeInput, MoneyInput, ContraInput, JournalInput>;

VoucherType typeOf(const VoucherInput& input);
const std::string& dateOf(const VoucherInput& input);

// The header columns a posting sets; empty texts are stored as NULL.
struct VoucherHeader {
    VoucherType type = VoucherType::Sale;
    std::string date{};
    std::optional<std::int64_t> partyId{};
    std::string partyName{};
    std::string partyGstin{};
    std::string placeOfSupply{};
    bool interState = false;
    bool priceInclusive = true;
    Paise gross{};
    Paise discount{};
    Paise taxable{};
    Paise cgst{};
    Paise sgst{};
    Paise igst{};
    Paise cess{};
    Paise roundOff{};
    Paise total{};
    Paise paid{};
    std::string paymentMode{};  // cash … bank, credit, split; empty for contra and journal
    std::optional<std::int64_t> referenceVoucherId{};
    std::string refNo{};
    std::string refDate{};
    std::string narration{};
    std::optional<std::int64_t> salespersonId{};
};

// A voucher line as stored: what was typed and what the tax engine gave.
struct LineRow {
    std::optional<std::int64_t> itemId{};
    std::optional<std::int64_t> ledgerId{};
    std::string description{};
    std::string hsn{};
    MilliQty qty{};
    MilliQty freeQty{};
    std::optional<std::int64_t> unitId{};
    Paise rate{};
    BasisPoints discountRate{};
    Paise discount{};  // given, after capping at the gross
    Paise gross{};
    Paise taxable{};
    Paise cgst{};
    Paise sgst{};
    Paise igst{};
    Paise cess{};
    Paise total{};
    BasisPoints gstRate{};
    BasisPoints cessRate{};
    std::optional<Paise> costRate{};
    std::optional<std::int64_t> batchId{};
    std::optional<std::int64_t> godownId{};
    std::string serials{};  // JSON list, empty when none
};

struct PaymentRow {
    PaymentMode mode = PaymentMode::Cash;
    std::int64_t ledgerId = 0;  // the money ledger
    Paise amount{};
    std::optional<std::int64_t> chequeId{};
    std::string reference{};
};

struct BuiltPosting {
    VoucherHeader header{};
    std::vector<LineRow> lines{};
    std::vector<PaymentRow> payments{};
    std::vector<Entry> entries{};
};

// Raises PostingError for a document the rules refuse (see postingRules), for
// negative inputs (negative-qty, negative-rate, negative-tax-rate,
// negative-discount, negative-payment) and, with amount-too-large, for any
// typed or priced amount beyond kMaxPaise or quantity beyond kMaxMilliQty.
// A date or reference date that is not a day of the books' years is refused
// with AppError dateNotReal or dateOutOfRange (see checkBookDate). Fails with "party <id> not
// found", "receipt or payment needs a party or a ledger", "system ledger missing: …".
BuiltPosting buildPosting(db::Conn& book, const VoucherInput& input,
                          const std::optional<SystemLedgers>& ledgers = std::nullopt);

// The ledger money of a mode goes to: cash to `cash`, every other mode to the
// ledger named by the setting billing.upi_ledger_code, else `bank`.
std::int64_t moneyLedgerOf(db::Conn& book, PaymentMode mode, const SystemLedgers& ledgers);

}  // namespace app::posting
