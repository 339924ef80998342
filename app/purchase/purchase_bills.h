#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/purchase/purchase_state.h"

// The supplier bills and returns as the list and purchase entry read them.
namespace app::purchase {

struct BillRow {
    std::int64_t id = 0;
    Kind kind = Kind::Purchase;
    std::string number{};
    std::string date{};
    std::string partyName{};
    std::optional<std::int64_t> partyId{};
    std::string refNo{};
    Paise total{0};
    Paise paid{0};
    bool cancelled = false;
    std::int64_t lineCount = 0;
    bool operator==(const BillRow&) const = default;
};

struct BillFilter {
    std::optional<std::int64_t> partyId{};
    bool includeCancelled = false;
    std::int64_t limit = 200;
};
// Purchases and returns not deleted, newest date first, then highest id.
std::vector<BillRow> listPurchaseBills(db::Conn& book, const BillFilter& filter);

enum class BillStatus { Cancelled, Paid, Udhaar, Left };
struct StatusOf {
    BillStatus status = BillStatus::Paid;
    Paise left{0};  // Udhaar and Left: what is still to pay
};
// A return is settled by being made; a purchase is on udhaar when nothing was
// paid and part-paid while something is left.
StatusOf billStatus(const BillRow& row);

// "This month" over the rows loaded: active purchases dated in the month less
// active returns dated in it. `month` is "YYYY-MM".
Paise monthTotal(const std::vector<BillRow>& rows, std::string_view month);

// Whether the list offers Change and Return goods on the row: not on a
// cancelled one, and Return goods only on a purchase.
bool mayChange(const BillRow& row);
bool mayReturn(const BillRow& row);

struct OpenedPurchase {
    State state{};
    std::string number{};     // of the bill opened
    bool showBatches = false;  // a line of it had a batch
};
// The saved bill as purchase entry changes it: its own kind, dates, payment
// (paid empty when paid in full), note and lines with their batches. Nothing
// when the voucher is not a purchase or return in the books.
std::optional<OpenedPurchase> openForChange(db::Conn& book, std::int64_t voucherId);
// A return of `billId` dated today, on udhaar, each line at what is left to
// send back (lines with nothing left are dropped).
std::optional<OpenedPurchase> openReturnOf(db::Conn& book, std::int64_t billId, const Clock& clock);

// The live party whose GSTIN is `gstin` ignoring case, else the one whose name
// is the trimmed `name` ignoring case.
std::optional<std::int64_t> findSupplier(db::Conn& book, std::string_view gstin,
                                         std::string_view name);

struct ReturnableBill {
    std::int64_t id = 0;
    std::string billNo{};  // the supplier's, else ours
    std::string date{};
    Paise total{0};
};
// For "Return against bill": the supplier's active purchases among their 30
// latest purchase documents.
std::vector<ReturnableBill> returnableBills(db::Conn& book, std::int64_t partyId);

// An item as purchase entry's picker offers it.
struct PurchaseItem {
    PickedItem item{};
    std::string nameLocal{}, sku{}, barcode{};
    bool tracksBatches = false;
    std::int64_t useCount = 0;
};
// The live goods, most used first, then by name.
std::vector<PurchaseItem> purchaseItems(db::Conn& book);

// The shop's state code, and a party's (empty when it has none).
std::string shopStateCode(db::Conn& book);
std::string partyStateCode(db::Conn& book, std::int64_t partyId);

// The supplier's balance as the ledger keeps it (what the shop owes is below 0).
Paise supplierBalance(db::Conn& book, std::int64_t partyId);

}  // namespace app::purchase
