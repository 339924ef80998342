/*
 * Backs the sale bill list and a bill's screen. It lists and counts sale documents under the
 * filter chips and a typed search, and builds a bill's view with its lines, history and returns.
 * It also cancels a bill and undoes that, sets repeat schedules and sets delivery status. Reads
 * take a db::Conn; changes run in the caller's transaction, and the ones that change a bill check
 * permission and that the bill is still active. cancelBill gives a CancelledBill, which
 * undoCancelBill needs in order to reverse it.
 */
#include "app/sale/bill_list.h"

#include <algorithm>
#include <chrono>

#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/money/cheques.h"
#include "app/sale/sale_save.h"
#include "app/sale/serial_marks.h"

namespace app::sale {

namespace {

// Typed text goes into LIKE as a bound value with its wildcards escaped:
// a search for "10%" must find "10%", not every number starting with 10.
std::string likeEscaped(std::string_view text) {
    // A backslash is escaped as well, so the ESCAPE '\' in the queries reads a typed backslash
    // literally: "a_b" becomes "a\_b".
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') out += '\\';
        out += c;
    }
    return out;
}

// Maps one list query row. A null party name or payment mode becomes "", while party_id stays
// optional.
BillRow billRowOf(const db::Row& r) {
    return BillRow{.id = r["id"].toInt(),
                   .type = r["type"].toText(),
                   .number = r["number"].toText(),
                   .date = r["date"].toText(),
                   .partyId = r["party_id"].optInt(),
                   .partyName = r["party_name"].textOr(""),
                   .total = Paise{r["total"].toInt()},
                   .paid = Paise{r["paid"].toInt()},
                   .paymentMode = r["payment_mode"].textOr(""),
                   .status = r["status"].toText(),
                   .createdAt = r["created_at"].toText(),
                   .items = r["items"].toInt()};
}

// Throws changedMeanwhile when the bill is gone, deleted, or has any status other than "active",
// such as cancelled.
void requireActive(db::Conn& book, std::int64_t voucherId) {
    const auto rows = book.select(R"(
        SELECT status
        FROM vouchers
        WHERE id = ?
          AND deleted_at IS NULL)",
                                  {voucherId});
    if (rows.empty() || rows[0]["status"].toText() != "active") throw AppError("changedMeanwhile");
}

}  // namespace

// All gives "all", and billFilterFromCode maps "all" and any unknown code back to All.
std::string billFilterCode(BillFilter filter) {
    switch (filter) {
        case BillFilter::Today:
            return "today";
        case BillFilter::Week:
            return "week";
        case BillFilter::Udhaar:
            return "udhaar";
        case BillFilter::Cancelled:
            return "cancelled";
        case BillFilter::All:
            break;
    }
    return "all";
}

BillFilter billFilterFromCode(std::string_view code) {
    if (code == "today") return BillFilter::Today;
    if (code == "week") return BillFilter::Week;
    if (code == "udhaar") return BillFilter::Udhaar;
    if (code == "cancelled") return BillFilter::Cancelled;
    return BillFilter::All;
}

// ISO weekdays run from Monday = 1 to Sunday = 7, so the date steps back that number minus one.
// Sunday 2026-06-07 (7) goes back 6 days to Monday 2026-06-01.
std::string weekStart(std::string_view date) {
    const auto day = calendarDay(date);
    const std::chrono::weekday wd{day};
    return dateText(day - std::chrono::days(wd.iso_encoding() - 1));
}

// Trims, then drops one leading '#' and any space after it, so " # 17 " searches for "17".
std::string billSearchText(std::string_view typed) {
    std::string text = utf8::trimmed(typed);
    if (!text.empty() && text.front() == '#') text = utf8::trimmed(text.substr(1));
    return text;
}

namespace {

// The columns of a list row, and what every list query keeps to: sale
// documents that are not deleted, under the chosen chip.
constexpr const char* kRowColumns = R"(
        SELECT v.id, v.type, v.number, v.date, v.party_id,
               COALESCE(p.name, v.party_name) AS party_name,
               v.total, v.paid, v.payment_mode, v.status, v.created_at,
               (SELECT COUNT(*) FROM voucher_lines l WHERE l.voucher_id = v.id) AS items
        FROM vouchers v
        LEFT JOIN parties p ON p.id = v.party_id)";
