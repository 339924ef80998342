#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace app::posting {

// The `type` of a voucher row, in the order of the column's CHECK set.
enum class VoucherType {
    Quotation,
    Proforma,
    SalesOrder,
    DeliveryChallan,
    Sale,
    CreditNote,  // a sale return
    DebitNote,   // a purchase return
    Purchase,
    Receipt,
    Payment,
    Contra,
    Journal,
    StockJournal,
    PhysicalStock,
};

std::string_view voucherTypeCode(VoucherType type);
std::optional<VoucherType> voucherTypeFromCode(std::string_view code);
std::span<const VoucherType> allVoucherTypes();

// Which of the four GST documents post to the books: the sales side uses the
// output ledgers, the purchase side the input ones.
bool postsTradeEntries(VoucherType type);
// -1 stock out, +1 stock in, 0 for types that move no stock here.
int stockSign(VoucherType type);
// The `kind` of the stock movements a type writes; empty when it writes none.
std::string_view stockKind(VoucherType type);

// Modes money can be settled in; `credit` and `split` exist only as header
// summaries, never as a payment row.
enum class PaymentMode { Cash, Upi, Card, Cheque, Bank };

std::string_view paymentModeCode(PaymentMode mode);
std::optional<PaymentMode> paymentModeFromCode(std::string_view code);

}  // namespace app::posting
