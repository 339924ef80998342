#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/sale/sale_state.h"

// What a sale document carries beside its voucher (sale_bill_extras): typed
// fields, commission, delivery, order stage and the repeat schedule.
namespace app::sale {

// One row as stored, every column, so an undo can put it back exactly.
struct ExtrasRow {
    std::int64_t voucherId = 0;
    std::string customFields = "{}";  // JSON text as stored
    std::optional<std::string> commissionName{};
    std::int64_t commissionAmount = 0;
    std::optional<std::string> deliveryStatus{}, deliveryAddress{}, deliveryVehicle{},
        deliveredAt{};
    std::optional<std::string> orderStage{};
    std::optional<std::string> repeatEvery{};
    std::optional<std::int64_t> repeatDay{};
    std::optional<std::string> repeatNext{};
    std::string updatedAt{};
    bool operator==(const ExtrasRow&) const = default;
};

std::optional<ExtrasRow> readExtrasRow(db::Conn& book, std::int64_t voucherId);
// Writes the row back as it was read, or removes the voucher's row when it
// had none.
void restoreExtrasRow(db::Tx& tx, std::int64_t voucherId, const std::optional<ExtrasRow>& row);

// The shop's `deliveries` feature switch.
enum class Deliveries { Off, On };

// The extras of a saved document. A delivery status or order stage already
// set (the delivery on its way, the order being packed) is kept; a new one
// starts `pending` for a challan or an address when deliveries are on, and
// `new` for a sales order. A voucher that had no row gets one only when
// something is worth keeping; repeat schedule and delivery date are left as
// they are. Refuses a commission below 0 (`negativeValue`).
void writeExtras(db::Tx& tx, std::int64_t voucherId, DocType type, const Extras& extras,
                 Deliveries deliveries, const Clock& clock);

enum class RepeatEvery { Week, Month };
std::optional<RepeatEvery> repeatEveryFromCode(std::string_view code);

// A week later; or, a month later, in the next month on `day` (else the
// date's own day), lowered to that month's last day.
std::string nextRepeatDate(std::string_view date, RepeatEvery every, std::optional<int> day);

// Where a repeat schedule stood before a repeat bill moved it on.
struct RepeatMove {
    std::int64_t sourceId = 0;
    std::optional<std::string> previousNext{};
    bool operator==(const RepeatMove&) const = default;
};

// After a repeat of `sourceId` dated `billDate` is saved: its next date moves
// to the one after `billDate`. Nothing when the source has no schedule.
std::optional<RepeatMove> moveRepeatOn(db::Tx& tx, std::int64_t sourceId,
                                       const std::string& billDate, const Clock& clock);
void undoRepeatMove(db::Tx& tx, const RepeatMove& move, const Clock& clock);

}  // namespace app::sale
