/*
 * Maps voucher types and payment modes to their stored text codes and back, and gives each voucher
 * type its stock behaviour, all from constant tables. Enum-to-code lookups index a table by the
 * enum's numeric value, so table order matters. Code-to-enum lookups scan the table and return no
 * value for unknown text.
 */
#include "app/posting/voucher_types.h"

#include <array>
#include <utility>

namespace app::posting {

namespace {

// One row per voucher type: its stored code, its stock direction (-1 out, +1 in, 0 none) and the
// movement kind it writes, which is empty whenever the sign is 0.
struct TypeInfo {
    VoucherType type;
    std::string_view code;
    int stockSign;
    std::string_view stockKind;
};

// Rows must stay in enum order. The static_assert below stops the build if row i does not hold
// enum value i.
constexpr std::array<TypeInfo, 14> kTypes{{
    {VoucherType::Quotation, "quotation", 0, ""},
    {VoucherType::Proforma, "proforma", 0, ""},
    {VoucherType::SalesOrder, "sales_order", 0, ""},
    {VoucherType::DeliveryChallan, "delivery_challan", -1, "challan"},
    {VoucherType::Sale, "sale", -1, "sale"},
    {VoucherType::CreditNote, "credit_note", 1, "sale_return"},
    {VoucherType::DebitNote, "debit_note", -1, "purchase_return"},
    {VoucherType::Purchase, "purchase", 1, "purchase"},
    {VoucherType::Receipt, "receipt", 0, ""},
    {VoucherType::Payment, "payment", 0, ""},
    {VoucherType::Contra, "contra", 0, ""},
    {VoucherType::Journal, "journal", 0, ""},
    {VoucherType::StockJournal, "stock_journal", 0, ""},
    {VoucherType::PhysicalStock, "physical_stock", 0, ""},
}};

// allVoucherTypes returns a span over this static array, so the span stays valid for the whole
// run.
constexpr std::array<VoucherType, 14> kAll{
    VoucherType::Quotation,       VoucherType::Proforma,      VoucherType::SalesOrder,
    VoucherType::DeliveryChallan, VoucherType::Sale,          VoucherType::CreditNote,
    VoucherType::DebitNote,       VoucherType::Purchase,      VoucherType::Receipt,
    VoucherType::Payment,         VoucherType::Contra,        VoucherType::Journal,
    VoucherType::StockJournal,    VoucherType::PhysicalStock,
};

// info() finds a type by its enum value.
static_assert([] {
    for (std::size_t i = 0; i < kTypes.size(); ++i)
        if (static_cast<std::size_t>(kTypes[i].type) != i) return false;
    return true;
}());

const TypeInfo& info(VoucherType type) {
    return kTypes[static_cast<std::size_t>(type)];
}

// paymentModeCode indexes this by enum value, so the rows follow PaymentMode's declaration order.
constexpr std::array<std::pair<PaymentMode, std::string_view>, 5> kModes{{
    {PaymentMode::Cash, "cash"},
    {PaymentMode::Upi, "upi"},
    {PaymentMode::Card, "card"},
    {PaymentMode::Cheque, "cheque"},
    {PaymentMode::Bank, "bank"},
}};

}  // namespace

std::string_view voucherTypeCode(VoucherType type) {
    return info(type).code;
}

// The match is exact and case-sensitive: "sale" gives Sale, but "Sale" gives no value.
std::optional<VoucherType> voucherTypeFromCode(std::string_view code) {
    for (const auto& t : kTypes)
        if (t.code == code) return t.type;
    return std::nullopt;
}

std::span<const VoucherType> allVoucherTypes() {
    return kAll;
}

// DeliveryChallan moves stock out (sign -1) but returns false here, so stock and trade posting are
// decided separately.
bool postsTradeEntries(VoucherType type) {
    return type == VoucherType::Sale || type == VoucherType::CreditNote ||
           type == VoucherType::Purchase || type == VoucherType::DebitNote;
}

int stockSign(VoucherType type) {
    return info(type).stockSign;
}

std::string_view stockKind(VoucherType type) {
    return info(type).stockKind;
}

std::string_view paymentModeCode(PaymentMode mode) {
    return kModes[static_cast<std::size_t>(mode)].second;
}

std::optional<PaymentMode> paymentModeFromCode(std::string_view code) {
    for (const auto& [mode, text] : kModes)
        if (text == code) return mode;
    return std::nullopt;
}

}  // namespace app::posting