// Parameters bound by position in every list query: ?1 chip code, ?2 today, ?3 Monday of this
// week, ?4 escaped search text, ?5 row limit. Each chip line is true under the other chips, so
// only the chosen chip filters. Udhaar means active sales paid less than their total.
constexpr const char* kChipFilter = R"(
          AND +v.type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan', 'sale', 'credit_note')
          AND v.deleted_at IS NULL
          AND (?1 <> 'today' OR v.date = ?2)
          AND (?1 <> 'week' OR v.date BETWEEN ?3 AND ?2)
          AND (?1 <> 'udhaar' OR (v.type = 'sale' AND v.status = 'active' AND v.paid < v.total))
          AND (?1 <> 'cancelled' OR v.status = 'cancelled'))";
// Newest date first, with the higher id first on the same date, so a page keeps one order from
// query to query.
constexpr const char* kNewestFirst = R"(
        ORDER BY v.date DESC, v.id DESC
        LIMIT ?5)";

// The bills a search can match, each found through an index: numbers that
// begin with it (by type, year and number), the bills of parties whose name,
// local name or phone matches (the parties table is small), and walk-in
// bills by the name typed on them.
constexpr const char* kCandidates = R"(
        SELECT id
        FROM vouchers
        WHERE type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan', 'sale', 'credit_note')
          AND fy_id IN (SELECT id FROM financial_years)
          AND number >= ?6
          AND number < ?6 || char(1114111)
        UNION ALL
        SELECT id
        FROM vouchers
        WHERE party_id IN (SELECT id
                           FROM parties
                           WHERE name LIKE '%' || ?4 || '%' ESCAPE '\'
                              OR name_local LIKE '%' || ?4 || '%' ESCAPE '\'
                              OR phone LIKE ?4 || '%' ESCAPE '\')
          AND +type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan', 'sale', 'credit_note')
        UNION ALL
        SELECT id
        FROM vouchers INDEXED BY vouchers_walk_in_name
        WHERE party_id IS NULL
          AND party_name IS NOT NULL
          AND party_name LIKE '%' || ?4 || '%' ESCAPE '\')";

// A search first walks the bills of the last week newest first, which
// fills a page at once for text found all over the book; only when that
// page is not full does it gather every bill the text can match.
constexpr int kRecentDays = 7;

}  // namespace

