/*
 * Converts sale documents, and the way their screen was opened, to and from JSON drafts. Each enum
 * travels as a short text code, and one table per enum serves both directions. Writing builds the
 * JSON straight from the fields. Reading goes through small getters that take a field only when it
 * is present, of the right JSON kind and within its unit's limit; otherwise the field gets its
 * fresh value. Every getter first checks that its parent is an object, so a damaged sub-object
 * such as split or cheque yields fresh fields instead of an exception.
 */
#include "app/sale/sale_state.h"

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "app/core/utf8.h"

namespace app::sale {

namespace {

using nlohmann::json;

// Linear search that returns the enum value of the first matching code; an unknown or misspelt
// code gives none, so each caller picks its own default.
template <class E, std::size_t N>
std::optional<E> fromCode(const std::array<std::pair<E, std::string_view>, N>& codes,
                          std::string_view code) {
    for (const auto& [value, text] : codes) {
        if (text == code) return value;
    }
    return std::nullopt;
}

// Reverse lookup; a value missing from the table, such as an enum cast from an out-of-range
// integer, comes back as the first entry's code, so writing always produces some code.
template <class E, std::size_t N>
std::string_view toCode(const std::array<std::pair<E, std::string_view>, N>& codes, E value) {
    for (const auto& [v, text] : codes) {
        if (v == value) return text;
    }
    return codes[0].second;
}

// Each table lists every enumerator once; these codes are what drafts store, so renaming one makes
// drafts already written read back as the fallback.
constexpr std::array<std::pair<DocType, std::string_view>, 6> kDocTypes{{
    {DocType::Sale, "sale"},
    {DocType::Quotation, "quotation"},
    {DocType::Proforma, "proforma"},
    {DocType::SalesOrder, "sales_order"},
    {DocType::DeliveryChallan, "delivery_challan"},
    {DocType::CreditNote, "credit_note"},
}};

constexpr std::array<std::pair<Pay, std::string_view>, 5> kPays{{
    {Pay::Cash, "cash"},
    {Pay::Upi, "upi"},
    {Pay::Credit, "credit"},
    {Pay::Split, "split"},
    {Pay::Cheque, "cheque"},
}};

constexpr std::array<std::pair<Mode, std::string_view>, 5> kModes{{
    {Mode::New, "new"},
    {Mode::Edit, "edit"},
    {Mode::Return, "return"},
    {Mode::Convert, "convert"},
    {Mode::Repeat, "repeat"},
}};

// Reading a draft: every getter gives nothing unless the field is there and
// of the right kind, so one damaged field costs only that field.
const json* field(const json& j, const char* key) {
    // A non-object parent, such as an array where split was expected, makes every lookup under it
    // miss.
    if (!j.is_object()) return nullptr;
    const auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
}

// Accepts only JSON integers within plus or minus limit; floats, strings, booleans and null give
// none, so 1.5 or "2" is treated like a missing field.
std::optional<std::int64_t> intOf(const json* v, std::int64_t limit) {
    if (v == nullptr) return std::nullopt;
    std::int64_t n = 0;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        // Checked before the cast: 18446744073709551615 would otherwise wrap to -1 and pass the
        // range test below.
        if (u > static_cast<std::uint64_t>(limit)) return std::nullopt;
        n = static_cast<std::int64_t>(u);
    } else if (v->is_number_integer()) {
        n = v->get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    // Amounts past the accepted range would only overflow later, in the
    // totals of a screen that cannot say why.
    if (n > limit || n < -limit) return std::nullopt;
    return n;
}

// Ids use the full int64 range, so negative ids are kept; only non-integers and unsigned values
// above the int64 maximum are refused.
std::optional<std::int64_t> idOf(const json& j, const char* key) {
    return intOf(field(j, key), std::numeric_limits<std::int64_t>::max());
}

// Out-of-range or wrong-kind values give the fallback rather than being clamped, so
// 9000000000000000001 paise becomes 0, not kMaxPaise.
std::int64_t intOr(const json& j, const char* key, std::int64_t limit, std::int64_t fallback) {
    return intOf(field(j, key), limit).value_or(fallback);
}

Paise paiseOr(const json& j, const char* key) {
    return Paise{intOr(j, key, kMaxPaise, 0)};
}

MilliQty qtyOr(const json& j, const char* key) {
    return MilliQty{intOr(j, key, kMaxMilliQty, 0)};
}

BasisPoints rateOr(const json& j, const char* key) {
    return BasisPoints{intOr(j, key, kMaxBasisPoints, 0)};
}

std::string textOr(const json& j, const char* key) {
    const json* v = field(j, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<std::string> codeOf(const json& j, const char* key) {
    const json* v = field(j, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> boolOf(const json& j, const char* key) {
    const json* v = field(j, key);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

template <class T>
json optionalJson(const std::optional<T>& v) {
    // An empty optional is written as JSON null, which intOf and boolOf read back as none, so
    // absence survives the round trip.
    return v ? json(*v) : json(nullptr);
}

json optionalCount(const std::optional<Paise>& v) {
    return v ? json(v->count()) : json(nullptr);
}

json lineToJson(const SaleLine& l) {
    return {
        {"key", l.key},
        {"itemId", optionalJson(l.itemId)},
        {"name", l.name},
        {"nameLocal", l.nameLocal},
        {"unit", l.unit},
        {"unitDecimals", l.unitDecimals},
        {"hsn", l.hsn},
        {"qty", l.qty.count()},
        {"rate", l.rate.count()},
        {"baseRate", l.baseRate.count()},
        {"gstRate", l.gstRate.count()},
        {"cessRate", l.cessRate.count()},
        {"costRate", l.costRate.count()},
        {"batchId", optionalJson(l.batchId)},
        {"batchNo", l.batchNo},
        {"expiry", l.expiry},
        {"serials", l.serials},
        {"maxQty", l.maxQty ? json(l.maxQty->count()) : json(nullptr)},
        {"returnOfLine", optionalJson(l.returnOfLine)},
        {"storedDiscount", optionalCount(l.storedDiscount)},
        {"storedQty", l.storedQty.count()},
    };
}

SaleLine lineFromJson(const json& j) {
    SaleLine l;
    l.key = textOr(j, "key");
    l.itemId = idOf(j, "itemId");
    l.name = textOr(j, "name");
    l.nameLocal = textOr(j, "nameLocal");
    l.unit = textOr(j, "unit");
    // Limit 3 rejects anything above three decimals, and the next line clamps negatives that
    // passed the plus-or-minus 3 check, so unitDecimals ends in 0..3; both 9 and -2 become 0.
    l.unitDecimals = static_cast<int>(intOr(j, "unitDecimals", 3, 0));
    if (l.unitDecimals < 0) l.unitDecimals = 0;
    l.hsn = textOr(j, "hsn");
    l.qty = qtyOr(j, "qty");
    l.rate = paiseOr(j, "rate");
    l.baseRate = paiseOr(j, "baseRate");
    l.gstRate = rateOr(j, "gstRate");
    l.cessRate = rateOr(j, "cessRate");
    l.costRate = paiseOr(j, "costRate");
    l.batchId = idOf(j, "batchId");
    l.batchNo = textOr(j, "batchNo");
    l.expiry = textOr(j, "expiry");
    // Non-string entries are dropped one by one, so ["A", 3, null] keeps just "A".
    if (const json* serials = field(j, "serials"); serials != nullptr && serials->is_array()) {
        for (const auto& s : *serials) {
            if (s.is_string()) l.serials.push_back(s.get<std::string>());
        }
    }
    // Assigned only when valid, so a missing or bad maxQty stays none instead of becoming a limit
    // of zero; storedDiscount below works the same way.
    if (auto max = intOf(field(j, "maxQty"), kMaxMilliQty)) l.maxQty = MilliQty{*max};
    l.returnOfLine = idOf(j, "returnOfLine");
    if (auto d = intOf(field(j, "storedDiscount"), kMaxPaise)) l.storedDiscount = Paise{*d};
    l.storedQty = qtyOr(j, "storedQty");
    return l;
}

}  // namespace

std::string_view docTypeCode(DocType type) {
    return toCode(kDocTypes, type);
}

std::optional<DocType> docTypeFromCode(std::string_view code) {
    return fromCode(kDocTypes, code);
}

std::string_view payCode(Pay pay) {
    return toCode(kPays, pay);
}

std::optional<Pay> payFromCode(std::string_view code) {
    return fromCode(kPays, code);
}

std::string_view modeCode(Mode mode) {
    return toCode(kModes, mode);
}

std::optional<Mode> modeFromCode(std::string_view code) {
    return fromCode(kModes, code);
}

// A walk-in name of only spaces counts as empty; discount, coupon, payment and extras are not
// looked at.
bool isEmpty(const SaleState& state) {
    return state.lines.empty() && !state.partyId && utf8::trimmed(state.walkInName).empty();
}

json stateToJson(const SaleState& s) {
    json lines = json::array();
    for (const auto& line : s.lines) lines.push_back(lineToJson(line));
    json custom = json::object();
    for (const auto& [id, value] : s.extras.custom) custom[id] = value;
    return {
        {"type", docTypeCode(s.type)},
        {"date", s.date},
        {"partyId", optionalJson(s.partyId)},
        {"partyName", s.partyName},
        {"walkInName", s.walkInName},
        {"lines", std::move(lines)},
        {"discountKind", s.discountKind == DiscountKind::Percent ? "percent" : "amount"},
        {"discountValue", s.discountValue},
        {"coupon", s.coupon},
        {"pay", payCode(s.pay)},
        {"split",
         {{"cash", s.split.cash.count()},
          {"upi", s.split.upi.count()},
          {"card", s.split.card.count()}}},
        {"cheque", {{"number", s.cheque.number}, {"bank", s.cheque.bank}, {"date", s.cheque.date}}},
        {"tendered", optionalCount(s.tendered)},
        {"extras",
         {{"custom", std::move(custom)},
          {"commissionName", s.extras.commissionName},
          {"commissionAmount", s.extras.commissionAmount.count()},
          {"deliveryAddress", s.extras.deliveryAddress},
          {"deliveryVehicle", s.extras.deliveryVehicle},
          {"note", s.extras.note}}},
        {"sourceId", optionalJson(s.sourceId)},
        {"editingId", optionalJson(s.editingId)},
    };
}

SaleState stateFromJson(const json& j) {
    SaleState s;
    if (!j.is_object()) return s;
    // A missing type keeps the default, and an unknown code such as "purchase" also falls back to
    // Sale.
    if (auto code = codeOf(j, "type")) s.type = docTypeFromCode(*code).value_or(DocType::Sale);
    s.date = textOr(j, "date");
    s.partyId = idOf(j, "partyId");
    s.partyName = textOr(j, "partyName");
    s.walkInName = textOr(j, "walkInName");
    // Entries that are not objects are skipped rather than read as blank lines, so [line, 5, null]
    // gives one line.
    if (const json* lines = field(j, "lines"); lines != nullptr && lines->is_array()) {
        for (const auto& line : *lines) {
            if (line.is_object()) s.lines.push_back(lineFromJson(line));
        }
    }
    // Anything other than the exact string "percent", including a missing field, reads as an
    // amount.
    s.discountKind =
        codeOf(j, "discountKind") == "percent" ? DiscountKind::Percent : DiscountKind::Amount;
    // discountKind must be read first, because it picks the limit: basis points for a percent,
    // paise for an amount.
    s.discountValue =
        intOr(j, "discountValue",
              s.discountKind == DiscountKind::Percent ? kMaxBasisPoints : kMaxPaise, 0);
    s.coupon = textOr(j, "coupon");
    if (auto code = codeOf(j, "pay")) s.pay = payFromCode(*code).value_or(Pay::Cash);
    // A split that is not an object still replaces the default, but every paiseOr under it misses,
    // giving zero parts.
    if (const json* split = field(j, "split")) {
        s.split = {paiseOr(*split, "cash"), paiseOr(*split, "upi"), paiseOr(*split, "card")};
    }
    if (const json* cheque = field(j, "cheque")) {
        s.cheque = {textOr(*cheque, "number"), textOr(*cheque, "bank"), textOr(*cheque, "date")};
    }
    // Stays none unless the value is a valid integer, so a tendered string like "500" leaves no
    // amount.
    if (auto t = intOf(field(j, "tendered"), kMaxPaise)) s.tendered = Paise{*t};
    if (const json* extras = field(j, "extras")) {
        if (const json* custom = field(*extras, "custom");
            custom != nullptr && custom->is_object()) {
            for (const auto& [id, value] : custom->items()) {
                // Only string values are kept; a custom field with a number value is dropped while
                // its siblings stay.
                if (value.is_string()) s.extras.custom[id] = value.get<std::string>();
            }
        }
        s.extras.commissionName = textOr(*extras, "commissionName");
        s.extras.commissionAmount = paiseOr(*extras, "commissionAmount");
        s.extras.deliveryAddress = textOr(*extras, "deliveryAddress");
        s.extras.deliveryVehicle = textOr(*extras, "deliveryVehicle");
        s.extras.note = textOr(*extras, "note");
    }
    s.sourceId = idOf(j, "sourceId");
    s.editingId = idOf(j, "editingId");
    return s;
}

json modeToJson(const ModeInfo& m) {
    return {
        {"mode", modeCode(m.mode)},
        {"originNumber", m.originNumber},
        {"originType", m.originType},
        {"editDate", m.editDate},
        {"repeatOf", optionalJson(m.repeatOf)},
        {"editVersion", optionalJson(m.editVersion)},
        {"priceInclusive", optionalJson(m.priceInclusive)},
        {"roundOff", optionalJson(m.roundOff)},
    };
}

// Follows stateFromJson: a non-object gives the default ModeInfo, and an unknown mode code falls
// back to New.
ModeInfo modeFromJson(const json& j) {
    ModeInfo m;
    if (!j.is_object()) return m;
    if (auto code = codeOf(j, "mode")) m.mode = modeFromCode(*code).value_or(Mode::New);
    m.originNumber = textOr(j, "originNumber");
    m.originType = textOr(j, "originType");
    m.editDate = textOr(j, "editDate");
    m.repeatOf = idOf(j, "repeatOf");
    m.editVersion = idOf(j, "editVersion");
    // boolOf accepts only JSON booleans, so 1 leaves priceInclusive as none rather than true.
    m.priceInclusive = boolOf(j, "priceInclusive");
    m.roundOff = boolOf(j, "roundOff");
    return m;
}

}  // namespace app::sale
