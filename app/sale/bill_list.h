#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/units/money.h"
#include "app/db/book.h"
#include "app/posting/changes.h"
#include "app/posting/voucher_posting.h"
#include "app/sale/sale_extras.h"
#include "app/sale/sale_state.h"

// Finding a sale document again and acting on it: the list with its chips,
// the view of one document, cancel and its undo, the repeat schedule and the
// delivery status.
namespace app::sale {

enum class BillFilter { All, Today, Week, Udhaar, Cancelled };
// "all", "today", …: the chips' codes; anything else reads as All.
std::string billFilterCode(BillFilter filter);
BillFilter billFilterFromCode(std::string_view code);

// The list shows this many at first, and "Show more" adds as many again.
inline constexpr int kBillPage = 60;

struct BillRow {
    std::int64_t id = 0;
    std::string type{};  // the voucher's type code
    std::string number{};
    std::string date{};
    std::optional<std::int64_t> partyId{};
    std::string partyName{};  // the party's name now, else the name typed on the bill
    Paise total{0};
    Paise paid{0};
    std::string paymentMode{};
    std::string status{};
    std::string createdAt{};
    std::int64_t items = 0;  // voucher lines
    bool operator==(const BillRow&) const = default;
};

// The first day of the week holding `date`: weeks start on Monday.
std::string weekStart(std::string_view date);

// The search as the list uses it: trimmed, without a leading "#".
std::string billSearchText(std::string_view typed);

// Newest first (date, then id), at most `limit` rows. A search matches a
// number beginning with it, a party whose name or local name holds it or
// whose phone begins with it, or a walk-in bill whose typed name holds it;
// what was typed is matched literally, "%" and "_" included.
std::vector<BillRow> listBills(db::Conn& book, BillFilter filter, std::string_view search,
                               int limit, const Clock& clock);

struct BillCounts {
    std::int64_t all = 0, today = 0, week = 0, udhaar = 0, cancelled = 0;
    bool operator==(const BillCounts&) const = default;
};
BillCounts billCounts(db::Conn& book, const Clock& clock);

enum class BadgeKind { None, Cancelled, Converted, Udhaar, Paid };
struct Badge {
    BadgeKind kind = BadgeKind::None;
    Paise udhaar{0};  // for BadgeKind::Udhaar
};
Badge statusBadge(std::string_view type, std::string_view status, Paise total, Paise paid);

// The sum under the list: only bills (no returns, quotations or challans)
// that stand, rounded to whole rupees.
std::int64_t listTotalRupees(const std::vector<BillRow>& rows);

// The documents an active one of `type` can be turned into.
std::vector<DocType> conversionTargets(DocType type);

struct BillLine {
    std::optional<std::int64_t> itemId{};
    std::string name{};       // the item's name, else the line's description
    std::string nameLocal{};  // the item's local name, when it has one
    std::string unit{};       // unit code
    MilliQty qty{0};          // with any free quantity
};

struct BillReturn {
    std::int64_t id = 0;
    std::string number{};
    Paise total{0};
};

struct BillView {
    std::int64_t id = 0;
    DocType type = DocType::Sale;
    std::string number{}, date{}, status{}, cancelReason{}, createdAt{};
    std::optional<std::int64_t> partyId{};
    std::string partyName{}, partyNameLocal{};
    Paise total{0}, paid{0}, cashPaid{0};
    std::int64_t version = 0;
    std::vector<BillLine> lines{};
    std::optional<ExtrasRow> extras{};
    std::vector<posting::VersionRecord> history{};  // newest first
    std::vector<BillReturn> returns{};              // active returns against it

    bool active() const { return status == "active"; }
};

// Nothing for a voucher that is gone, deleted or not a sale document.
std::optional<BillView> loadBillView(db::Conn& book, std::int64_t voucherId);

struct HistoryEntry {
    bool cancellation = false;
    std::string date{};                 // local date of the change
    std::vector<std::string> changes{};  // described, each once
    std::string reason{};               // empty for none and for an undo
};
std::vector<HistoryEntry> describeHistory(const std::vector<posting::VersionRecord>& history,
                                          const posting::TextOf& textOf);

// What cancelling would do, for the question before it.
struct StockBack {
    std::string item{};
    MilliQty qty{0};
    std::string unit{};
};
struct CancelEffects {
    std::optional<Paise> udhaarDown{};  // the party's udhaar goes down by it
    std::optional<Paise> cashOut{};     // comes out of today's cash
    std::vector<StockBack> stock{};     // at most four lines
};
// `localNames`: items by their local name where they have one (the Hindi
// interface).
enum class ItemNames { English, Local };
CancelEffects cancelEffects(const BillView& bill, ItemNames names);

// What undoing a cancel needs.
struct CancelledBill {
    std::int64_t voucherId = 0;
    std::string number{};
    std::vector<posting::Change> changes{};
    std::int64_t keptVersion = 0;
    std::vector<std::int64_t> chequesCancelled{};
};

// The document cancelled with `reason` (needs `bill.cancel`), its serials in
// stock again and its pending cheque cancelled, all in the caller's
// transaction. A blank reason is refused (`cancelReasonNeeded`).
CancelledBill cancelBill(db::Tx& tx, std::int64_t voucherId, std::string_view reason,
                         std::int64_t userId, std::optional<std::string_view> ownerPin,
                         const Clock& clock);
// Brings back the version before the cancel, marks its serials sold again and
// its cheques pending.
void undoCancelBill(db::Tx& tx, const CancelledBill& cancelled, std::int64_t userId,
                    std::optional<std::string_view> ownerPin, const Clock& clock);

// Sets or clears (no `every`) the repeat schedule of an active bill. The day
// is the bill's day of the month; the next date counts from the bill's date,
// or from today once that is later. Gives the next date, or nothing when
// cleared.
std::optional<std::string> setRepeat(db::Tx& tx, std::int64_t voucherId,
                                     std::optional<RepeatEvery> every, std::int64_t userId,
                                     std::optional<std::string_view> ownerPin, const Clock& clock);

// "pending", "out" or "delivered"; delivered_at is today for delivered only.
void setDeliveryStatus(db::Tx& tx, std::int64_t voucherId, std::string_view status,
                       std::int64_t userId, std::optional<std::string_view> ownerPin,
                       const Clock& clock);

struct RepeatRow {
    std::int64_t id = 0;
    std::string number{};
    std::string partyName{};  // empty for a walk-in
    RepeatEvery every = RepeatEvery::Month;
    std::string next{};
    Paise total{0};
    std::int64_t daysDue = 0;  // above 0: overdue by that many days; below: days to go
};
// Active, not deleted, scheduled; by next date, then id.
std::vector<RepeatRow> repeatBills(db::Conn& book, const Clock& clock);

}  // namespace app::sale
