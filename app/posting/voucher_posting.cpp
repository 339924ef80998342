/*
 * Creates, edits, cancels and restores vouchers in the book, keeping their lines, payments, ledger
 * entries and stock movements in step. Each Session overload runs its Tx counterpart in one
 * transaction. The Tx overload checks the user's right and that the financial years involved are
 * open. Edit and cancel first read the stored voucher in full. They keep it as a JSON snapshot in
 * voucher_versions, together with Change records measured against current ledger and stock
 * balances. They then delete child rows and write them afresh. Restore writes the newest snapshot
 * back, reusing its row ids where still free. settleChallanStock reconciles a delivery challan's
 * stock after every such change, and each operation ends with an activity log entry.
 */
#include "app/posting/voucher_posting.h"

#include "app/users/users.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app/company/financial_year.h"
#include "app/core/errors.h"
#include "app/core/json.h"
#include "app/safety/activity_log.h"

namespace app::posting {

namespace {

using nlohmann::json;

std::string idText(std::int64_t id) {
    return std::to_string(id);
}

// Empty text is stored as NULL. The snapshot's textOf reads NULL back as empty, so the round trip
// keeps the value.
db::Value textOrNull(const std::string& s) {
    return s.empty() ? db::Value() : db::Value(s);
}

db::Value paiseOrNull(const std::optional<Paise>& p) {
    return p ? db::Value(p->count()) : db::Value();
}

// A row to write again, with the id it had when one is kept.
template <class T>
struct Kept {
    // Rows built from fresh input carry no id. Only rows read from a snapshot keep the id they
    // had.
    std::optional<std::int64_t> id;
    T row;
};

struct Children {
    std::vector<Kept<LineRow>> lines;
    std::vector<Kept<PaymentRow>> payments;
    std::vector<Kept<Entry>> entries;
    // Lets a restore give each line's movement its old id back. The key is the kept line id
    // because the movement row itself is rebuilt from the line.
    std::map<std::int64_t, std::int64_t> movementIdByLineId;  // kept line id → kept movement id
};

// Rows from a fresh build keep no ids, so new rows are written for each of them.
Children childrenOf(const BuiltPosting& built) {
    Children c;
    for (const auto& l : built.lines) c.lines.push_back({std::nullopt, l});
    for (const auto& p : built.payments) c.payments.push_back({std::nullopt, p});
    for (const auto& e : built.entries) c.entries.push_back({std::nullopt, e});
    return c;
}

// What a voucher is now, with every column, read before it is changed.
struct Stored {
    std::int64_t id = 0;
    VoucherType type = VoucherType::Sale;
    std::int64_t fyId = 0;
    std::string number;
    std::string date;
    std::string status;
    std::string cancelReason;
    std::int64_t version = 0;
    std::optional<std::int64_t> referenceVoucherId;
    Paise total{};
    LoadedVoucher rows;
    // Matched to rows.entries by position. snapshotOf relies on the two vectors having equal
    // length.
    std::vector<std::int64_t> entryIds;  // beside rows.entries
    db::Rows movements;
};

std::optional<Stored> readStored(db::Conn& book, std::int64_t id) {
    auto header = book.select(R"(
        SELECT *
        FROM vouchers
        WHERE id = ?)",
                              {id});
    // No such voucher gives nullopt. mustRead turns that into an error, and loadVoucher passes it
    // on.
    if (header.empty()) return std::nullopt;
    Stored s;
    {
        const auto h = header[0];
        s.id = id;
        const auto type = voucherTypeFromCode(h["type"].toText());
        if (!type) throw std::runtime_error("voucher " + idText(id) + " has an unknown type");
        s.type = *type;
        s.fyId = h["fy_id"].toInt();
        s.number = h["number"].toText();
        s.date = h["date"].toText();
        s.status = h["status"].toText();
        s.cancelReason = h["cancel_reason"].textOr("");
        s.version = h["version"].toInt();
        s.referenceVoucherId = h["reference_voucher_id"].optInt();
        s.total = Paise{h["total"].toInt()};
    }
    s.rows.header = std::move(header);
    // Lines come back in line order. Entries below are sorted the same way by their line_no, which
    // writeChildren sets to posting order.
    s.rows.lines = book.select(R"(
        SELECT *
        FROM voucher_lines
        WHERE voucher_id = ?
        ORDER BY line_no, id)",
                               {id});
    s.rows.payments = book.select(R"(
        SELECT *
        FROM voucher_payments
        WHERE voucher_id = ?
        ORDER BY id)",
                                  {id});
    // Only id, ledger and amount are kept. Date and year are written again from the voucher when
    // entries are rewritten.
    for (const auto& e : book.select(R"(
            SELECT id, ledger_id, amount
            FROM ledger_entries
            WHERE voucher_id = ?
            ORDER BY line_no, id)",
                                     {id})) {
        s.entryIds.push_back(e["id"].toInt());
        s.rows.entries.push_back({e["ledger_id"].toInt(), Paise{e["amount"].toInt()}});
    }
    s.movements = book.select(R"(
        SELECT *
        FROM stock_movements
        WHERE voucher_id = ?
        ORDER BY id)",
                              {id});
    return s;
}

Stored mustRead(db::Conn& book, std::int64_t id) {
    auto s = readStored(book, id);
    if (!s) throw std::runtime_error("voucher " + idText(id) + " not found");
    return std::move(*s);
}

// Snapshot: the whole voucher as JSON, kept in voucher_versions.

json cellJson(const db::Value& v) {
    // Each cell maps to JSON by its stored type. NULL, and any type not listed here, becomes null.
    if (v.isInt()) return v.toInt();
    if (v.isReal()) return v.toReal();
    if (v.isText()) return v.toText();
    return nullptr;
}

