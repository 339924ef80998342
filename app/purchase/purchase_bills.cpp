/*
 * Reads purchase bills and debit notes (purchase returns) from the vouchers table for the purchase
 * screens. It covers listing with paid status and month totals, reopening a bill into an editable
 * State, and starting a return from one. It also looks up suppliers, goods, state codes and a
 * supplier's ledger balance. fromVoucher is the shared loader behind openForChange and
 * openReturnOf; openReturnOf then clears the bill's own fields and caps each line by what
 * returnableByItem gives as still returnable.
 */
#include "app/purchase/purchase_bills.h"

#include "app/core/utf8.h"
#include "app/purchase/purchase_save.h"

namespace app::purchase {

namespace {

// Only the type debit_note counts as a return, and only status cancelled is flagged.
BillRow rowOf(const db::Row& r) {
    BillRow b;
    b.id = r["id"].toInt();
    b.kind = r["type"].toText() == "debit_note" ? Kind::Return : Kind::Purchase;
    b.number = r["number"].toText();
    b.date = r["date"].toText();
    b.partyName = r["party_name"].textOr("");
    b.partyId = r["party_id"].optInt();
    b.refNo = r["ref_no"].textOr("");
    b.total = Paise{r["total"].toInt()};
    b.paid = Paise{r["paid"].toInt()};
    b.cancelled = r["status"].toText() == "cancelled";
    b.lineCount = r["line_count"].toInt();
    return b;
}

// Folds payment mode codes into the editor's choices: bank, card and cheque become Bank, and an
// empty or unknown code becomes Credit.
Pay payOf(std::string_view mode) {
    if (mode == "cash") return Pay::Cash;
    if (mode == "upi") return Pay::Upi;
    if (mode == "bank" || mode == "card" || mode == "cheque") return Pay::Bank;
    return Pay::Credit;
}

// Gives nothing unless the id is a live purchase or debit note; the party's current name wins over
// the one stored on the voucher, and the mode comes from the first payment row by id.
std::optional<OpenedPurchase> fromVoucher(db::Conn& book, std::int64_t voucherId) {
    const auto head = book.select(R"(
        SELECT v.type, v.number, v.date, v.party_id, COALESCE(p.name, v.party_name) AS party_name,
               v.ref_no, v.ref_date, v.total, v.paid, v.narration, v.reference_voucher_id,
               (SELECT mode FROM voucher_payments WHERE voucher_id = v.id ORDER BY id LIMIT 1) AS mode
        FROM vouchers v
        LEFT JOIN parties p ON p.id = v.party_id
        WHERE v.id = ?
          AND v.type IN ('purchase', 'debit_note')
          AND v.deleted_at IS NULL)",
                                  {voucherId});
    if (head.empty()) return std::nullopt;
    const auto& h = head[0];
    OpenedPurchase out;
    State& s = out.state;
    out.number = h["number"].toText();
    s.kind = h["type"].toText() == "debit_note" ? Kind::Return : Kind::Purchase;
    s.partyId = h["party_id"].optInt();
    s.partyName = h["party_name"].textOr("");
    s.billNo = h["ref_no"].textOr("");
    s.date = h["date"].toText();
    // A missing bill date falls back to the voucher date.
    s.billDate = h["ref_date"].textOr(s.date);
    const Paise total{h["total"].toInt()};
    const Paise paid{h["paid"].toInt()};
    // A bill with nothing paid is credit whatever its payment rows; paid is kept only for a part
    // payment. Example: total 10000 paise with 4000 paid in cash gives Cash with paid 4000, while
    // 10000 paid leaves paid empty as a full payment.
    s.pay = paid.count() > 0 ? payOf(h["mode"].textOr("")) : Pay::Credit;
    if (s.pay != Pay::Credit && paid != total) s.paid = paid;
    s.note = h["narration"].textOr("");
    s.referenceVoucherId = h["reference_voucher_id"].optInt();
    std::int64_t n = 0;
    for (const auto& r : book.select(R"(
            SELECT l.item_id, l.description, u.code AS unit, u.id AS unit_id, l.hsn, l.qty, l.rate,
                   l.gst_rate, b.batch_no, b.expiry_date
            FROM voucher_lines l
            LEFT JOIN items i ON i.id = l.item_id
            LEFT JOIN units u ON u.id = COALESCE(l.unit_id, i.unit_id)
            LEFT JOIN item_batches b ON b.id = l.batch_id
            WHERE l.voucher_id = ?
            ORDER BY l.line_no)",
                                     {voucherId})) {
        Line l;
        // Keys are v, the voucher id and a 1-based counter in line order, so they stay unique
        // within one opened bill.
        l.key = "v" + std::to_string(voucherId) + "-" + std::to_string(++n);
        l.itemId = r["item_id"].optInt();
        l.name = r["description"].textOr("");
        l.unit = r["unit"].textOr("");
        l.unitId = r["unit_id"].optInt();
        l.hsn = r["hsn"].textOr("");
        l.qty = MilliQty{r["qty"].toInt()};
        l.rate = Paise{r["rate"].toInt()};
        l.gstRate = BasisPoints{r["gst_rate"].toInt()};
        l.batchNo = r["batch_no"].textOr("");
        l.expiry = r["expiry_date"].textOr("");
        // The batch columns show as soon as any line carries a batch number.
        if (!l.batchNo.empty()) out.showBatches = true;
        s.lines.push_back(std::move(l));
    }
    return out;
}

