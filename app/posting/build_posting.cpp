/*
 * Turns one typed voucher into the header, priced lines, payment rows and ledger entries that the
 * engine stores. buildPosting first checks the dates, then uses the system ledgers it is given or
 * reads them, and dispatches on the variant's alternative to a builder for trade, money, contra or
 * journal vouchers. Trade vouchers are refused for negative or too-large typed figures before
 * pricing, and for too-large priced figures after computeBill. The ledger entries come from
 * postingRules. The book is only read, through selects and readSetting. An overflow_error raised
 * inside any builder is turned into the amount-too-large PostingError.
 */
#include "app/posting/build_posting.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/company/settings.h"
#include "app/core/clock.h"
#include "app/core/errors.h"
#include "app/tax/tax_engine.h"

namespace app::posting {

namespace {

struct Party {
    std::int64_t id = 0;
    std::int64_t ledgerId = 0;
    std::string name;
    std::string gstin;
    std::string stateCode;
};

// Throws std::runtime_error when no row has the id. A NULL gstin or state_code comes back as an
// empty string.
Party readParty(db::Conn& book, std::int64_t id) {
    const auto rows = book.select(R"(
        SELECT id, ledger_id, name, gstin, state_code
        FROM parties
        WHERE id = ?)",
                                  {id});
    if (rows.empty()) throw std::runtime_error("party " + std::to_string(id) + " not found");
    const auto r = rows[0];
    return {r["id"].toInt(), r["ledger_id"].toInt(), r["name"].toText(), r["gstin"].textOr(""),
            r["state_code"].textOr("")};
}

std::string companyStateCode(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT state_code
        FROM company
        WHERE id = 1)");
    // Both a missing company row and an empty code fall back to the default shop state.
    const std::string code = rows.empty() ? "" : rows[0]["state_code"].textOr("");
    return code.empty() ? std::string(tax::kDefaultShopStateCode) : code;
}

// Only a stored `false` turns a flag off; anything else keeps the default on.
bool settingOn(db::Conn& book, std::string_view key) {
    const auto value = company::readSetting(book, key);
    // A missing setting gives true, a stored "false" string gives true because it is not a
    // boolean, and only a stored JSON false gives false.
    return !(value && value->is_boolean() && !value->get<bool>());
}

// Ledgers with deleted_at set are skipped. When several live ledgers share the code, the first row
// returned wins.
std::optional<std::int64_t> liveLedgerByCode(db::Conn& book, const std::string& code) {
    const auto rows = book.select(R"(
        SELECT id
        FROM ledgers
        WHERE code = ?
          AND deleted_at IS NULL)",
                                  {code});
    if (rows.empty()) return std::nullopt;
    return rows[0]["id"].toInt();
}

std::string text(std::int64_t n) {
    return std::to_string(n);
}

// Negative figures price nothing real: the tax engine would count them as 0
// while the row kept the typed value, and a negative payment would post
// money the wrong way. Refused before anything is computed.
void refuseNegatives(const TradeInput& in) {
    for (std::size_t i = 0; i < in.lines.size(); ++i) {
        const auto& l = in.lines[i];
        const std::string where = "line " + text(static_cast<std::int64_t>(i + 1));
        if (l.qty.count() < 0 || l.freeQty.count() < 0) throw PostingError("negative-qty", where);
        if (l.rate.count() < 0 || (l.costRate && l.costRate->count() < 0))
            throw PostingError("negative-rate", where);
        if (l.gstRate.count() < 0 || l.cessRate.count() < 0)
            throw PostingError("negative-tax-rate", where);
        if (l.discount.count() < 0 || l.discountRate.count() < 0)
            throw PostingError("negative-discount", where);
    }
    for (const auto& p : in.payments)
        if (p.amount.count() < 0) throw PostingError("negative-payment", text(p.amount.count()));
}

// Every amount a book keeps stays within kMaxPaise, every quantity within
// kMaxMilliQty. Nothing a shop sells comes near, and a few figures past that
// overflow SQLite's 64-bit sums, after which the party's balance, the data
// check and cancelling any of its bills fail for good. So the typed figures
// are refused before they are priced, and the priced ones before they are
// written or posted.
constexpr const char* kTooLarge = "amount-too-large";

void refuseBeyondCeiling(Paise amount, const std::string& what) {
    // The range is symmetric, so a figure is refused when it is above +kMaxPaise or below
    // -kMaxPaise.
    if (amount.count() > kMaxPaise || amount.count() < -kMaxPaise)
        throw PostingError(kTooLarge, what + " " + text(amount.count()));
}

void refuseBeyondCeiling(MilliQty qty, const std::string& what) {
    if (qty.count() > kMaxMilliQty || qty.count() < -kMaxMilliQty)
        throw PostingError(kTooLarge, what + " " + text(qty.count()));
}