json rowJson(const db::Rows& rows, std::size_t i) {
    json o = json::object();
    for (std::size_t c = 0; c < rows.columnCount(); ++c)
        o[rows.columns()[c]] = cellJson(rows.cell(i, c));
    return o;
}

json rowsJson(const db::Rows& rows) {
    json list = json::array();
    for (std::size_t i = 0; i < rows.size(); ++i) list.push_back(rowJson(rows, i));
    return list;
}

// `entries` keeps each entry's id beside ledgerId and amount, and `movements`
// the stock rows, so a restore puts back the very rows the change removed,
// ids included, rather than look-alikes under new ids.
json snapshotOf(const Stored& s) {
    json entries = json::array();
    for (std::size_t i = 0; i < s.rows.entries.size(); ++i)
        entries.push_back({{"ledgerId", s.rows.entries[i].ledgerId},
                           {"amount", s.rows.entries[i].amount.count()},
                           {"id", s.entryIds[i]}});
    // Row 0 always exists here, because readStored returns nullopt when the voucher has no header
    // row.
    return {{"voucher", rowJson(s.rows.header, 0)},
            {"lines", rowsJson(s.rows.lines)},
            {"payments", rowsJson(s.rows.payments)},
            {"entries", std::move(entries)},
            {"movements", rowsJson(s.movements)}};
}

std::optional<std::int64_t> optIntOf(const json& o, const char* key) {
    // at throws when the key is absent, and get throws when the value is not an integer.
    // parseSnapshot reports either one as an unreadable version.
    const json& v = o.at(key);
    if (v.is_null()) return std::nullopt;
    return v.get<std::int64_t>();
}

std::int64_t intOf(const json& o, const char* key) {
    const auto v = optIntOf(o, key);
    // A NOT-NULL-style field that is null makes the whole snapshot unreadable.
    if (!v) throw std::runtime_error(std::string("null ") + key);
    return *v;
}

// Null text reads as empty, which matches textOrNull storing an empty string as NULL.
std::string textOf(const json& o, const char* key) {
    const json& v = o.at(key);
    return v.is_null() ? std::string() : v.get<std::string>();
}

struct Snapshot {
    VoucherHeader header;
    std::string status;
    std::string cancelReason;
    Children children;
};

Snapshot parseSnapshotJson(const json& snap, VoucherType type) {
    Snapshot out;
    const json& v = snap.at("voucher");
    // A restore never changes a voucher's type, so a snapshot of another type is refused.
    if (textOf(v, "type") != voucherTypeCode(type)) throw std::runtime_error("type differs");
    auto& h = out.header;
    h.type = type;
    h.date = textOf(v, "date");
    company::yearOf(h.date);  // a kept date that is not a date is a broken snapshot
    h.partyId = optIntOf(v, "party_id");
    h.partyName = textOf(v, "party_name");
    h.partyGstin = textOf(v, "party_gstin");
    h.placeOfSupply = textOf(v, "place_of_supply");
    // Flags are stored as integers; any nonzero value reads as true.
    h.interState = intOf(v, "is_inter_state") != 0;
    h.priceInclusive = intOf(v, "price_inclusive") != 0;
    h.gross = Paise{intOf(v, "gross")};
    h.discount = Paise{intOf(v, "discount")};
    h.taxable = Paise{intOf(v, "taxable")};
    h.cgst = Paise{intOf(v, "cgst")};
    h.sgst = Paise{intOf(v, "sgst")};
    h.igst = Paise{intOf(v, "igst")};
    h.cess = Paise{intOf(v, "cess")};
    h.roundOff = Paise{intOf(v, "round_off")};
    h.total = Paise{intOf(v, "total")};
    h.paid = Paise{intOf(v, "paid")};
    h.paymentMode = textOf(v, "payment_mode");
    h.referenceVoucherId = optIntOf(v, "reference_voucher_id");
    h.refNo = textOf(v, "ref_no");
    h.refDate = textOf(v, "ref_date");
    h.narration = textOf(v, "narration");
    h.salespersonId = optIntOf(v, "salesperson_id");
    out.status = textOf(v, "status");
    out.cancelReason = textOf(v, "cancel_reason");

    for (const json& l : snap.at("lines")) {
        const auto cost = optIntOf(l, "cost_rate");
        out.children.lines.push_back(
            {optIntOf(l, "id"),
             LineRow{.itemId = optIntOf(l, "item_id"),
                     .ledgerId = optIntOf(l, "ledger_id"),
                     .description = textOf(l, "description"),
                     .hsn = textOf(l, "hsn"),
                     .qty = MilliQty{intOf(l, "qty")},
                     .freeQty = MilliQty{intOf(l, "free_qty")},
                     .unitId = optIntOf(l, "unit_id"),
                     .rate = Paise{intOf(l, "rate")},
                     .discountRate = BasisPoints{intOf(l, "discount_rate")},
                     .discount = Paise{intOf(l, "discount")},
                     .gross = Paise{intOf(l, "gross")},
                     .taxable = Paise{intOf(l, "taxable")},
                     .cgst = Paise{intOf(l, "cgst")},
                     .sgst = Paise{intOf(l, "sgst")},
                     .igst = Paise{intOf(l, "igst")},
                     .cess = Paise{intOf(l, "cess")},
                     .total = Paise{intOf(l, "total")},
                     .gstRate = BasisPoints{intOf(l, "gst_rate")},
                     .cessRate = BasisPoints{intOf(l, "cess_rate")},
                     .costRate = cost ? std::optional(Paise{*cost}) : std::nullopt,
                     .batchId = optIntOf(l, "batch_id"),
                     .godownId = optIntOf(l, "godown_id"),
                     .serials = textOf(l, "serials")}});
    }
    for (const json& p : snap.at("payments")) {
        // An unknown payment mode code makes the snapshot unreadable rather than being guessed.
        const auto mode = paymentModeFromCode(textOf(p, "mode"));
        if (!mode) throw std::runtime_error("payment mode");
        out.children.payments.push_back(
            {optIntOf(p, "id"), PaymentRow{.mode = *mode,
                                           .ledgerId = intOf(p, "ledger_id"),
                                           .amount = Paise{intOf(p, "amount")},
                                           .chequeId = optIntOf(p, "cheque_id"),
                                           .reference = textOf(p, "reference")}});
    }
    for (const json& e : snap.at("entries")) {
        // An entry without an "id" key gets a fresh row. A snapshot without "movements" keeps no
        // movement ids, and its lines' movements are written anew.
        out.children.entries.push_back({e.contains("id") ? optIntOf(e, "id") : std::nullopt,
                                        Entry{intOf(e, "ledgerId"), Paise{intOf(e, "amount")}}});
    }
    if (snap.contains("movements")) {
        for (const json& m : snap.at("movements")) {
            // Only movements tied to a line are remembered, and only for their id. The movement's
            // quantities are recomputed from the line by writeChildren.
            if (const auto line = optIntOf(m, "voucher_line_id"))
                out.children.movementIdByLineId[*line] = intOf(m, "id");
        }
    }
    return out;
}