// Lowers ASCII letters only; other bytes, including each byte of a multi-byte UTF-8 character,
// pass unchanged.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// The first placeholder is includeCancelled; partyId is bound twice so a null id matches every
// party. Here the name stored on the voucher wins over the party's current name, the other way
// round from fromVoucher.
std::vector<BillRow> listPurchaseBills(db::Conn& book, const BillFilter& filter) {
    std::vector<BillRow> out;
    for (const auto& r : book.select(R"(
            SELECT v.id, v.type, v.number, v.date, COALESCE(v.party_name, p.name) AS party_name,
                   v.party_id, v.ref_no, v.total, v.paid, v.status,
                   (SELECT count(*) FROM voucher_lines l WHERE l.voucher_id = v.id) AS line_count
            FROM vouchers v
            LEFT JOIN parties p ON p.id = v.party_id
            WHERE v.type IN ('purchase', 'debit_note')
              AND v.deleted_at IS NULL
              AND (v.status = 'active' OR (? AND v.status = 'cancelled'))
              AND (? IS NULL OR v.party_id = ?)
            ORDER BY v.date DESC, v.id DESC
            LIMIT ?)",
                                     {filter.includeCancelled, filter.partyId, filter.partyId,
                                      filter.limit}))
        out.push_back(rowOf(r));
    return out;
}

// Cancelled bills and returns have nothing due; otherwise the unpaid part decides. Example: total
// 10000 with 0 paid is Udhaar 10000, with 4000 paid is Left 6000, with 10000 or more paid is Paid.
StatusOf billStatus(const BillRow& row) {
    if (row.cancelled) return {BillStatus::Cancelled, Paise{0}};
    const Paise left = row.total - row.paid;
    if (row.kind == Kind::Return || left.count() <= 0) return {BillStatus::Paid, Paise{0}};
    if (row.paid.count() <= 0) return {BillStatus::Udhaar, left};
    return {BillStatus::Left, left};
}

// Nets a month's purchases less its returns, skipping cancelled rows and matching month as a
// prefix of the date; a purchase of 10000 and a return of 3000 in that month give 7000.
Paise monthTotal(const std::vector<BillRow>& rows, std::string_view month) {
    Paise sum{0};
    for (const auto& r : rows) {
        if (r.cancelled || !r.date.starts_with(month)) continue;
        sum += r.kind == Kind::Return ? Paise{0} - r.total : r.total;
    }
    return sum;
}

bool mayChange(const BillRow& row) { return !row.cancelled; }
// Only a live purchase can be returned against; a return can't.
bool mayReturn(const BillRow& row) { return !row.cancelled && row.kind == Kind::Purchase; }

std::optional<OpenedPurchase> openForChange(db::Conn& book, std::int64_t voucherId) {
    return fromVoucher(book, voucherId);
}

// Turns a live purchase into a new return against it: bill number, note, printed total and payment
// are cleared, both dates become today, and the return points back at the bill.
std::optional<OpenedPurchase> openReturnOf(db::Conn& book, std::int64_t billId, const Clock& clock) {
    auto opened = fromVoucher(book, billId);
    if (!opened || opened->state.kind != Kind::Purchase) return std::nullopt;
    State& s = opened->state;
    const std::string now = today(clock);
    s.kind = Kind::Return;
    s.billNo.clear();
    s.billDate = now;
    s.date = now;
    s.pay = Pay::Credit;
    s.paid.reset();
    s.note.clear();
    s.referenceVoucherId = billId;
    s.printedTotal.reset();
    // Two lines of one item share what is left of it, first line first.
    auto left = returnableByItem(book, billId, std::nullopt);
    // Lines without an item get zero. Example: two lines of one item for 5 and 4 with 6 still
    // returnable become 5 and 1.
    for (auto& l : s.lines) {
        if (!l.itemId) {
            l.qty = MilliQty{0};
            continue;
        }
        MilliQty& may = left[*l.itemId];
        l.qty = std::min(l.qty, may);
        may -= l.qty;
    }
    // Lines cut to zero are dropped, so a fully returned bill opens with no lines.
    std::erase_if(s.lines, [](const Line& l) { return l.qty.count() <= 0; });
    return opened;
}