void refuseTypedBeyondCeiling(const TradeInput& in) {
    for (std::size_t i = 0; i < in.lines.size(); ++i) {
        const auto& l = in.lines[i];
        const std::string where = "line " + text(static_cast<std::int64_t>(i + 1));
        refuseBeyondCeiling(l.rate, where + " rate");
        refuseBeyondCeiling(l.discount, where + " discount");
        if (l.costRate) refuseBeyondCeiling(*l.costRate, where + " cost rate");
        refuseBeyondCeiling(l.qty, where + " qty");
        refuseBeyondCeiling(l.freeQty, where + " free qty");
        // Quantity and free quantity can each be within the ceiling while their sum is not, since
        // stock moves by both together.
        refuseBeyondCeiling(l.qty + l.freeQty, where + " qty with free");
    }
    Paise paid{};
    for (const auto& p : in.payments) {
        refuseBeyondCeiling(p.amount, "payment");
        paid += p.amount;
    }
    // The total of the payments is checked as well, because many payments each within the ceiling
    // can add up to more than it.
    refuseBeyondCeiling(paid, "payments");
}

// Lines and sums as the tax engine priced them: rate × qty, tax and totals.
void refusePricedBeyondCeiling(const tax::BillResult& bill) {
    for (std::size_t i = 0; i < bill.lines.size(); ++i) {
        const auto& r = bill.lines[i];
        const std::string where = "line " + text(static_cast<std::int64_t>(i + 1));
        refuseBeyondCeiling(r.gross, where + " gross");
        refuseBeyondCeiling(r.taxable, where + " taxable");
        refuseBeyondCeiling(r.tax, where + " tax");
        refuseBeyondCeiling(r.total, where + " total");
    }
    refuseBeyondCeiling(bill.gross, "gross");
    refuseBeyondCeiling(bill.tax, "tax");
    // Both the unrounded total and the rounded one are checked, as round-off can move the total
    // past the ceiling.
    refuseBeyondCeiling(bill.exactTotal, "total");
    refuseBeyondCeiling(bill.total, "total");
}

std::string serialsJson(const std::vector<std::string>& serials) {
    // No serials gives an empty string rather than "[]".
    if (serials.empty()) return {};
    return nlohmann::json(serials).dump();
}