Snapshot parseSnapshot(const std::string& text, VoucherType type, std::int64_t voucherId,
                       std::int64_t version) {
    // Any failure while reading, including a missing key or a wrong type, is rethrown naming the
    // voucher and the version.
    const json snap = decodeJson(text, json(json::value_t::discarded));
    try {
        if (!snap.is_object()) throw std::runtime_error("not an object");
        return parseSnapshotJson(snap, type);
    } catch (const std::exception& e) {
        throw std::runtime_error("version " + idText(version) + " of voucher " + idText(voucherId) +
                                 " cannot be read: " + e.what());
    }
}

// Children: lines, stock movements, payments, entries.

enum class ChildTable { Lines, Payments, Entries, Movements };

// A kept id is reused only while no other row has taken it since.
std::optional<std::int64_t> freeId(db::Conn& book, ChildTable table,
                                   std::optional<std::int64_t> id) {
    // No kept id means a new row is wanted.
    if (!id) return std::nullopt;
    const char* sql = nullptr;
    switch (table) {
        case ChildTable::Lines:
            sql = R"(
                SELECT count(*)
                FROM voucher_lines
                WHERE id = ?)";
            break;
        case ChildTable::Payments:
            sql = R"(
                SELECT count(*)
                FROM voucher_payments
                WHERE id = ?)";
            break;
        case ChildTable::Entries:
            sql = R"(
                SELECT count(*)
                FROM ledger_entries
                WHERE id = ?)";
            break;
        case ChildTable::Movements:
            sql = R"(
                SELECT count(*)
                FROM stock_movements
                WHERE id = ?)";
            break;
    }
    // The kept id is returned only if the table has no row with it. Otherwise the result is
    // nullopt, the same as for a row that never had an id.
    return book.select(sql, {*id})[0].at(0).toInt() == 0 ? id : std::nullopt;
}

struct MovementSource {
    std::int64_t itemId = 0;
    std::optional<std::int64_t> godownId;
    std::optional<std::int64_t> batchId;
    MilliQty qty{};
    MilliQty freeQty{};
    Paise taxable{};
};

void writeMovement(db::Tx& tx, std::int64_t voucherId, VoucherType type, const std::string& date,
                   std::int64_t lineId, const MovementSource& m,
                   std::optional<std::int64_t> keptId) {
    // The rate of the goods in whole units: taxable value over the sold
    // quantity, free goods left out.
    const std::int64_t rate =
        m.qty.count() == 0 ? 0
                           : units::mulDivHalfAway(m.taxable.count(), kMilliPerUnit, m.qty.count());
    // The stored quantity includes free goods and is signed by stockSign(type), so stock sums fall
    // on sales and rise on purchases per that sign.
    tx.execute(
        R"(
        INSERT INTO stock_movements (id, item_id, godown_id, batch_id, voucher_id, voucher_line_id, date, qty, rate, kind)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
        {freeId(tx, ChildTable::Movements, keptId), m.itemId, m.godownId, m.batchId, voucherId,
         lineId, date, ((m.qty + m.freeQty) * stockSign(type)).count(), rate, stockKind(type)});
}

enum class StockWrite { FromLines, None };