// A trimmed GSTIN is tried first, ignoring case, and the oldest matching party wins; the name is
// compared only when the GSTIN is empty or finds none.
std::optional<std::int64_t> findSupplier(db::Conn& book, std::string_view gstin,
                                         std::string_view name) {
    const std::string g = utf8::trimmed(gstin);
    if (!g.empty()) {
        const auto rows = book.select(R"(
            SELECT id
            FROM parties
            WHERE deleted_at IS NULL
              AND upper(gstin) = upper(?)
            ORDER BY id
            LIMIT 1)",
                                      {g});
        if (!rows.empty()) return rows[0]["id"].toInt();
    }
    const std::string n = utf8::trimmed(name);
    if (n.empty()) return std::nullopt;
    // SQLite's lower() folds ASCII only; the comparison below does the same,
    // so Devanagari names compare exactly.
    const std::string wanted = lowered(n);
    // Each stored name is trimmed and lowered in C++, so every live party is read and the first
    // match by id wins.
    for (const auto& r : book.select(R"(
            SELECT id, name
            FROM parties
            WHERE deleted_at IS NULL
            ORDER BY id)"))
        if (lowered(utf8::trimmed(r["name"].toText())) == wanted) return r["id"].toInt();
    return std::nullopt;
}

// The inner query takes the party's 30 newest purchases and returns together, and the outer one
// keeps the active purchases among them, so fewer than 30 may come back; the bill number is the
// supplier's reference when set, else the voucher number.
std::vector<ReturnableBill> returnableBills(db::Conn& book, std::int64_t partyId) {
    std::vector<ReturnableBill> out;
    for (const auto& r : book.select(R"(
            SELECT id, type, status, COALESCE(NULLIF(ref_no, ''), number) AS bill_no, date, total
            FROM (SELECT *
                  FROM vouchers
                  WHERE party_id = ?
                    AND type IN ('purchase', 'debit_note')
                    AND deleted_at IS NULL
                  ORDER BY date DESC, id DESC
                  LIMIT 30)
            WHERE type = 'purchase'
              AND status = 'active'
            ORDER BY date DESC, id DESC)",
                                     {partyId}))
        out.push_back({r["id"].toInt(), r["bill_no"].toText(), r["date"].toText(),
                       Paise{r["total"].toInt()}});
    return out;
}

// Only live goods are offered, most used first, then by name and id.
std::vector<PurchaseItem> purchaseItems(db::Conn& book) {
    std::vector<PurchaseItem> out;
    for (const auto& r : book.select(R"(
            SELECT i.id, i.name, i.name_local, i.sku, i.barcode, i.hsn, i.gst_rate, i.purchase_rate,
                   i.unit_id, u.code AS unit, i.track_batches, i.use_count
            FROM items i
            LEFT JOIN units u ON u.id = i.unit_id
            WHERE i.deleted_at IS NULL
              AND i.kind = 'goods'
            ORDER BY i.use_count DESC, i.name, i.id)")) {
        PurchaseItem p;
        p.item.itemId = r["id"].toInt();
        p.item.name = r["name"].toText();
        p.item.unit = r["unit"].textOr("");
        p.item.unitId = r["unit_id"].optInt();
        p.item.hsn = r["hsn"].textOr("");
        p.item.gstRate = BasisPoints{r["gst_rate"].toInt()};
        p.item.purchaseRate = Paise{r["purchase_rate"].toInt()};
        p.nameLocal = r["name_local"].textOr("");
        p.sku = r["sku"].textOr("");
        p.barcode = r["barcode"].textOr("");
        p.tracksBatches = r["track_batches"].toInt() != 0;
        p.useCount = r["use_count"].toInt();
        out.push_back(std::move(p));
    }
    return out;
}

// Empty when there is no company row or no state code.
std::string shopStateCode(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT state_code
        FROM company
        LIMIT 1)");
    return rows.empty() ? std::string() : rows[0]["state_code"].textOr("");
}

std::string partyStateCode(db::Conn& book, std::int64_t partyId) {
    const auto rows = book.select(R"(
        SELECT state_code
        FROM parties
        WHERE id = ?)",
                                  {partyId});
    return rows.empty() ? std::string() : rows[0]["state_code"].textOr("");
}

// Opening balance plus the sum of every entry on the party's ledger; a party not found or without
// a ledger gives 0.
Paise supplierBalance(db::Conn& book, std::int64_t partyId) {
    const auto rows = book.select(R"(
        SELECT l.opening_balance + COALESCE((SELECT sum(e.amount)
                                             FROM ledger_entries e
                                             WHERE e.ledger_id = l.id), 0) AS balance
        FROM parties p
        JOIN ledgers l ON l.id = p.ledger_id
        WHERE p.id = ?)",
                                  {partyId});
    return rows.empty() ? Paise{0} : Paise{rows[0]["balance"].toInt()};
}

}  // namespace app::purchase
