/*
 * Turns each shape of posting input into signed ledger entries (debit positive, credit negative),
 * and supplies helpers that negate and net entry lists. postingRules dispatches on the variant to
 * one builder per shape. Each builder validates its input and throws PostingError with a problem
 * code; postingRules then checks that the entries sum to zero. Builders leave out zero amounts
 * through emit. Trade lines are first merged per ledger by Accumulator, so each ledger appears
 * once, in the order it was first met. readSystemLedgers supplies the default ledger ids the trade
 * and money builders post to.
 */
#include "app/posting/posting_rules.h"

#include <string>

#include "app/company/chart.h"
#include "app/core/errors.h"

namespace app::posting {

namespace {

constexpr Paise kZero{0};

// Adds to a ledger's running amount, keeping ledgers in the order first met.
class Accumulator {
public:
    // A linear search over a short vector keeps ledgers in insertion order, which a map keyed by
    // id would not. That order becomes the posting order of the output.
    void add(std::int64_t ledgerId, Paise amount) {
        for (auto& e : m_entries) {
            if (e.ledgerId == ledgerId) {
                e.amount += amount;
                return;
            }
        }
        m_entries.push_back({ledgerId, amount});
    }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// A zero amount never becomes an entry, so a sale without cess writes no cess line.
void emit(std::vector<Entry>& out, std::int64_t ledgerId, Paise amount) {
    if (amount != kZero) out.push_back({ledgerId, amount});
}

std::string text(Paise p) {
    return std::to_string(p.count());
}

std::vector<Entry> tradeEntries(const TradePosting& in, const SystemLedgers& l) {
    // Sale and credit note post to the sales ledger and output tax. Purchase and debit note post
    // to the purchase ledger and input tax.
    const bool salesSide = in.type == VoucherType::Sale || in.type == VoucherType::CreditNote;
    // Credits for what a sale or a purchase return gives away, debits for
    // what a purchase or a sale return brings in.
    const int s = (in.type == VoucherType::Sale || in.type == VoucherType::DebitNote) ? -1 : 1;

    Paise lineSum{};
    for (const auto& line : in.lines)
        lineSum += line.taxable + line.cgst + line.sgst + line.igst + line.cess;
    // The document must add up before anything is posted. Taxable 10000 + CGST 900 + SGST 900 =
    // 11800 with round-off 0, so a total of 11900 is refused as lines-total-mismatch.
    if (lineSum + in.roundOff != in.total)
        throw PostingError("lines-total-mismatch",
                           text(lineSum) + " + " + text(in.roundOff) + " != " + text(in.total));

    Accumulator acc;
    for (const auto& line : in.lines) {
        // A line's own ledger replaces the default sales or purchase ledger. Lines that share a
        // ledger, and all their tax amounts, merge into one running amount per ledger.
        acc.add(line.ledgerId.value_or(salesSide ? l.sales : l.purchase), line.taxable);
        acc.add(salesSide ? l.outputCgst : l.inputCgst, line.cgst);
        acc.add(salesSide ? l.outputSgst : l.inputSgst, line.sgst);
        acc.add(salesSide ? l.outputIgst : l.inputIgst, line.igst);
        acc.add(salesSide ? l.outputCess : l.inputCess, line.cess);
    }
    // Round-off is added after every line, so its entry follows the tax ledgers. It is signed: a
    // negative round-off lands on the side opposite the sales or purchase ledger.
    acc.add(l.roundOff, in.roundOff);

    std::vector<Entry> out;
    for (const auto& e : acc.entries()) emit(out, e.ledgerId, e.amount * s);

    Paise paid{};
    for (const auto& st : in.settlements) {
        // A zero settlement is allowed and is later dropped by emit. Only negative ones are
        // refused.
        if (st.amount < kZero) throw PostingError("negative-payment", text(st.amount));
        paid += st.amount;
    }
    // A walk-in has no ledger to carry a balance, so the settlements must equal the total exactly.
    if (!in.partyLedgerId) {
        if (paid < in.total)
            throw PostingError("walkin-unpaid", text(paid) + " < " + text(in.total));
        if (paid > in.total)
            throw PostingError("overpaid-walkin", text(paid) + " > " + text(in.total));
    } else {
        // The party takes the full total on the side opposite income or expense, then the paid
        // part back. The two entries are written separately, not netted. A debit note of 1000 with
        // 400 settled gives the party +1000 and -400.
        emit(out, *in.partyLedgerId, in.total * -s);
        emit(out, *in.partyLedgerId, paid * s);
    }
    // Each settlement moves money on the side opposite the party's paid entry. On a sale (s = -1)
    // the cash or bank ledger is debited.
    for (const auto& st : in.settlements) emit(out, st.moneyLedgerId, st.amount * -s);
    return out;
}

std::vector<Entry> moneyEntries(const MoneyPosting& in, const SystemLedgers& l) {
    // The amount must be strictly positive. A zero discount is allowed and writes no discount
    // entry.
    if (in.amount <= kZero) throw PostingError("zero-amount");
    if (in.discount < kZero) throw PostingError("negative-discount", text(in.discount));
    if (in.moneyLedgerId == in.counterLedgerId) throw PostingError("same-ledger");
    std::vector<Entry> out;
    // For a receipt of 10000 with discount 500: money +10000, discount allowed +500, counter
    // -10500. A payment mirrors this: counter +10500, discount received -500, money -10000.
    if (in.type == VoucherType::Receipt) {
        emit(out, in.moneyLedgerId, in.amount);
        emit(out, l.discountAllowed, in.discount);
        emit(out, in.counterLedgerId, -(in.amount + in.discount));
    } else {
        emit(out, in.counterLedgerId, in.amount + in.discount);
        emit(out, l.discountReceived, -in.discount);
        emit(out, in.moneyLedgerId, -in.amount);
    }
    return out;
}

std::vector<Entry> contraEntries(const ContraPosting& in) {
    if (in.amount <= kZero) throw PostingError("zero-amount");
    if (in.fromLedgerId == in.toLedgerId) throw PostingError("same-ledger");
    // Money goes into toLedgerId (a debit) and out of fromLedgerId (a credit).
    return {{in.toLedgerId, in.amount}, {in.fromLedgerId, -in.amount}};
}

std::vector<Entry> journalEntries(const JournalPosting& in) {
    std::vector<Entry> out;
    for (const auto& e : in.entries) emit(out, e.ledgerId, e.amount);
    // This test runs after emit, so a journal whose every line is 0 counts as empty just like one
    // with no lines.
    if (out.empty()) throw PostingError("zero-amount");
    return out;
}

}  // namespace

SystemLedgers readSystemLedgers(db::Conn& book) {
    const auto ids = company::systemLedgers(book);
    SystemLedgers l;
    l.cash = ids.at("cash");
    l.bank = ids.at("bank");
    l.capital = ids.at("capital");
    l.suspense = ids.at("suspense");
    l.sales = ids.at("sales");
    l.purchase = ids.at("purchase");
    l.outputCgst = ids.at("outputCgst");
    l.outputSgst = ids.at("outputSgst");
    l.outputIgst = ids.at("outputIgst");
    l.outputCess = ids.at("outputCess");
    l.inputCgst = ids.at("inputCgst");
    l.inputSgst = ids.at("inputSgst");
    l.inputIgst = ids.at("inputIgst");
    l.inputCess = ids.at("inputCess");
    l.roundOff = ids.at("roundOff");
    l.discountAllowed = ids.at("discountAllowed");
    l.discountReceived = ids.at("discountReceived");
    return l;
}

std::vector<Entry> postingRules(const PostingInput& input, const SystemLedgers& ledgers) {
    std::vector<Entry> entries;
    // NoPosting matches no branch. The empty list passes the balance check and is returned as is.
    if (const auto* t = std::get_if<TradePosting>(&input))
        entries = tradeEntries(*t, ledgers);
    else if (const auto* m = std::get_if<MoneyPosting>(&input))
        entries = moneyEntries(*m, ledgers);
    else if (const auto* c = std::get_if<ContraPosting>(&input))
        entries = contraEntries(*c);
    else if (const auto* j = std::get_if<JournalPosting>(&input))
        entries = journalEntries(*j);

    // Every shape is checked here. Given their own checks, the trade, money and contra builders
    // balance by construction, so in practice only a journal arrives unbalanced.
    Paise sum{};
    for (const auto& e : entries) sum += e.amount;
    if (sum != kZero) throw PostingError("unbalanced", "entries sum to " + text(sum));
    return entries;
}

// Flips each sign and keeps the order. Posting the result takes a stored voucher's effect back
// out.
std::vector<Entry> negateEntries(std::span<const Entry> entries) {
    std::vector<Entry> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back({e.ledgerId, -e.amount});
    return out;
}

// Merges by ledger first, then drops the nets that came to zero. A ledger seen first can therefore
// vanish while a later one keeps its place.
std::vector<Entry> netByLedger(std::span<const Entry> entries) {
    Accumulator acc;
    for (const auto& e : entries) acc.add(e.ledgerId, e.amount);
    std::vector<Entry> out;
    for (const auto& e : acc.entries()) emit(out, e.ledgerId, e.amount);
    return out;
}

}  // namespace app::posting