void writeChildren(db::Tx& tx, std::int64_t voucherId, std::int64_t fyId, VoucherType type,
                   const std::string& date, const Children& c, StockWrite stock) {
    // A type whose stockSign is 0 writes no movements. Restore of a cancelled version passes
    // StockWrite::None.
    const bool moves = stock == StockWrite::FromLines && stockSign(type) != 0;
    // Lines are numbered 1, 2, … in the order given, so kept line_no values are not reused.
    // Entries below are numbered from 0.
    std::int64_t lineNo = 1;
    for (const auto& [keptId, l] : c.lines) {
        const auto lineId = tx.execute(R"(
                INSERT INTO voucher_lines (id, voucher_id, line_no, item_id, ledger_id, description, hsn, qty, free_qty, unit_id, rate, discount_rate, discount, gross, taxable, cgst, sgst, igst, cess, total, gst_rate, cess_rate, cost_rate, batch_id, godown_id, serials)
                VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                                       {freeId(tx, ChildTable::Lines, keptId),
                                        voucherId,
                                        lineNo++,
                                        l.itemId,
                                        l.ledgerId,
                                        textOrNull(l.description),
                                        textOrNull(l.hsn),
                                        l.qty.count(),
                                        l.freeQty.count(),
                                        l.unitId,
                                        l.rate.count(),
                                        l.discountRate.count(),
                                        l.discount.count(),
                                        l.gross.count(),
                                        l.taxable.count(),
                                        l.cgst.count(),
                                        l.sgst.count(),
                                        l.igst.count(),
                                        l.cess.count(),
                                        l.total.count(),
                                        l.gstRate.count(),
                                        l.cessRate.count(),
                                        paiseOrNull(l.costRate),
                                        l.batchId,
                                        l.godownId,
                                        textOrNull(l.serials)})
                                .lastInsertId;
        // Ledger-only lines (no item) move no stock.
        if (moves && l.itemId) {
            std::optional<std::int64_t> keptMovement;
            // A movement keeps its old id only when its line had a kept id and the snapshot held a
            // movement for that line.
            if (keptId) {
                if (auto it = c.movementIdByLineId.find(*keptId); it != c.movementIdByLineId.end())
                    keptMovement = it->second;
            }
            // The movement points at the line's new row id, which differs from the kept id when
            // that id was taken.
            writeMovement(tx, voucherId, type, date, lineId,
                          {*l.itemId, l.godownId, l.batchId, l.qty, l.freeQty, l.taxable},
                          keptMovement);
        }
    }
    for (const auto& [keptId, p] : c.payments) {
        tx.execute(R"(
            INSERT INTO voucher_payments (id, voucher_id, mode, ledger_id, amount, cheque_id, reference)
            VALUES (?, ?, ?, ?, ?, ?, ?))",
                   {freeId(tx, ChildTable::Payments, keptId), voucherId, paymentModeCode(p.mode),
                    p.ledgerId, p.amount.count(), p.chequeId, textOrNull(p.reference)});
    }
    // line_no records posting order, and readStored sorts entries by it to read them back in that
    // order.
    std::int64_t entryNo = 0;
    for (const auto& [keptId, e] : c.entries) {
        tx.execute(R"(
            INSERT INTO ledger_entries (id, voucher_id, ledger_id, amount, date, fy_id, line_no)
            VALUES (?, ?, ?, ?, ?, ?, ?))",
                   {freeId(tx, ChildTable::Entries, keptId), voucherId, e.ledgerId,
                    e.amount.count(), date, fyId, entryNo++});
    }
}

// Cancel calls only this part. Lines and payments stay as the document's record, while its effect
// on ledgers and stock goes.
void removeMovementsAndEntries(db::Tx& tx, std::int64_t voucherId) {
    tx.execute(R"(
        DELETE FROM stock_movements
        WHERE voucher_id = ?)",
               {voucherId});
    tx.execute(R"(
        DELETE FROM ledger_entries
        WHERE voucher_id = ?)",
               {voucherId});
}

void removeChildren(db::Tx& tx, std::int64_t voucherId) {
    removeMovementsAndEntries(tx, voucherId);
    tx.execute(R"(
        DELETE FROM voucher_payments
        WHERE voucher_id = ?)",
               {voucherId});
    tx.execute(R"(
        DELETE FROM voucher_lines
        WHERE voucher_id = ?)",
               {voucherId});
}

// The columns an edit and a restore write; number, series and year stay.
void writeHeader(db::Tx& tx, std::int64_t id, const VoucherHeader& h, const std::string& status,
                 const std::string& cancelReason, const Clock& clock) {
    // version is raised in SQL, so the row ends at stored version + 1. That matches the new
    // version that edit reports.
    tx.execute(R"(
        UPDATE vouchers
        SET date = ?, party_id = ?, party_name = ?, party_gstin = ?, place_of_supply = ?,
            is_inter_state = ?, price_inclusive = ?, gross = ?, discount = ?, taxable = ?,
            cgst = ?, sgst = ?, igst = ?, cess = ?, round_off = ?, total = ?, paid = ?,
            payment_mode = ?, status = ?, cancel_reason = ?, reference_voucher_id = ?,
            ref_no = ?, ref_date = ?, narration = ?, salesperson_id = ?,
            version = version + 1, updated_at = ?
        WHERE id = ?)",
               {h.date,
                h.partyId,
                textOrNull(h.partyName),
                textOrNull(h.partyGstin),
                textOrNull(h.placeOfSupply),
                h.interState,
                h.priceInclusive,
                h.gross.count(),
                h.discount.count(),
                h.taxable.count(),
                h.cgst.count(),
                h.sgst.count(),
                h.igst.count(),
                h.cess.count(),
                h.roundOff.count(),
                h.total.count(),
                h.paid.count(),
                textOrNull(h.paymentMode),
                status,
                textOrNull(cancelReason),
                h.referenceVoucherId,
                textOrNull(h.refNo),
                textOrNull(h.refDate),
                textOrNull(h.narration),
                h.salespersonId,
                nowIso(clock),
                id});
}

// The snapshot is stored under the version the voucher had before the change. Its changes describe
// the step from that version to the next one.
void keepVersion(db::Tx& tx, const Stored& s, const std::vector<Change>& changes,
                 const std::string& reason, std::optional<std::int64_t> userId,
                 const Clock& clock) {
    tx.execute(R"(
        INSERT INTO voucher_versions (voucher_id, version, snapshot, changes, reason, changed_by, changed_at)
        VALUES (?, ?, ?, ?, ?, ?, ?))",
               {s.id, s.version, encodeRowJson(snapshotOf(s)),
                encodeRowJson(changesToJson(changes)), textOrNull(reason), userId, nowIso(clock)});
}

// A delivery challan's stock.