BuiltPosting buildTrade(db::Conn& book, const TradeInput& in, const SystemLedgers& ledgers) {
    // Checks run before the party, the settings or the tax engine are touched, so a bad figure is
    // refused even when the party id does not exist.
    refuseNegatives(in);
    refuseTypedBeyondCeiling(in);
    std::optional<Party> party;
    if (in.partyId) party = readParty(book, *in.partyId);
    const std::string shopState = companyStateCode(book);
    // An explicit choice on the input wins over the setting, and a missing setting means inclusive
    // pricing and round-off to the rupee.
    const bool inclusive =
        in.pricing ? *in.pricing == Pricing::Inclusive : settingOn(book, "billing.price_inclusive");
    const bool roundOff =
        in.roundOff ? *in.roundOff == RoundOff::ToRupee : settingOn(book, "billing.round_off");

    std::vector<tax::LineInput> taxLines;
    taxLines.reserve(in.lines.size());
    for (const auto& l : in.lines)
        taxLines.push_back({.rate = l.rate,
                            .qty = l.qty,
                            .gstRate = l.gstRate,
                            .cessRate = l.cessRate,
                            .discountRate = l.discountRate,
                            .discount = l.discount,
                            .inclusive = inclusive});
    const tax::BillResult bill =
        tax::computeBill(taxLines, {.shopStateCode = shopState,
                                    .partyStateCode = party ? party->stateCode : std::string(),
                                    .roundOff = roundOff});
    refusePricedBeyondCeiling(bill);

    BuiltPosting out;
    // Pairs in.lines[i] with bill.lines[i], which relies on computeBill returning one result per
    // input line in the same order.
    for (std::size_t i = 0; i < in.lines.size(); ++i) {
        const auto& l = in.lines[i];
        const auto& r = bill.lines[i];
        // The discount stored is the priced one from the engine, not the typed one, while the rate
        // and the tax rates are stored as typed.
        out.lines.push_back({.itemId = l.itemId,
                             .ledgerId = l.ledgerId,
                             .description = l.description,
                             .hsn = l.hsn,
                             .qty = l.qty,
                             .freeQty = l.freeQty,
                             .unitId = l.unitId,
                             .rate = l.rate,
                             .discountRate = l.discountRate,
                             .discount = r.discount,
                             .gross = r.gross,
                             .taxable = r.taxable,
                             .cgst = r.cgst,
                             .sgst = r.sgst,
                             .igst = r.igst,
                             .cess = r.cess,
                             .total = r.total,
                             .gstRate = l.gstRate,
                             .cessRate = l.cessRate,
                             .costRate = l.costRate,
                             .batchId = l.batchId,
                             .godownId = l.godownId,
                             .serials = serialsJson(l.serials)});
    }

    Paise paid{};
    for (const auto& p : in.payments) {
        // Zero payments make neither a payment row nor a settlement, and do not stop the voucher
        // counting as credit.
        if (p.amount.count() == 0) continue;
        out.payments.push_back(
            {.mode = p.mode,
             .ledgerId = p.ledgerId ? *p.ledgerId : moneyLedgerOf(book, p.mode, ledgers),
             .amount = p.amount,
             .chequeId = p.chequeId,
             .reference = p.reference});
        paid += p.amount;
    }

    // Only types for which postsTradeEntries is true get ledger entries. For the rest, entries
    // stays empty.
    if (postsTradeEntries(in.type)) {
        TradePosting posting{
            .type = in.type,
            .roundOff = bill.roundOff,
            .total = bill.total,
            .partyLedgerId = party ? std::optional(party->ledgerId) : std::nullopt};
        for (const auto& line : out.lines)
            posting.lines.push_back(
                {line.taxable, line.cgst, line.sgst, line.igst, line.cess, line.ledgerId});
        for (const auto& p : out.payments) posting.settlements.push_back({p.ledgerId, p.amount});
        out.entries = postingRules(posting, ledgers);
    }

    auto& h = out.header;
    h.type = in.type;
    h.date = in.date;
    h.partyId = in.partyId;
    h.partyName = party ? party->name : in.partyName;
    h.partyGstin = party ? party->gstin : std::string();
    // The party's state is used when it is known, and otherwise the shop's own state, as for a
    // walk-in.
    h.placeOfSupply = party && !party->stateCode.empty() ? party->stateCode : shopState;
    h.interState = bill.kind == tax::SupplyKind::Inter;
    h.priceInclusive = inclusive;
    h.gross = bill.gross;
    h.discount = bill.discount;
    h.taxable = bill.taxable;
    h.cgst = bill.cgst;
    h.sgst = bill.sgst;
    h.igst = bill.igst;
    h.cess = bill.cess;
    h.roundOff = bill.roundOff;
    h.total = bill.total;
    h.paid = paid;
    // For a total of 1000: no payments gives "credit", one cash payment of 1000 gives cash's code,
    // one payment of 600 gives "split", and 600 cash plus 400 UPI gives "split". front() always
    // has an element here, because a non-zero paid means at least one payment was pushed.
    if (paid.count() == 0)
        h.paymentMode = "credit";
    else if (out.payments.size() > 1 || paid < bill.total)
        h.paymentMode = "split";
    else
        h.paymentMode = std::string(paymentModeCode(out.payments.front().mode));
    h.referenceVoucherId = in.referenceVoucherId;
    h.refNo = in.refNo;
    h.refDate = in.refDate;
    h.narration = in.narration;
    h.salespersonId = in.salespersonId;
    return out;
}

BuiltPosting buildMoney(db::Conn& book, const MoneyInput& in, const SystemLedgers& ledgers) {
    // A money voucher must be a receipt or a payment. Any other type is a programming error, so it
    // is std::invalid_argument rather than a PostingError.
    if (in.type != VoucherType::Receipt && in.type != VoucherType::Payment)
        throw std::invalid_argument("money input of type " + std::string(voucherTypeCode(in.type)));
    std::optional<Party> party;
    std::int64_t counter = 0;
    // When both are set, the party's ledger wins over counterLedgerId.
    if (in.partyId) {
        party = readParty(book, *in.partyId);
        counter = party->ledgerId;
    } else if (in.counterLedgerId) {
        counter = *in.counterLedgerId;
    } else {
        throw std::runtime_error("receipt or payment needs a party or a ledger");
    }
    const std::int64_t money =
        in.cashLedgerId ? *in.cashLedgerId : moneyLedgerOf(book, in.mode, ledgers);
    refuseBeyondCeiling(in.amount, "amount");
    refuseBeyondCeiling(in.discount, "discount");
    // The amount and the discount together are what the counter ledger is settled by, so their sum
    // must stay within the ceiling too.
    refuseBeyondCeiling(in.amount + in.discount, "amount with discount");

    BuiltPosting out;
    out.entries =
        postingRules(MoneyPosting{in.type, money, counter, in.amount, in.discount}, ledgers);
    // The payment row carries only the money that moved. The discount appears in the entries
    // alone.
    out.payments.push_back(
        {.mode = in.mode, .ledgerId = money, .amount = in.amount, .chequeId = in.chequeId});
    auto& h = out.header;
    h.type = in.type;
    h.date = in.date;
    h.partyId = in.partyId;
    h.partyName = party ? party->name : std::string();
    h.priceInclusive = false;
    // The total and the paid amount both leave out the discount.
    h.total = in.amount;
    h.paid = in.amount;
    h.paymentMode = std::string(paymentModeCode(in.mode));
    h.narration = in.narration;
    h.referenceVoucherId = in.referenceVoucherId;
    return out;
}