std::vector<BillRow> listBills(db::Conn& book, BillFilter filter, std::string_view search,
                               int limit, const Clock& clock) {
    const std::string day = today(clock);
    const std::string text = billSearchText(search);
    const std::string chip = billFilterCode(filter), monday = weekStart(day), escaped = likeEscaped(text);
    // A negative limit asks for no rows, not for all of them.
    const std::int64_t rowsWanted = std::max(limit, 0);
    // Cancelled bills are few: found by the (type, status) index, not by
    // walking the whole year's dates for them.
    const std::string cancelledOnly =
        filter == BillFilter::Cancelled ? "\n          AND v.type IN ('quotation', 'proforma', 'sales_order', "
                                          "'delivery_challan', 'sale', 'credit_note') AND v.status = 'cancelled'"
                                        : "";
    // Joins the columns, the given WHERE, the chip filter, the cancelled-only clause and the order
    // and limit. Each call binds values up to the highest parameter number its text uses.
    const auto select = [&](const std::string& where, const db::Params& values) {
        const auto rows = book.select(kRowColumns + where + kChipFilter + cancelledOnly + kNewestFirst, values);
        std::vector<BillRow> out;
        out.reserve(rows.size());
        for (const auto& r : rows) out.push_back(billRowOf(r));
        return out;
    };
    // With no text, the chip alone chooses the rows, one page of them.
    if (text.empty()) {
        // The unary plus on the type keeps the planner on the date index:
        // one page is read, where gathering the year by type sorted it all.
        return select("\n        WHERE 1", {chip, day, monday, escaped, rowsWanted});
    }
    // Seven days back from today: on 2026-06-08 the search starts at 2026-06-01.
    const std::string since = dateText(calendarDay(day) - std::chrono::days(kRecentDays));
    // ?6 is the unescaped text, because a number is matched by range and not by LIKE. Every number
    // from "17" up to "17" followed by the highest code point starts with "17", so "17" and "170"
    // both match. A phone matches only from its start; names match anywhere.
    auto found = select(R"(
        WHERE v.date >= ?7
          AND ((v.number >= ?6 AND v.number < ?6 || char(1114111))
               OR (v.party_id IS NULL AND v.party_name LIKE '%' || ?4 || '%' ESCAPE '\')
               OR p.name LIKE '%' || ?4 || '%' ESCAPE '\'
               OR p.name_local LIKE '%' || ?4 || '%' ESCAPE '\'
               OR p.phone LIKE ?4 || '%' ESCAPE '\'))",
                        {chip, day, monday, escaped, rowsWanted, text, since});
    // A full page from the recent week is returned as it is. Otherwise the wide search runs from
    // scratch, and its result, which can include the recent bills again, replaces this one.
    if (static_cast<std::int64_t>(found.size()) >= rowsWanted) return found;
    return select(std::string("\n        WHERE v.id IN (") + kCandidates + ")",
                  {chip, day, monday, escaped, rowsWanted, text});
}

BillCounts billCounts(db::Conn& book, const Clock& clock) {
    const std::string day = today(clock);
    // Each count from an index of its own: a count over the bills' rows
    // read the whole year each time the list opened.
    const auto r = book.select(R"(
        SELECT (SELECT COUNT(*)
                FROM vouchers
                WHERE type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan', 'sale', 'credit_note'))
             - (SELECT COUNT(*)
                FROM vouchers INDEXED BY vouchers_deleted
                WHERE deleted_at IS NOT NULL
                  AND type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan', 'sale', 'credit_note'))
                   AS all_count,
               (SELECT COUNT(*)
                FROM vouchers
                WHERE +type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan', 'sale', 'credit_note')
                  AND deleted_at IS NULL
                  AND date = ?1) AS today_count,
               (SELECT COUNT(*)
                FROM vouchers
                WHERE +type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan', 'sale', 'credit_note')
                  AND deleted_at IS NULL
                  AND date BETWEEN ?2 AND ?1) AS week_count,
               (SELECT COUNT(*)
                FROM vouchers INDEXED BY vouchers_unpaid
                WHERE type = 'sale'
                  AND status = 'active'
                  AND paid < total
                  AND deleted_at IS NULL) AS udhaar_count,
               (SELECT COUNT(*)
                FROM vouchers
                WHERE type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan', 'sale', 'credit_note')
                  AND status = 'cancelled'
                  AND deleted_at IS NULL) AS cancelled_count)",
                               {day, weekStart(day)})[0];
    // The fields must come in BillCounts order: all, today, week, udhaar, cancelled.
    return {r["all_count"].toInt(), r["today_count"].toInt(), r["week_count"].toInt(),
            r["udhaar_count"].toInt(), r["cancelled_count"].toInt()};
}

// Cancelled and converted show for any type; other non-sale documents show no badge. A sale with a
// total of 1000 paise and 400 paid shows Udhaar with 600 due; a sale paid in full or more shows
// Paid.
Badge statusBadge(std::string_view type, std::string_view status, Paise total, Paise paid) {
    if (status == "cancelled") return {BadgeKind::Cancelled};
    if (status == "converted") return {BadgeKind::Converted};
    if (type != "sale") return {BadgeKind::None};
    const Paise due = total - paid;
    if (due.count() > 0) return {BadgeKind::Udhaar, due};
    return {BadgeKind::Paid};
}

// Adds non-cancelled sales only, then rounds half away from zero to rupees. 12350 paise gives
// (12350 + 50) / 100 = 124, 12349 gives 123, and −12350 gives −124.
std::int64_t listTotalRupees(const std::vector<BillRow>& rows) {
    std::int64_t paise = 0;
    for (const auto& r : rows)
        if (r.type == "sale" && r.status != "cancelled") paise += r.total.count();
    const std::int64_t half = paise < 0 ? -50 : 50;
    return (paise + half) / 100;
}

// A sale and a credit note convert to nothing.
std::vector<DocType> conversionTargets(DocType type) {
    switch (type) {
        case DocType::Quotation:
            return {DocType::SalesOrder, DocType::Proforma, DocType::Sale};
        case DocType::Proforma:
            return {DocType::Sale};
        case DocType::SalesOrder:
            return {DocType::DeliveryChallan, DocType::Sale};
        case DocType::DeliveryChallan:
            return {DocType::Sale};
        case DocType::Sale:
        case DocType::CreditNote:
            break;
    }
    return {};
}

std::optional<BillView> loadBillView(db::Conn& book, std::int64_t voucherId) {
    // cash_paid adds up only this bill's cash payments, or 0 when there are none; cancelEffects
    // uses it as the cash to hand back.
    const auto head = book.select(R"(
        SELECT v.id, v.type, v.number, v.date, v.status, v.cancel_reason, v.created_at,
               v.party_id, COALESCE(p.name, v.party_name) AS party_name, p.name_local,
               v.total, v.paid, v.version,
               (SELECT COALESCE(SUM(amount), 0)
                FROM voucher_payments
                WHERE voucher_id = v.id
                  AND mode = 'cash') AS cash_paid
        FROM vouchers v
        LEFT JOIN parties p ON p.id = v.party_id
        WHERE v.id = ?
          AND v.deleted_at IS NULL)",
                                  {voucherId});
    // A missing or deleted bill, or a type code that docTypeFromCode does not know, gives no view.
    if (head.empty()) return std::nullopt;
    const auto& h = head[0];
    const auto type = docTypeFromCode(h["type"].toText());
    if (!type) return std::nullopt;

    BillView view;
    view.id = voucherId;
    view.type = *type;
    view.number = h["number"].toText();
    view.date = h["date"].toText();
    view.status = h["status"].toText();
    view.cancelReason = h["cancel_reason"].textOr("");
    view.createdAt = h["created_at"].toText();
    view.partyId = h["party_id"].optInt();
    view.partyName = h["party_name"].textOr("");
    view.partyNameLocal = h["name_local"].textOr("");
    view.total = Paise{h["total"].toInt()};
    view.paid = Paise{h["paid"].toInt()};
    view.cashPaid = Paise{h["cash_paid"].toInt()};
    view.version = h["version"].toInt();

    // Lines come in line order. A line without an item shows its description, its unit falls back
    // to the item's unit and then to "", and its quantity includes the free quantity.
    for (const auto& r : book.select(R"(
            SELECT l.item_id, COALESCE(i.name, l.description, '') AS name, i.name_local,
                   COALESCE(u.code, '') AS unit, l.qty + l.free_qty AS qty
            FROM voucher_lines l
            LEFT JOIN items i ON i.id = l.item_id
            LEFT JOIN units u ON u.id = COALESCE(l.unit_id, i.unit_id)
            WHERE l.voucher_id = ?
            ORDER BY l.line_no)",
                                     {voucherId}))
        view.lines.push_back({.itemId = r["item_id"].optInt(),
                              .name = r["name"].toText(),
                              .nameLocal = r["name_local"].textOr(""),
                              .unit = r["unit"].toText(),
                              .qty = MilliQty{r["qty"].toInt()}});

    view.extras = readExtrasRow(book, voucherId);
    view.history = posting::versionHistory(book, voucherId);
    // Active, undeleted credit notes that point at this bill, oldest first.
    for (const auto& r : book.select(R"(
            SELECT id, number, total
            FROM vouchers
            WHERE type = 'credit_note'
              AND reference_voucher_id = ?
              AND status = 'active'
              AND deleted_at IS NULL
            ORDER BY id)",
                                     {voucherId}))
        view.returns.push_back(
            {r["id"].toInt(), r["number"].toText(), Paise{r["total"].toInt()}});
    return view;
}