bool challanConsumed(db::Conn& book, std::int64_t challanId) {
    // A challan counts as consumed while any sale that is not cancelled refers to it.
    return book.select(R"(
        SELECT count(*)
        FROM vouchers
        WHERE reference_voucher_id = ?
          AND type = 'sale'
          AND status <> 'cancelled')",
                       {challanId})[0]
               .at(0)
               .toInt() > 0;
}

// A challan's goods leave the shop once. While a live sale made from it
// exists, that sale's movements carry them and the challan's own are
// withdrawn; when the sale is cancelled (the undo of a save is a cancel),
// edited away from the challan or restored to a version without it, they
// come back. Either way the change is to stock dated on the challan, so its
// year must be open.
void settleChallanStock(db::Tx& tx, std::optional<std::int64_t> challanId) {
    if (!challanId) return;
    const auto rows = tx.select(R"(
        SELECT type, status, date
        FROM vouchers
        WHERE id = ?)",
                                {*challanId});
    // Callers pass any reference id, or a voucher's own id, and only challans are acted on. A
    // missing voucher is ignored too.
    if (rows.empty() || rows[0]["type"].toText() != voucherTypeCode(VoucherType::DeliveryChallan))
        return;
    const std::string date = rows[0]["date"].toText();
    // The challan should hold movements only while it is live and no sale carries its goods.
    const bool wanted =
        rows[0]["status"].toText() != "cancelled" && !challanConsumed(tx, *challanId);
    const auto held = tx.select(R"(
        SELECT count(*)
        FROM stock_movements
        WHERE voucher_id = ?)",
                                {*challanId})[0]
                          .at(0)
                          .toInt();
    // Nothing happens when the stock already matches the wanted state. The year check runs only
    // when rows will actually change.
    if (!wanted) {
        if (held == 0) return;
        company::checkYearOpen(tx, date);
        tx.execute(R"(
            DELETE FROM stock_movements
            WHERE voucher_id = ?)",
                   {*challanId});
        return;
    }
    if (held > 0) return;
    const auto lines = tx.select(R"(
        SELECT id, item_id, godown_id, batch_id, qty, free_qty, taxable
        FROM voucher_lines
        WHERE voucher_id = ?
          AND item_id IS NOT NULL
        ORDER BY line_no, id)",
                                 {*challanId});
    if (lines.empty()) return;
    company::checkYearOpen(tx, date);
    // Movements are rebuilt from the challan's item lines with fresh ids.
    for (const auto& l : lines)
        writeMovement(tx, *challanId, VoucherType::DeliveryChallan, date, l["id"].toInt(),
                      {l["item_id"].toInt(), l["godown_id"].optInt(), l["batch_id"].optInt(),
                       MilliQty{l["qty"].toInt()}, MilliQty{l["free_qty"].toInt()},
                       Paise{l["taxable"].toInt()}},
                      std::nullopt);
}

// Change records.

std::vector<Change> ledgerChanges(db::Conn& book, std::span<const Entry> net) {
    // Must run before the children are rewritten. from is the ledger's balance now (opening
    // balance plus all its entries), and to adds the net of the change. Only party ledgers and
    // cash ledgers yield records; other ledgers, and ids with no ledger row, are skipped.
    std::vector<Change> out;
    for (const auto& e : net) {
        const auto rows = book.select(R"(
            SELECT l.name, l.code, g.code AS group_code, p.name AS party_name,
                   l.opening_balance + (SELECT coalesce(sum(amount), 0) FROM ledger_entries WHERE ledger_id = l.id) AS balance
            FROM ledgers l
            LEFT JOIN ledger_groups g ON g.id = l.group_id
            LEFT JOIN parties p ON p.ledger_id = l.id
            WHERE l.id = ?)",
                                      {e.ledgerId});
        if (rows.empty()) continue;
        const auto r = rows[0];
        const std::int64_t from = r["balance"].toInt();
        // The party test comes first, so a ledger that belongs to a party is never reported as
        // cash.
        if (!r["party_name"].isNull()) {
            out.push_back({.kind = ChangeKind::PartyBalance,
                           .name = r["party_name"].toText(),
                           .from = from,
                           .to = from + e.amount.count()});
        } else if (r["code"].textOr("") == "cash" || r["group_code"].textOr("") == "cash_in_hand") {
            out.push_back({.kind = ChangeKind::Cash,
                           .name = r["name"].toText(),
                           .from = from,
                           .to = from + e.amount.count()});
        }
    }
    return out;
}

struct ItemQty {
    std::int64_t itemId = 0;
    MilliQty qty{};
};

void addQty(std::vector<ItemQty>& acc, std::int64_t itemId, MilliQty qty) {
    for (auto& a : acc) {
        if (a.itemId == itemId) {
            a.qty += qty;
            return;
        }
    }
    acc.push_back({itemId, qty});
}

// New stock of the lines about to be written, less what the voucher's stored
// movements hold now.
std::vector<ItemQty> stockDifference(const std::vector<LineRow>& newLines, int newSign,
                                     const db::Rows& storedMovements) {
    // Item 9 sold 2 before (stored -2000) and 3 now, with sign -1, gives -3000 + 2000 = -1000.
    // With newSign 0, as on cancel, each item's difference is the reversal of its stored
    // movements.
    std::vector<ItemQty> acc;
    for (const auto& l : newLines)
        if (l.itemId && newSign != 0) addQty(acc, *l.itemId, (l.qty + l.freeQty) * newSign);
    for (const auto& m : storedMovements)
        addQty(acc, m["item_id"].toInt(), -MilliQty{m["qty"].toInt()});
    return acc;
}

