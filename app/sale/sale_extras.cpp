/*
 * Keeps the optional per-voucher extras row in sale_bill_extras: custom fields, commission,
 * delivery details and status, order stage and repeat schedule. writeExtras upserts what the bill
 * screen edits and leaves delivered_at and the repeat columns as they were. readExtrasRow and
 * restoreExtrasRow take a snapshot of a row and put it back, deleting the row when the snapshot
 * had none. moveRepeatOn pushes a source's repeat_next on from a new bill's date and returns the
 * old value, so undoRepeatMove can set it back.
 */
#include "app/sale/sale_extras.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "app/core/errors.h"
#include "app/core/utf8.h"

namespace app::sale {

namespace {

bool blank(std::string_view text) {
    return utf8::trimmed(text).empty();
}

}  // namespace

// Columns are read as stored, except that null custom fields read as an empty object and a null
// commission as 0.
std::optional<ExtrasRow> readExtrasRow(db::Conn& book, std::int64_t voucherId) {
    const auto rows = book.select(R"(
        SELECT voucher_id, custom_fields, commission_name, commission_amount, delivery_status,
               delivery_address, delivery_vehicle, delivered_at, order_stage, repeat_every,
               repeat_day, repeat_next, updated_at
        FROM sale_bill_extras
        WHERE voucher_id = ?)",
                                  {voucherId});
    if (rows.empty()) return std::nullopt;
    const auto r = rows[0];
    return ExtrasRow{.voucherId = r["voucher_id"].toInt(),
                     .customFields = r["custom_fields"].textOr("{}"),
                     .commissionName = r["commission_name"].optText(),
                     .commissionAmount = r["commission_amount"].intOr(0),
                     .deliveryStatus = r["delivery_status"].optText(),
                     .deliveryAddress = r["delivery_address"].optText(),
                     .deliveryVehicle = r["delivery_vehicle"].optText(),
                     .deliveredAt = r["delivered_at"].optText(),
                     .orderStage = r["order_stage"].optText(),
                     .repeatEvery = r["repeat_every"].optText(),
                     .repeatDay = r["repeat_day"].optInt(),
                     .repeatNext = r["repeat_next"].optText(),
                     .updatedAt = r["updated_at"].toText()};
}

// Puts the snapshot back whole, including updated_at and the repeat columns, over whatever the row
// holds now.
void restoreExtrasRow(db::Tx& tx, std::int64_t voucherId, const std::optional<ExtrasRow>& row) {
    if (!row) {
        tx.execute(R"(
            DELETE FROM sale_bill_extras
            WHERE voucher_id = ?)",
                   {voucherId});
        return;
    }
    tx.execute(
        R"(
        INSERT OR REPLACE INTO sale_bill_extras (voucher_id, custom_fields, commission_name, commission_amount, delivery_status, delivery_address, delivery_vehicle, delivered_at, order_stage, repeat_every, repeat_day, repeat_next, updated_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
        {voucherId, row->customFields, row->commissionName, row->commissionAmount,
         row->deliveryStatus, row->deliveryAddress, row->deliveryVehicle, row->deliveredAt,
         row->orderStage, row->repeatEvery, row->repeatDay, row->repeatNext, row->updatedAt});
}