std::vector<HistoryEntry> describeHistory(const std::vector<posting::VersionRecord>& history,
                                          const posting::TextOf& textOf) {
    std::vector<HistoryEntry> out;
    for (const auto& record : history) {
        HistoryEntry entry;
        // A version counts as a cancellation when any one of its changes is a cancel.
        entry.cancellation =
            std::any_of(record.changes.begin(), record.changes.end(), [](const posting::Change& c) {
                return c.kind == posting::ChangeKind::Cancelled;
            });
        try {
            // Shown as a local date. An unreadable timestamp falls back to its first ten
            // characters, the date part of an ISO text.
            entry.date = localDate(parseIsoUtc(record.changedAt));
        } catch (const std::exception&) {
            entry.date = record.changedAt.substr(0, 10);
        }
        // A line repeated within one version is shown once, in the order it first appears.
        for (auto& line : posting::describeChanges(record.changes, textOf))
            if (std::find(entry.changes.begin(), entry.changes.end(), line) == entry.changes.end())
                entry.changes.push_back(std::move(line));
        // A version whose reason is "undo" shows no reason.
        if (record.reason != "undo") entry.reason = record.reason;
        out.push_back(std::move(entry));
    }
    return out;
}

CancelEffects cancelEffects(const BillView& bill, ItemNames names) {
    CancelEffects effects;
    if (bill.type == DocType::Sale) {
        const Paise due = bill.total - bill.paid;
        // Udhaar goes down only for a sale to a party with money still due. With a total of 1000
        // and 600 paid, 200 of it in cash, udhaarDown is 400 and cashOut is 200.
        if (bill.partyId && due.count() > 0) effects.udhaarDown = due;
        if (bill.cashPaid.count() > 0) effects.cashOut = bill.cashPaid;
    }
    // Stock comes back only for sales and delivery challans. At most four lines are listed,
    // skipping lines without an item or with zero quantity, and the local name is used when chosen
    // and present.
    if (bill.type == DocType::Sale || bill.type == DocType::DeliveryChallan) {
        for (const auto& line : bill.lines) {
            if (effects.stock.size() == 4) break;
            if (!line.itemId || line.qty.count() == 0) continue;
            const bool local = names == ItemNames::Local && !line.nameLocal.empty();
            effects.stock.push_back({local ? line.nameLocal : line.name, line.qty, line.unit});
        }
    }
    return effects;
}