std::vector<Change> stockChanges(db::Conn& book, const std::vector<ItemQty>& diffs) {
    std::vector<Change> out;
    for (const auto& d : diffs) {
        // Items whose quantity does not change yield no record.
        if (d.qty.count() == 0) continue;
        const auto rows = book.select(R"(
            SELECT i.name, u.code AS unit,
                   i.opening_stock + (SELECT coalesce(sum(qty), 0) FROM stock_movements WHERE item_id = i.id) AS stock
            FROM items i
            LEFT JOIN units u ON u.id = i.unit_id
            WHERE i.id = ?)",
                                      {d.itemId});
        if (rows.empty()) continue;
        const auto r = rows[0];
        // Stock before the change, since the voucher's old movements are still in place when this
        // runs.
        const std::int64_t from = r["stock"].toInt();
        out.push_back({.kind = ChangeKind::Stock,
                       .name = r["name"].toText(),
                       .unit = r["unit"].textOr(""),
                       .from = from,
                       .to = from + d.qty.count()});
    }
    return out;
}

std::string summaryOf(VoucherType type, const std::string& number) {
    return std::string(voucherTypeCode(type)) + " " + number;
}

void logVoucher(db::Tx& tx, std::string action, std::int64_t id, VoucherType type,
                const std::string& number, std::optional<std::int64_t> userId,
                std::optional<json> details, const Clock& clock) {
    safety::logActivity(tx,
                        {.userId = userId,
                         .action = std::move(action),
                         .entity = "voucher",
                         .entityId = id,
                         .summary = summaryOf(type, number),
                         .details = std::move(details)},
                        clock);
}

void raiseUsage(db::Tx& tx, const BuiltPosting& built, const Clock& clock) {
    // Each party is counted once and each item once per voucher, however many lines name it.
    const std::string now = nowIso(clock);
    if (built.header.partyId) {
        tx.execute(R"(
            UPDATE parties
            SET use_count = use_count + 1, last_used_at = ?
            WHERE id = ?)",
                   {now, *built.header.partyId});
    }
    std::vector<std::int64_t> seen;
    for (const auto& l : built.lines) {
        if (!l.itemId || std::find(seen.begin(), seen.end(), *l.itemId) != seen.end()) continue;
        seen.push_back(*l.itemId);
        tx.execute(R"(
            UPDATE items
            SET use_count = use_count + 1, last_used_at = ?
            WHERE id = ?)",
                   {now, *l.itemId});
    }
}

// The right a user needs to make a voucher of this type; empty when the
// screens that make it need none.
std::string_view createRight(VoucherType type) {
    switch (type) {
        case VoucherType::Quotation:
        case VoucherType::Proforma:
        case VoucherType::SalesOrder:
        case VoucherType::DeliveryChallan:
        case VoucherType::Sale:
        case VoucherType::CreditNote:
            return "bill.create";
        case VoucherType::Receipt:
            return "money.in";
        case VoucherType::Payment:
        case VoucherType::Contra:
            return "money.out";
        // Other types need no right at this point.
        default:
            return "";
    }
}

// Checked here, for the acting user, so that a hidden button is never the
// only guard. The program's own writes (no user) pass.
void requireRight(db::Tx& tx, const std::optional<std::int64_t>& userId, std::string_view right,
                  const std::optional<std::string>& ownerPin, const Clock& clock) {
    // The owner's PIN, when given, goes to the permission check as an optional view of the
    // caller's string.
    if (!userId || right.empty()) return;
    const auto pin = ownerPin ? std::optional<std::string_view>(*ownerPin) : std::nullopt;
    users::requirePermission(tx, *userId, right, pin, clock);
}

}  // namespace

// A bill of today may be changed by whoever may make bills, as long as it
// stays today's; one from an earlier day, or one moved to another day, needs
// the owner's right: else staff could move today's bill into last month.
std::string_view changeRight(const std::string& storedDate, const std::string& newDate,
                             const Clock& clock) {
    // Stored today and new date today gives bill.edit_today. Stored yesterday, or either date not
    // today, gives bill.edit_old.
    const std::string now = today(clock);
    return storedDate == now && newDate == now ? "bill.edit_today" : "bill.edit_old";
}

// A new voucher starts 'active' at version 1, numbered by takeNumber in the year of its date.
// Create alone passes options.ledgers to buildPosting and bumps party and item usage counts.
CreateResult createVoucher(db::Tx& tx, const VoucherInput& input, const CreateOptions& options,
                           const Clock& clock) {
    const std::string& date = dateOf(input);
    requireRight(tx, options.userId, createRight(typeOf(input)), options.ownerPin, clock);
    company::checkYearOpen(tx, date);
    const BuiltPosting built = buildPosting(tx, input, options.ledgers);
    const VoucherType type = built.header.type;
    const auto taken = company::takeNumber(tx, voucherTypeCode(type), date);
    const std::string now = nowIso(clock);
    const auto& h = built.header;
    const std::int64_t id = tx.execute(R"(
            INSERT INTO vouchers (type, fy_id, series_id, number, seq, date, party_id, party_name, party_gstin, place_of_supply, is_inter_state, price_inclusive, gross, discount, taxable, cgst, sgst, igst, cess, round_off, total, paid, payment_mode, status, reference_voucher_id, ref_no, ref_date, narration, salesperson_id, version, created_by, created_at, updated_at)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', ?, ?, ?, ?, ?, 1, ?, ?, ?))",
                                       {voucherTypeCode(type),
                                        taken.fyId,
                                        taken.seriesId,
                                        taken.number,
                                        taken.seq,
                                        date,
                                        h.partyId,
                                        textOrNull(h.partyName),
                                        textOrNull(h.partyGstin),
                                        textOrNull(h.placeOfSupply),
                                        h.interState,
                                        h.priceInclusive,
                                        h.gross.count(),
                                        h.discount.count(),
                                        h.taxable.count(),
                                        h.cgst.count(),
                                        h.sgst.count(),
                                        h.igst.count(),
                                        h.cess.count(),
                                        h.roundOff.count(),
                                        h.total.count(),
                                        h.paid.count(),
                                        textOrNull(h.paymentMode),
                                        h.referenceVoucherId,
                                        textOrNull(h.refNo),
                                        textOrNull(h.refDate),
                                        textOrNull(h.narration),
                                        h.salespersonId,
                                        options.userId,
                                        now,
                                        now})
                                .lastInsertId;
    writeChildren(tx, id, taken.fyId, type, date, childrenOf(built), StockWrite::FromLines);
    raiseUsage(tx, built, clock);
    // A sale made from a challan withdraws the challan's movements here, because the sale's own
    // now carry the goods.
    settleChallanStock(tx, h.referenceVoucherId);

    logVoucher(tx, "voucher.create", id, type, taken.number, options.userId, std::nullopt, clock);
    return {id, taken.number, h.total, built.entries};
}

