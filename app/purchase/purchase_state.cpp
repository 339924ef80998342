/*
 * Keeps a purchase or debit-note entry as plain data and turns it into a JSON draft, screen
 * totals, a save check and a posting voucher. newState starts a State, and addItem grows it using
 * keys from newLineKey. toJson and stateFromJson round-trip it, computeTotals totals it and
 * saveProblem gates the save. voucherInput maps it to posting::TradeInput and uses paidNow for the
 * payment part. The only state shared between calls is the counter inside newLineKey, and reading
 * falls back field by field, so a broken draft gives a partly fresh State instead of a JSON error.
 */
#include "app/purchase/purchase_state.h"

#include <algorithm>
#include <atomic>

#include "app/core/keys.h"
#include "app/core/utf8.h"

namespace app::purchase {

using nlohmann::json;

// Any kind other than Return is stored as purchase, and stateFromJson reads only debit_note back
// as Return.
std::string_view kindCode(Kind kind) { return kind == Kind::Return ? "debit_note" : "purchase"; }

// Credit breaks out of the switch and shares the final return, so an enum value outside the four
// listed also maps to credit.
std::string_view payCode(Pay pay) {
    switch (pay) {
        case Pay::Cash: return "cash";
        case Pay::Upi: return "upi";
        case Pay::Bank: return "bank";
        case Pay::Credit: break;
    }
    return "credit";
}

namespace {

// Inverse of payCode: an unknown, empty or missing code becomes Credit, the same as a fresh State.
Pay payFromCode(std::string_view code) {
    if (code == "cash") return Pay::Cash;
    if (code == "upi") return Pay::Upi;
    if (code == "bank") return Pay::Bank;
    return Pay::Credit;
}


// Gives fallback when the key is missing, is null or holds a type get<T> refuses. For example,
// {"qty":"x"} read as int64 gives 0 instead of throwing.
template <class T>
T read(const json& j, const char* name, T fallback) {
    const auto it = j.find(name);
    if (it == j.end() || it->is_null()) return fallback;
    try {
        return it->get<T>();
    } catch (const json::exception&) {
        return fallback;
    }
}

// Only integer JSON numbers count: a float, a numeric string or a missing key gives nullopt. It is
// also used for the money fields paid and printedTotal.
std::optional<std::int64_t> readId(const json& j, const char* name) {
    const auto it = j.find(name);
    if (it == j.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

// An absent id is written as null, which readId reads back as nullopt, so the round trip is exact.
json orNull(const std::optional<std::int64_t>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

// Both dates start as today, pay keeps its Credit default, and every other field starts empty.
State newState(Kind kind, std::string_view today) {
    State s;
    s.kind = kind;
    s.billDate = std::string(today);
    s.date = std::string(today);
    return s;
}

// Only these three fields are looked at, so a state with just a note or a party name typed still
// counts as empty. A bill number of only spaces counts as blank.
bool isEmpty(const State& state) {
    return state.lines.empty() && !state.partyId && utf8::trimmed(state.billNo).empty();
}

// Quantities, rates and GST rates are written as raw integer counts, and stateFromJson wraps them
// back into MilliQty, Paise and BasisPoints.
json toJson(const State& s) {
    json lines = json::array();
    for (const auto& l : s.lines)
        lines.push_back({{"key", l.key},
                         {"itemId", orNull(l.itemId)},
                         {"name", l.name},
                         {"unit", l.unit},
                         {"unitId", orNull(l.unitId)},
                         {"hsn", l.hsn},
                         {"qty", l.qty.count()},
                         {"rate", l.rate.count()},
                         {"gstRate", l.gstRate.count()},
                         {"batchNo", l.batchNo},
                         {"expiry", l.expiry},
                         {"readAs", l.readAs}});
    // An unset paid is written as null rather than 0, so "the whole total" survives a reload
    // instead of turning into nothing paid.
    return {{"kind", kindCode(s.kind)},
            {"partyId", orNull(s.partyId)},
            {"partyName", s.partyName},
            {"billNo", s.billNo},
            {"billDate", s.billDate},
            {"date", s.date},
            {"lines", std::move(lines)},
            {"pay", payCode(s.pay)},
            {"paid", s.paid ? json(s.paid->count()) : json(nullptr)},
            {"note", s.note},
            {"referenceVoucherId", orNull(s.referenceVoucherId)},
            {"printedTotal", s.printedTotal ? json(s.printedTotal->count()) : json(nullptr)}};
}

// Non-object input gives a default State (Purchase, Credit, no lines). Any single field that fails
// to read keeps its default while the rest still load.
State stateFromJson(const json& j) {
    State s;
    if (!j.is_object()) return s;
    s.kind = read<std::string>(j, "kind", "") == "debit_note" ? Kind::Return : Kind::Purchase;
    s.partyId = readId(j, "partyId");
    s.partyName = read<std::string>(j, "partyName", "");
    s.billNo = read<std::string>(j, "billNo", "");
    s.billDate = read<std::string>(j, "billDate", "");
    s.date = read<std::string>(j, "date", "");
    s.pay = payFromCode(read<std::string>(j, "pay", ""));
    // paid is set only from an integer, so a string or null leaves it unset, which paidNow treats
    // as the whole total.
    if (const auto paid = readId(j, "paid")) s.paid = Paise{*paid};
    s.note = read<std::string>(j, "note", "");
    s.referenceVoucherId = readId(j, "referenceVoucherId");
    if (const auto printed = readId(j, "printedTotal")) s.printedTotal = Paise{*printed};
    const auto lines = j.find("lines");
    if (lines != j.end() && lines->is_array())
        for (const auto& l : *lines) {
            // Non-object entries are dropped, but an object with bad fields still becomes a Line
            // with defaults in those fields.
            if (!l.is_object()) continue;
            Line line;
            line.key = read<std::string>(l, "key", "");
            line.itemId = readId(l, "itemId");
            line.name = read<std::string>(l, "name", "");
            line.unit = read<std::string>(l, "unit", "");
            line.unitId = readId(l, "unitId");
            line.hsn = read<std::string>(l, "hsn", "");
            line.qty = MilliQty{read<std::int64_t>(l, "qty", 0)};
            line.rate = Paise{read<std::int64_t>(l, "rate", 0)};
            line.gstRate = BasisPoints{read<std::int64_t>(l, "gstRate", 0)};
            line.batchNo = read<std::string>(l, "batchNo", "");
            line.expiry = read<std::string>(l, "expiry", "");
            line.readAs = read<std::string>(l, "readAs", "");
            s.lines.push_back(std::move(line));
        }
    return s;
}

// Pairs the caller's millisecond time with a process-wide atomic counter, so two keys made in the
// same millisecond, even on different threads, still differ.
std::string newLineKey(std::int64_t millis) {
    static std::atomic<std::uint64_t> counter{0};
    // Pre-increment makes the first counter part base36(1). The millis value is cast to unsigned,
    // so a negative time still yields a key.
    return base36(static_cast<std::uint64_t>(millis)) + "-" + base36(++counter);
}

// Every line goes in as GST-exclusive with round-off on, and the supplier's code fills the party
// state slot. Date, pay and party id play no part in the totals.
tax::BillResult computeTotals(const State& state, std::string_view shopStateCode,
                              std::string_view supplierStateCode) {
    std::vector<tax::LineInput> lines;
    lines.reserve(state.lines.size());
    for (const auto& l : state.lines)
        lines.push_back({.rate = l.rate, .qty = l.qty, .gstRate = l.gstRate, .inclusive = false});
    tax::BillContext context;
    context.shopStateCode = std::string(shopStateCode);
    context.partyStateCode = std::string(supplierStateCode);
    context.roundOff = true;
    return tax::computeBill(lines, context);
}

// With a total of 100000: Credit gives 0 whatever was typed; a typed 60000 gives 60000; 150000 is
// clamped to 100000; -5 gives 0; nothing typed gives 100000.
Paise paidNow(const State& state, Paise total) {
    if (state.pay == Pay::Credit) return Paise{0};
    const Paise typed = state.paid.value_or(total);
    return std::max(Paise{0}, std::min(total, typed));
}

// The difference is printed minus ours in paise, and 100 either side matches. Printed 100000
// matches 99900 and 100100 but not 100101.
bool matchesBill(Paise printedTotal, Paise total) {
    const std::int64_t diff = printedTotal.count() - total.count();
    return diff >= -100 && diff <= 100;
}

// Each rule runs over all lines before the next rule starts. So a line without an item anywhere is
// reported before a zero quantity on an earlier line.
std::optional<std::string_view> saveProblem(const State& state) {
    if (!state.partyId) return "pickSupplier";
    if (state.lines.empty()) return "addItem";
    for (const auto& l : state.lines)
        if (!l.itemId) return "pickItemForLine";
    for (const auto& l : state.lines)
        if (l.qty.count() <= 0) return "lineNoQuantity";
    for (const auto& l : state.lines)
        if (l.rate.count() <= 0) return "lineNoRate";
    return std::nullopt;
}

std::size_t addItem(State& state, const PickedItem& item, std::string_view newKey) {
    // The first line with the same item and a blank batch wins. A line with no itemId never equals
    // a picked item, and a batch of only spaces counts as blank.
    for (std::size_t i = 0; i < state.lines.size(); ++i) {
        auto& l = state.lines[i];
        if (l.itemId == item.itemId && utf8::trimmed(l.batchNo).empty()) {
            l.qty += MilliQty{kMilliPerUnit};
            return i;
        }
    }
    // A new line starts at one whole unit at the item's purchase rate, with batch, expiry and
    // readAs empty.
    Line line;
    line.key = std::string(newKey);
    line.itemId = item.itemId;
    line.name = item.name;
    line.unit = item.unit;
    line.unitId = item.unitId;
    line.hsn = item.hsn;
    line.qty = MilliQty{kMilliPerUnit};
    line.rate = item.purchaseRate;
    line.gstRate = item.gstRate;
    state.lines.push_back(std::move(line));
    return state.lines.size() - 1;
}

// batchIds is matched to lines by position. Lines past its end get no batchId, and extra entries
// are ignored.
posting::TradeInput voucherInput(const State& state, Paise total,
                                 const std::vector<std::optional<std::int64_t>>& batchIds) {
    posting::TradeInput in;
    in.type = state.kind == Kind::Return ? posting::VoucherType::DebitNote
                                         : posting::VoucherType::Purchase;
    in.date = state.date;
    in.partyId = state.partyId;
    // Exclusive pricing and rupee round-off are the same choices computeTotals passes to the tax
    // engine.
    in.pricing = posting::Pricing::Exclusive;
    in.roundOff = posting::RoundOff::ToRupee;
    in.referenceVoucherId = state.referenceVoucherId;
    // Bill number and note are trimmed only here; the State keeps them as typed.
    in.refNo = utf8::trimmed(state.billNo);
    in.refDate = state.billDate;
    in.narration = utf8::trimmed(state.note);
    for (std::size_t i = 0; i < state.lines.size(); ++i) {
        const auto& l = state.lines[i];
        posting::LineInput line;
        line.itemId = l.itemId;
        line.description = l.name;
        line.hsn = l.hsn;
        line.qty = l.qty;
        line.unitId = l.unitId;
        line.rate = l.rate;
        line.gstRate = l.gstRate;
        if (i < batchIds.size()) line.batchId = batchIds[i];
        in.lines.push_back(std::move(line));
    }
    // A debit note never carries a payment; for a purchase, paidNow clamps the amount to the
    // total.
    const Paise paid = state.kind == Kind::Return ? Paise{0} : paidNow(state, total);
    // A payment entry is added only when something is actually paid, so a cash bill with 0 typed
    // posts with no payment. Bank is the remaining non-credit mode.
    if (state.pay != Pay::Credit && paid.count() > 0) {
        posting::PaymentInput p;
        p.mode = state.pay == Pay::Cash  ? posting::PaymentMode::Cash
                 : state.pay == Pay::Upi ? posting::PaymentMode::Upi
                                         : posting::PaymentMode::Bank;
        p.amount = paid;
        in.payments.push_back(p);
    }
    return in;
}

}  // namespace app::purchase