CancelledBill cancelBill(db::Tx& tx, std::int64_t voucherId, std::string_view reason,
                         std::int64_t userId, std::optional<std::string_view> ownerPin,
                         const Clock& clock) {
    // A reason made only of spaces counts as no reason.
    const std::string why = utf8::trimmed(reason);
    if (why.empty()) throw AppError("cancelReasonNeeded");
    const auto pin = ownerPin ? std::optional<std::string>(*ownerPin) : std::nullopt;
    const auto result = posting::cancelVoucher(
        tx, voucherId, {.reason = why, .userId = userId, .ownerPin = pin}, clock);

    CancelledBill out;
    out.voucherId = voucherId;
    // The number is read after cancelVoucher, inside the same transaction.
    out.number = tx.select("SELECT number FROM vouchers WHERE id = ?", {voucherId})[0]["number"]
                     .toText();
    out.changes = result.changes;
    out.keptVersion = result.keptVersion;
    // No serials are released and no cheques cancelled in that case, and undoCancelBill does
    // nothing for such a result.
    if (result.keptVersion == 0) return out;  // it was cancelled already

    markSerials(tx, voucherId, SerialMark::Release);
    // An open cheque of a cancelled bill has no money behind it any more.
    out.chequesCancelled = money::cancelOpenChequesOf(tx, voucherId, clock);
    return out;
}

void undoCancelBill(db::Tx& tx, const CancelledBill& cancelled, std::int64_t userId,
                    std::optional<std::string_view> ownerPin, const Clock& clock) {
    // These steps reverse cancelBill's: restore the version kept before the cancel, mark the
    // serials again, and reopen the cheques it cancelled.
    if (cancelled.keptVersion == 0) return;
    const auto pin = ownerPin ? std::optional<std::string>(*ownerPin) : std::nullopt;
    posting::restoreVersion(
        tx, cancelled.voucherId,
        {.version = cancelled.keptVersion, .userId = userId, .ownerPin = pin}, clock);
    markSerials(tx, cancelled.voucherId, SerialMark::Apply);
    money::reopenCheques(tx, cancelled.chequesCancelled, clock);
}