ChangeResult editVoucher(db::Tx& tx, std::int64_t id, const VoucherInput& input,
                         const EditOptions& options, const Clock& clock) {
    // Refused if the voucher is cancelled or the input changes its type.
    const Stored s = mustRead(tx, id);
    if (s.status == "cancelled") throw std::runtime_error("a cancelled voucher cannot be edited");
    if (typeOf(input) != s.type) throw std::runtime_error("use convert to change a voucher's type");
    const std::string& date = dateOf(input);
    requireRight(tx, options.userId, changeRight(s.date, date, clock), options.ownerPin, clock);
    // Both years must be open, because entries and stock leave the stored date and land on the new
    // one.
    company::checkYearOpen(tx, s.date);
    company::checkYearOpen(tx, date);
    // The number belongs to the year it was taken in; a date outside that
    // year would leave the voucher numbered and booked in a year it is not in.
    const std::string label = tx.select(R"(
        SELECT label
        FROM financial_years
        WHERE id = ?)",
                                        {s.fyId})[0]["label"]
                                  .toText();
    if (company::yearOf(date).label != label)
        throw PostingError("date-in-other-year", date + " is not in " + label);

    const BuiltPosting built = buildPosting(tx, input);

    std::vector<Change> changes;
    if (s.total != built.header.total)
        changes.push_back({.kind = ChangeKind::BillTotal,
                           .from = s.total.count(),
                           .to = built.header.total.count()});
    // Old entries negated plus new ones, netted per ledger, is what the edit does to each ledger.
    // A party +11800 before and +10000 after nets to -1800.
    std::vector<Entry> moved = negateEntries(s.rows.entries);
    moved.insert(moved.end(), built.entries.begin(), built.entries.end());
    for (auto& c : ledgerChanges(tx, netByLedger(moved))) changes.push_back(std::move(c));
    // A challan whose goods a sale already carries gets no movements back.
    const bool challanHeld = s.type == VoucherType::DeliveryChallan && challanConsumed(tx, id);
    const int newSign = challanHeld ? 0 : stockSign(s.type);
    for (auto& c : stockChanges(tx, stockDifference(built.lines, newSign, s.movements)))
        changes.push_back(std::move(c));

    // The version is kept and changes are measured before removeChildren, because both need the
    // voucher's old rows and current balances.
    keepVersion(tx, s, changes, options.reason, options.userId, clock);
    removeChildren(tx, id);
    // Status and cancel reason stay as stored; an edit never changes them.
    writeHeader(tx, id, built.header, s.status, s.cancelReason, clock);
    writeChildren(tx, id, s.fyId, s.type, date, childrenOf(built), StockWrite::FromLines);
    // The old reference, the new reference and the voucher itself (when it is a challan) are each
    // reconciled. An edited consumed challan has just had movements written from its lines, and
    // this call withdraws them again.
    settleChallanStock(tx, s.referenceVoucherId);
    settleChallanStock(tx, built.header.referenceVoucherId);
    settleChallanStock(tx, id);

    logVoucher(tx, "voucher.edit", id, s.type, s.number, options.userId, changesToJson(changes),
               clock);
    // Reports the changes, the version kept and the version now current.
    return {std::move(changes), s.version, s.version + 1};
}

ChangeResult cancelVoucher(db::Tx& tx, std::int64_t id, const CancelOptions& options,
                           const Clock& clock) {
    const Stored s = mustRead(tx, id);
    // Cancelling twice does nothing and reports an empty change list.
    if (s.status == "cancelled") return {{}, 0, s.version};
    // Undo of a save is allowed only on the first version, by the user who made it. Both sides are
    // optional, so a voucher written by the program with no user can be undone only with no user.
    if (options.as == CancelAs::UndoOfSave) {
        const auto maker = s.rows.voucher()["created_by"].optInt();
        if (s.version != 1 || maker != options.userId)
            throw PostingError("version-mismatch", "voucher " + idText(id) + " is no longer as saved");
        requireRight(tx, options.userId, createRight(s.type), options.ownerPin, clock);
    } else {
        requireRight(tx, options.userId, "bill.cancel", options.ownerPin, clock);
    }
    company::checkYearOpen(tx, s.date);

    std::vector<Change> changes{{.kind = ChangeKind::Cancelled, .number = s.number}};
    for (auto& c : ledgerChanges(tx, netByLedger(negateEntries(s.rows.entries))))
        changes.push_back(std::move(c));
    // No new lines, so each item's change is the reversal of its stored movements.
    for (auto& c : stockChanges(tx, stockDifference({}, 0, s.movements)))
        changes.push_back(std::move(c));

    keepVersion(tx, s, changes, options.reason, options.userId, clock);
    removeMovementsAndEntries(tx, id);
    tx.execute(R"(
        UPDATE vouchers
        SET status = 'cancelled', cancel_reason = ?, version = version + 1, updated_at = ?
        WHERE id = ?)",
               {textOrNull(options.reason), nowIso(clock), id});
    // Cancelling a sale made from a challan gives the challan its movements back.
    settleChallanStock(tx, s.referenceVoucherId);

    logVoucher(tx, "voucher.cancel", id, s.type, s.number, options.userId,
               json{{"reason", options.reason}}, clock);
    return {std::move(changes), s.version, s.version + 1};
}