void writeExtras(db::Tx& tx, std::int64_t voucherId, DocType type, const Extras& extras,
                 Deliveries deliveries, const Clock& clock) {
    // A negative commission is rejected before anything is read or written.
    if (extras.commissionAmount.count() < 0) throw AppError("negativeValue");
    const auto existing = readExtrasRow(tx, voucherId);

    // An existing status or stage is never reset here. Only a voucher without one gets a first
    // value: pending when deliveries are on and it is a challan or has an address, and new for a
    // sales order.
    std::optional<std::string> deliveryStatus = existing ? existing->deliveryStatus : std::nullopt;
    if (!deliveryStatus && deliveries == Deliveries::On &&
        (type == DocType::DeliveryChallan || !blank(extras.deliveryAddress)))
        deliveryStatus = "pending";
    std::optional<std::string> orderStage = existing ? existing->orderStage : std::nullopt;
    if (!orderStage && type == DocType::SalesOrder) orderStage = "new";

    // A value left blank is no value: an emptied field must not keep a row alive.
    nlohmann::json custom = nlohmann::json::object();
    for (const auto& [id, value] : extras.custom)
        if (!blank(value)) custom[id] = value;

    // A voucher that already has a row always writes, so cleared fields overwrite old values; an
    // address creates a row only through the pending status it brings.
    const bool worthARow = !custom.empty() || !blank(extras.commissionName) ||
                           extras.commissionAmount.count() > 0 || deliveryStatus || orderStage ||
                           existing;
    if (!worthARow) return;
    // On conflict the edited columns are replaced, while delivered_at and the repeat columns keep
    // their stored values.
    tx.execute(
        R"(
        INSERT INTO sale_bill_extras (voucher_id, custom_fields, commission_name, commission_amount, delivery_status, delivery_address, delivery_vehicle, order_stage, updated_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)
        ON CONFLICT (voucher_id) DO UPDATE
        SET custom_fields = excluded.custom_fields,
            commission_name = excluded.commission_name,
            commission_amount = excluded.commission_amount,
            delivery_status = excluded.delivery_status,
            delivery_address = excluded.delivery_address,
            delivery_vehicle = excluded.delivery_vehicle,
            order_stage = excluded.order_stage,
            updated_at = excluded.updated_at)",
        {voucherId, custom.dump(), db::trimmedOrNull(extras.commissionName),
         extras.commissionAmount.count(), deliveryStatus, db::trimmedOrNull(extras.deliveryAddress),
         db::trimmedOrNull(extras.deliveryVehicle), orderStage, nowIso(clock)});
}

std::optional<RepeatEvery> repeatEveryFromCode(std::string_view code) {
    if (code == "week") return RepeatEvery::Week;
    if (code == "month") return RepeatEvery::Month;
    return std::nullopt;
}

// Weekly adds seven days. Monthly goes to next month on the given day if above 0, else the same
// day, clamped to that month's last day; day 31 before a 30-day month gives day 30.
std::string nextRepeatDate(std::string_view date, RepeatEvery every, std::optional<int> day) {
    using namespace std::chrono;
    const sys_days from = calendarDay(date);
    if (every == RepeatEvery::Week) return dateText(from + days(7));
    const year_month_day ymd{from};
    const year_month next = year_month{ymd.year(), ymd.month()} + months(1);
    const unsigned lastDay =
        static_cast<unsigned>(year_month_day_last{next / std::chrono::last}.day());
    const unsigned wanted =
        day && *day > 0 ? static_cast<unsigned>(*day) : static_cast<unsigned>(ymd.day());
    return dateText(sys_days{next / std::chrono::day{std::min(wanted, lastDay)}});
}

std::optional<RepeatMove> moveRepeatOn(db::Tx& tx, std::int64_t sourceId,
                                       const std::string& billDate, const Clock& clock) {
    const auto row = readExtrasRow(tx, sourceId);
    // No row, no schedule or an unknown code means there is nothing to move and nothing to undo.
    if (!row || !row->repeatEvery) return std::nullopt;
    const auto every = repeatEveryFromCode(*row->repeatEvery);
    if (!every) return std::nullopt;
    const auto day =
        row->repeatDay ? std::optional<int>(static_cast<int>(*row->repeatDay)) : std::nullopt;
    // The next date counts from the new bill's date, not from the old repeat_next.
    tx.execute(R"(
        UPDATE sale_bill_extras
        SET repeat_next = ?, updated_at = ?
        WHERE voucher_id = ?)",
               {nextRepeatDate(billDate, *every, day), nowIso(clock), sourceId});
    // The old repeat_next, possibly null, is what undoRepeatMove writes back.
    return RepeatMove{sourceId, row->repeatNext};
}

void undoRepeatMove(db::Tx& tx, const RepeatMove& move, const Clock& clock) {
    // Only repeat_next is restored; updated_at takes the current time, not the time before the
    // move.
    tx.execute(R"(
        UPDATE sale_bill_extras
        SET repeat_next = ?, updated_at = ?
        WHERE voucher_id = ?)",
               {move.previousNext, nowIso(clock), move.sourceId});
}

}  // namespace app::sale