std::optional<std::string> setRepeat(db::Tx& tx, std::int64_t voucherId,
                                     std::optional<RepeatEvery> every, std::int64_t userId,
                                     std::optional<std::string_view> ownerPin,
                                     const Clock& clock) {
    // The permission check runs before the active check; either one throws before anything is
    // written.
    requireMayChange(tx, voucherId, userId, ownerPin, clock);
    requireActive(tx, voucherId);
    const std::string billDate =
        tx.select("SELECT date FROM vouchers WHERE id = ?", {voucherId})[0]["date"].toText();
    db::Value code, day, next;
    std::optional<std::string> nextDate;
    // With no schedule, code, day and next stay null, so the upsert clears all three repeat
    // columns.
    if (every) {
        const std::string now = today(clock);
        // The bill date's day of month, such as 31 for a bill dated 2026-05-31, is stored as
        // repeat_day and passed on to nextRepeatDate.
        const int dayOfMonth = static_cast<int>(
            static_cast<unsigned>(std::chrono::year_month_day{calendarDay(billDate)}.day()));
        // Counts on from the later of today and the bill date; both are ISO date texts, so
        // comparing them as text compares them as dates.
        nextDate = nextRepeatDate(now > billDate ? now : billDate, *every, dayOfMonth);
        code = std::string(*every == RepeatEvery::Week ? "week" : "month");
        day = static_cast<std::int64_t>(dayOfMonth);
        next = *nextDate;
    }
    // A bill without an extras row gets one; otherwise only the repeat columns and updated_at
    // change.
    tx.execute(R"(
        INSERT INTO sale_bill_extras (voucher_id, repeat_every, repeat_day, repeat_next, updated_at)
        VALUES (?1, ?2, ?3, ?4, ?5)
        ON CONFLICT (voucher_id) DO UPDATE
        SET repeat_every = ?2, repeat_day = ?3, repeat_next = ?4, updated_at = ?5)",
               {voucherId, code, day, next, nowIso(clock)});
    return nextDate;
}

void setDeliveryStatus(db::Tx& tx, std::int64_t voucherId, std::string_view status,
                       std::int64_t userId, std::optional<std::string_view> ownerPin,
                       const Clock& clock) {
    // Any other status throws before the permission and active checks.
    if (status != "pending" && status != "out" && status != "delivered")
        throw std::invalid_argument("delivery status " + std::string(status));
    requireMayChange(tx, voucherId, userId, ownerPin, clock);
    requireActive(tx, voucherId);
    // delivered_at is set to today only for "delivered" and cleared otherwise. Only an existing
    // extras row is updated; a bill without one is left as it is.
    tx.execute(R"(
        UPDATE sale_bill_extras
        SET delivery_status = ?, delivered_at = ?, updated_at = ?
        WHERE voucher_id = ?)",
               {std::string(status),
                status == "delivered" ? db::Value(today(clock)) : db::Value(), nowIso(clock),
                voucherId});
}

std::vector<RepeatRow> repeatBills(db::Conn& book, const Clock& clock) {
    const auto now = calendarDay(today(clock));
    std::vector<RepeatRow> out;
    for (const auto& r : book.select(R"(
            SELECT v.id, v.number, COALESCE(p.name, v.party_name) AS party_name,
                   e.repeat_every, e.repeat_next, v.total
            FROM sale_bill_extras e
            JOIN vouchers v ON v.id = e.voucher_id
            LEFT JOIN parties p ON p.id = v.party_id
            WHERE e.repeat_every IS NOT NULL
              AND v.status = 'active'
              AND v.deleted_at IS NULL
            ORDER BY e.repeat_next, v.id)")) {
        const auto every = repeatEveryFromCode(r["repeat_every"].toText());
        const std::string next = r["repeat_next"].textOr("");
        // Rows with an unknown repeat code or a next date that is not a calendar date are skipped.
        if (!every || !isCalendarDate(next)) continue;
        // daysDue counts the days since the next date: next 2026-06-01 and today 2026-06-04 give
        // 3, the day itself gives 0, and a date still ahead gives a negative number.
        out.push_back({.id = r["id"].toInt(),
                       .number = r["number"].toText(),
                       .partyName = r["party_name"].textOr(""),
                       .every = *every,
                       .next = next,
                       .total = Paise{r["total"].toInt()},
                       .daysDue = (now - calendarDay(next)).count()});
    }
    return out;
}

}  // namespace app::sale