void restoreVersion(db::Tx& tx, std::int64_t id, const RestoreOptions& options,
                    const Clock& clock) {
    const Stored s = mustRead(tx, id);
    // Only the newest kept version can be restored. The caller must name it, so a request made
    // against an older list fails with version-mismatch.
    const auto kept = tx.select(R"(
        SELECT id, version, snapshot
        FROM voucher_versions
        WHERE voucher_id = ?
        ORDER BY version DESC
        LIMIT 1)",
                                {id});
    if (kept.empty()) throw PostingError("nothing-to-restore", "voucher " + idText(id));
    const std::int64_t newest = kept[0]["version"].toInt();
    if (newest != options.version)
        throw PostingError("version-mismatch", "asked for version " + idText(options.version) +
                                                   ", newest kept is " + idText(newest));
    Snapshot snap = parseSnapshot(kept[0]["snapshot"].toText(), s.type, id, newest);
    // The right depends on the current date and the snapshot's date, as for an edit.
    requireRight(tx, options.userId, changeRight(s.date, snap.header.date, clock), options.ownerPin,
                 clock);
    company::checkYearOpen(tx, s.date);
    company::checkYearOpen(tx, snap.header.date);

    // A document converted after the kept version stays converted: bringing
    // it back to active would let it be converted a second time.
    std::string status = snap.status;
    if (s.status == "converted" && status == "active") status = s.status;

    removeChildren(tx, id);
    writeHeader(tx, id, snap.header, status, snap.cancelReason, clock);
    // A cancelled status writes no stock, matching cancel, which removes movements.
    writeChildren(tx, id, s.fyId, s.type, snap.header.date, snap.children,
                  status == "cancelled" ? StockWrite::None : StockWrite::FromLines);
    // The restored version is used up, so a second restore goes one step further back. No new
    // version is kept for the restore itself.
    tx.execute(R"(
        DELETE FROM voucher_versions
        WHERE id = ?)",
               {kept[0]["id"].toInt()});
    // Same reconciliation as edit: old reference, restored reference, and the voucher itself when
    // it is a challan.
    settleChallanStock(tx, s.referenceVoucherId);
    settleChallanStock(tx, snap.header.referenceVoucherId);
    settleChallanStock(tx, id);

    logVoucher(tx, "voucher.restore", id, s.type, s.number, options.userId,
               json{{"version", newest}}, clock);
}

// Each Session overload runs the matching Tx overload inside book.transaction.
CreateResult createVoucher(db::Session& book, const VoucherInput& input,
                           const CreateOptions& options, const Clock& clock) {
    return book.transaction([&](db::Tx& tx) { return createVoucher(tx, input, options, clock); });
}

ChangeResult editVoucher(db::Session& book, std::int64_t id, const VoucherInput& input,
                         const EditOptions& options, const Clock& clock) {
    return book.transaction([&](db::Tx& tx) { return editVoucher(tx, id, input, options, clock); });
}

ChangeResult cancelVoucher(db::Session& book, std::int64_t id, const CancelOptions& options,
                           const Clock& clock) {
    return book.transaction([&](db::Tx& tx) { return cancelVoucher(tx, id, options, clock); });
}

void restoreVersion(db::Session& book, std::int64_t id, const RestoreOptions& options,
                    const Clock& clock) {
    book.transaction([&](db::Tx& tx) { restoreVersion(tx, id, options, clock); });
}

std::optional<LoadedVoucher> loadVoucher(db::Conn& book, std::int64_t id) {
    auto s = readStored(book, id);
    if (!s) return std::nullopt;
    // Only the rows are returned; the fields Stored parses from the header are dropped.
    return std::move(s->rows);
}

std::vector<VersionRecord> versionHistory(db::Conn& book, std::int64_t id) {
    std::vector<VersionRecord> out;
    for (const auto& r : book.select(R"(
            SELECT version, changes, reason, changed_by, changed_at
            FROM voucher_versions
            WHERE voucher_id = ?
            ORDER BY version DESC)",
                                     {id})) {
        // A NULL changes column decodes with an empty-array fallback, giving an empty change list.
        out.push_back({r["version"].toInt(),
                       changesFromJson(decodeJson(r["changes"].optText(), json::array())),
                       r["reason"].textOr(""), r["changed_at"].toText(), r["changed_by"].optInt()});
    }
    return out;
}

void markConverted(db::Tx& tx, std::int64_t sourceId, const Clock& clock) {
    // Only an active quotation, proforma, sales order or delivery challan changes. Any other id
    // leaves the row as it is, with no error.
    tx.execute(R"(
        UPDATE vouchers
        SET status = 'converted', updated_at = ?
        WHERE id = ?
          AND status = 'active'
          AND type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan'))",
               {nowIso(clock), sourceId});
}

void unmarkConverted(db::Tx& tx, std::int64_t sourceId, const Clock& clock) {
    // Only a converted voucher goes back to active; others are left as they are.
    tx.execute(R"(
        UPDATE vouchers
        SET status = 'active', updated_at = ?
        WHERE id = ?
          AND status = 'converted')",
               {nowIso(clock), sourceId});
}

}  // namespace app::posting