// Neither the book nor the settings are read. There are no payment rows, and the payment mode
// stays empty.
BuiltPosting buildContra(const ContraInput& in, const SystemLedgers& ledgers) {
    refuseBeyondCeiling(in.amount, "amount");
    BuiltPosting out;
    out.entries = postingRules(ContraPosting{in.fromLedgerId, in.toLedgerId, in.amount}, ledgers);
    out.header.type = VoucherType::Contra;
    out.header.date = in.date;
    out.header.priceInclusive = false;
    out.header.total = in.amount;
    out.header.narration = in.narration;
    return out;
}

BuiltPosting buildJournal(const JournalInput& in, const SystemLedgers& ledgers) {
    // Each typed entry is checked here, and the summed total is checked again after posting.
    for (const auto& e : in.entries) refuseBeyondCeiling(e.amount, "entry");
    BuiltPosting out;
    out.entries = postingRules(JournalPosting{in.entries}, ledgers);
    out.header.type = VoucherType::Journal;
    out.header.date = in.date;
    out.header.priceInclusive = false;
    // The total is the sum of the positive amounts among the entries produced by postingRules.
    // Entries of 500, 300 and -800 give a total of 800.
    for (const auto& e : out.entries)
        if (e.amount.count() > 0) out.header.total += e.amount;
    refuseBeyondCeiling(out.header.total, "total");
    out.header.narration = in.narration;
    return out;
}

}  // namespace

// Trade and money inputs carry their own type. A contra input is always Contra, and the remaining
// alternative is Journal.
VoucherType typeOf(const VoucherInput& input) {
    if (const auto* t = std::get_if<TradeInput>(&input)) return t->type;
    if (const auto* m = std::get_if<MoneyInput>(&input)) return m->type;
    if (std::holds_alternative<ContraInput>(input)) return VoucherType::Contra;
    return VoucherType::Journal;
}

const std::string& dateOf(const VoucherInput& input) {
    // Every alternative has a date member. The returned reference lives only as long as the input
    // does.
    return std::visit([](const auto& in) -> const std::string& { return in.date; }, input);
}

std::int64_t moneyLedgerOf(db::Conn& book, PaymentMode mode, const SystemLedgers& ledgers) {
    // Only Cash goes to the cash ledger. Every other mode tries the setting first, and falls back
    // to bank when the setting is missing, is not a string, is empty, or names no live ledger.
    if (mode == PaymentMode::Cash) return ledgers.cash;
    const auto code = company::readSetting(book, "billing.upi_ledger_code");
    if (code && code->is_string() && !code->get<std::string>().empty()) {
        if (auto id = liveLedgerByCode(book, code->get<std::string>())) return *id;
    }
    return ledgers.bank;
}

BuiltPosting buildPosting(db::Conn& book, const VoucherInput& input,
                          const std::optional<SystemLedgers>& given) {
    // Dates typed on the screen, refused in the user's words before a year
    // or a number is looked up for them.
    checkBookDate(dateOf(input));
    // The reference date is optional, so it is checked only when typed.
    if (const auto* t = std::get_if<TradeInput>(&input); t && !t->refDate.empty())
        checkBookDate(t->refDate);
    // Ledgers passed in by the caller are used as they are, without reading the book.
    const SystemLedgers ledgers = given ? *given : readSystemLedgers(book);
    // Only the builders are inside the try, so errors from date checks and from reading the system
    // ledgers are not turned into amount-too-large.
    try {
        if (const auto* t = std::get_if<TradeInput>(&input)) {
            // A trade input whose type is a money, contra or journal type has no lines to price,
            // so it is refused before any pricing.
            switch (t->type) {
                case VoucherType::Receipt:
                case VoucherType::Payment:
                case VoucherType::Contra:
                case VoucherType::Journal:
                    throw std::invalid_argument("a " + std::string(voucherTypeCode(t->type)) +
                                                " has no lines");
                default:
                    return buildTrade(book, *t, ledgers);
            }
        }
        if (const auto* m = std::get_if<MoneyInput>(&input)) return buildMoney(book, *m, ledgers);
        if (const auto* c = std::get_if<ContraInput>(&input)) return buildContra(*c, ledgers);
        return buildJournal(std::get<JournalInput>(input), ledgers);
    } catch (const std::overflow_error& e) {
        // Unit arithmetic past int64 on the way (a rate × qty or a sum of
        // many figures each within the ceiling): too large all the same.
        throw PostingError(kTooLarge, e.what());
    }
}

}  // namespace app::posting
