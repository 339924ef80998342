/*
 * Turns a stored voucher into a bill-screen state for four openers: editing it, returning against
 * it, converting it to another document type, or repeating it as a new bill. All four go through
 * fromVoucher. It reads the voucher head, its lines with item, unit and batch details, and its
 * extras row, and reads payments only when editing. Each opener then resets type, date, source
 * link and payment choice on that state. openReturn also calls returnableQuantities, which nets
 * the bill's lines against its active credit notes item by item. Nothing here writes to the book;
 * every step is a select or a setting read.
 */
#include "app/sale/returns.h"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/company/settings.h"
#include "app/core/json.h"
#include "app/sale/bill_rules.h"

namespace app::sale {

namespace {

using nlohmann::json;

// Milliseconds since the clock's epoch; fromVoucher takes this once and passes the same value to
// newLineKey for every line.
std::int64_t nowMs(const Clock& clock) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())
        .count();
}

// Keeps only the string entries of the stored serials array; a decoded value that is not an array
// gives an empty list rather than an error.
std::vector<std::string> serialsOf(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    const json list = decodeJson(text, json::array());
    if (!list.is_array()) return out;
    for (const auto& s : list) {
        if (s.is_string()) out.push_back(s.get<std::string>());
    }
    return out;
}

// Numbers are kept as their JSON text, so 12.5 becomes "12.5"; booleans, nulls, arrays and objects
// are dropped, and a non-object gives an empty map.
std::map<std::string, std::string> customFieldsOf(const std::optional<std::string>& text) {
    std::map<std::string, std::string> out;
    const json fields = decodeJson(text, json::object());
    if (!fields.is_object()) return out;
    for (const auto& [id, value] : fields.items()) {
        if (value.is_string())
            out[id] = value.get<std::string>();
        else if (value.is_number())
            out[id] = value.dump();
    }
    return out;
}

// The payment choice a stored voucher's payments amount to.
void readPayments(db::Conn& book, std::int64_t voucherId, Paise total, Paise paid, SaleState& s) {
    // Payments in stored order; the cheque columns come through a left join and are null for rows
    // that are not cheques.
    const auto rows = book.select(R"(
        SELECT p.mode, p.amount, c.number, c.bank_name, c.cheque_date
        FROM voucher_payments p
        LEFT JOIN cheques c ON c.id = p.cheque_id
        WHERE p.voucher_id = ?
        ORDER BY p.id)",
                                  {voucherId});
    // Amounts of the same mode add up, so two cash rows give one cash figure; a cheque row only
    // fills the cheque details, and a later cheque row overwrites an earlier one.
    for (const auto& r : rows) {
        const std::string mode = r["mode"].toText();
        const Paise amount{r["amount"].toInt()};
        if (mode == "cash") s.split.cash += amount;
        if (mode == "upi") s.split.upi += amount;
        if (mode == "card") s.split.card += amount;
        if (mode == "cheque") {
            s.cheque.number = r["number"].textOr("");
            s.cheque.bank = r["bank_name"].textOr("");
            // A null cheque date keeps the voucher date that fromVoucher put there before calling
            // this.
            s.cheque.date = r["cheque_date"].textOr(s.cheque.date);
        }
    }
    // No rows means the bill was left on udhaar. Several rows, or a paid amount short of the
    // total, can only be shown as a split: a 9000-paise bill with one 5000 cash row opens as Split
    // with cash 5000.
    if (rows.empty()) {
        s.pay = Pay::Credit;
    } else if (rows.size() > 1 || paid < total) {
        s.pay = Pay::Split;
    } else {
        // One row covering the total picks its own mode; a lone card payment still opens as Split
        // because card lives in the split amounts, and any other mode falls back to Cash.
        const std::string mode = rows[0]["mode"].toText();
        s.pay = mode == "upi"      ? Pay::Upi
                : mode == "cheque" ? Pay::Cheque
                : mode == "card"   ? Pay::Split
                                   : Pay::Cash;
    }
}

// A stored voucher as a state, and how it was priced.
std::optional<OpenedBill> fromVoucher(db::Conn& book, std::int64_t id, Mode mode,
                                      const Clock& clock) {
    // Deleted vouchers are filtered here, so they give nothing; the party's current name comes
    // from the parties join.
    const auto head = book.select(R"(
        SELECT v.type, v.number, v.date, v.party_id, v.party_name, v.price_inclusive, v.round_off, v.total,
               v.paid, v.reference_voucher_id, v.narration, v.version, p.name AS party
        FROM vouchers v
        LEFT JOIN parties p ON p.id = v.party_id
        WHERE v.id = ?
          AND v.deleted_at IS NULL)",
                                  {id});
    if (head.empty()) return std::nullopt;
    const auto v = head[0];
    OpenedBill out;
    SaleState& s = out.state;
    ModeInfo& m = out.mode;
    // Edit and Return keep each line's stored discount and quantity; Convert and Repeat leave them
    // unset so the discount is spread afresh.
    const bool keepDiscounts = mode == Mode::Edit || mode == Mode::Return;

    // An unknown type code opens as a sale rather than failing.
    s.type = docTypeFromCode(v["type"].toText()).value_or(DocType::Sale);
    s.date = v["date"].toText();
    s.cheque.date = s.date;
    s.partyId = v["party_id"].optInt();
    // A linked party shows its current name; a walk-in shows the name stored on the voucher.
    if (s.partyId)
        s.partyName = v["party"].textOr("");
    else
        s.walkInName = v["party_name"].textOr("");

    const std::int64_t stamp = nowMs(clock);
    Paise discounts{0};
    for (const auto& r : book.select(R"(
            SELECT l.id, l.item_id, l.description, l.hsn, l.qty, l.rate, l.discount, l.gst_rate, l.cess_rate,
                   l.cost_rate, l.batch_id, l.serials,
                   i.name, i.name_local, u.code AS unit, u.decimals, b.batch_no, b.expiry_date
            FROM voucher_lines l
            LEFT JOIN items i ON i.id = l.item_id
            LEFT JOIN units u ON u.id = i.unit_id
            LEFT JOIN item_batches b ON b.id = l.batch_id
            WHERE l.voucher_id = ?
            ORDER BY l.line_no)",
                                     {id})) {
        SaleLine line;
        line.key = newLineKey(stamp);
        line.itemId = r["item_id"].optInt();
        // The item's name wins; a line with no item, or whose item row is gone, shows its stored
        // description.
        line.name = r["name"].optText().value_or(r["description"].textOr(""));
        line.nameLocal = r["name_local"].textOr("");
        // With no item joined, the unit falls back to pieces with 0 decimals.
        line.unit = r["unit"].textOr("pcs");
        line.unitDecimals = static_cast<int>(r["decimals"].intOr(0));
        line.hsn = r["hsn"].textOr("");
        line.qty = MilliQty{r["qty"].toInt()};
        line.rate = line.baseRate = Paise{r["rate"].toInt()};
        line.gstRate = BasisPoints{r["gst_rate"].toInt()};
        // The cess the bill was priced with, like its GST: the item's may
        // have changed since, and a change must not re-tax the old bill.
        line.cessRate = BasisPoints{r["cess_rate"].toInt()};
        line.costRate = Paise{r["cost_rate"].intOr(0)};
        line.batchId = r["batch_id"].optInt();
        line.batchNo = r["batch_no"].textOr("");
        line.expiry = r["expiry_date"].textOr("");
        line.serials = serialsOf(r["serials"].optText());
        const Paise discount{r["discount"].toInt()};
        // Every line's discount adds to the bill total below, whether or not the line keeps its
        // own copy.
        discounts += discount;
        if (keepDiscounts) {
            line.storedDiscount = discount;
            line.storedQty = line.qty;
        }
        // Return lines remember their bill line id, which openReturn looks up in
        // returnableQuantities.
        if (mode == Mode::Return) line.returnOfLine = r["id"].toInt();
        s.lines.push_back(std::move(line));
    }
    // The line discounts reopen as one amount: lines with 600 and 400 paise off give a discount
    // value of 1000.
    s.discountKind = DiscountKind::Amount;
    s.discountValue = discounts.count();

    // Without an extras row the state keeps its default extras, though the note still comes from
    // the voucher's narration.
    const auto extras = book.select(R"(
        SELECT custom_fields, commission_name, commission_amount, delivery_address, delivery_vehicle
        FROM sale_bill_extras
        WHERE voucher_id = ?)",
                                    {id});
    if (!extras.empty()) {
        const auto e = extras[0];
        s.extras.custom = customFieldsOf(e["custom_fields"].optText());
        s.extras.commissionName = e["commission_name"].textOr("");
        s.extras.commissionAmount = Paise{e["commission_amount"].intOr(0)};
        s.extras.deliveryAddress = e["delivery_address"].textOr("");
        s.extras.deliveryVehicle = e["delivery_vehicle"].textOr("");
    }
    s.extras.note = v["narration"].textOr("");

    // Only an edit reads payments and keeps the voucher's own source link; every other mode makes
    // a new document whose source is this voucher.
    const Paise total{v["total"].toInt()};
    if (mode == Mode::Edit) {
        readPayments(book, id, total, Paise{v["paid"].toInt()}, s);
        s.editingId = id;
        s.sourceId = v["reference_voucher_id"].optInt();
    } else {
        s.sourceId = id;
    }

    m.mode = mode;
    m.originNumber = v["number"].toText();
    m.originType = v["type"].toText();
    if (mode == Mode::Edit) {
        m.editDate = s.date;
        m.editVersion = v["version"].toInt();
    }
    m.priceInclusive = v["price_inclusive"].toInt() != 0;
    // A round-off beside the total, or a total with paise, says how the bill
    // was rounded; a whole total with none could be either, and follows the
    // setting.
    if (v["round_off"].toInt() != 0)
        m.roundOff = true;
    else if (total.count() % kPaisePerRupee != 0)
        m.roundOff = false;
    else {
        // A total of 10050 paise with no round-off is taken as unrounded; 10000 reaches here, and
        // a missing or non-boolean setting counts as rounded.
        const auto setting = company::readSetting(book, "billing.round_off", true);
        m.roundOff = !(setting && setting->is_boolean()) || setting->get<bool>();
    }
    return out;
}

// A new document made from a stored one starts from a fresh payment choice,
// on udhaar only where udhaar means something.
void freshPayment(SaleState& s, bool credit) {
    // Clears split amounts, cheque details and tendered cash so nothing of the source's payment
    // carries over; the cheque date takes s.date, which every caller sets to today first.
    s.pay = credit ? Pay::Credit : Pay::Cash;
    s.split = {};
    s.cheque = {"", "", s.date};
    s.tendered.reset();
}

}  // namespace

std::map<std::int64_t, MilliQty> returnableQuantities(db::Conn& book, std::int64_t billId) {
    struct Left {
        std::int64_t lineId;
        std::optional<std::int64_t> itemId;
        MilliQty qty;
    };
    // The bill's lines with their sold quantities, drawn down by the loop below.
    std::vector<Left> lines;
    for (const auto& r : book.select(R"(
            SELECT id, item_id, qty
            FROM voucher_lines
            WHERE voucher_id = ?
            ORDER BY line_no)",
                                     {billId}))
        lines.push_back({r["id"].toInt(), r["item_id"].optInt(), MilliQty{r["qty"].toInt()}});
    // Lines of active, undeleted credit notes against this bill in voucher id order; return lines
    // without an item cannot be matched and are skipped.
    for (const auto& r : book.select(R"(
            SELECT l.item_id, l.qty
            FROM vouchers v
            JOIN voucher_lines l ON l.voucher_id = v.id
            WHERE v.reference_voucher_id = ?
              AND v.type = 'credit_note'
              AND v.status = 'active'
              AND v.deleted_at IS NULL
              AND l.item_id IS NOT NULL
            ORDER BY v.id, l.line_no)",
                                     {billId})) {
        const std::int64_t itemId = r["item_id"].toInt();
        MilliQty returned{r["qty"].toInt()};
        // Each return line draws from same-item bill lines in line order until used up: 4 kg of
        // rice against lines of 3 kg and 2 kg leaves 0 and 1 kg. Any excess beyond the bill is
        // discarded.
        for (auto& line : lines) {
            if (returned.count() <= 0) break;
            if (line.itemId != itemId || line.qty.count() <= 0) continue;
            const MilliQty taken = std::min(line.qty, returned);
            line.qty -= taken;
            returned -= taken;
        }
    }
    std::map<std::int64_t, MilliQty> out;
    // Every bill line gets an entry; lines without an item never match and keep their full
    // quantity.
    for (const auto& line : lines) out[line.lineId] = std::max(line.qty, MilliQty{0});
    return out;
}

std::optional<OpenedBill> openEdit(db::Conn& book, std::int64_t voucherId, const Clock& clock) {
    return fromVoucher(book, voucherId, Mode::Edit, clock);
}

std::optional<OpenedBill> openReturn(db::Conn& book, std::int64_t billId, const Clock& clock) {
    auto opened = fromVoucher(book, billId, Mode::Return, clock);
    if (!opened) return opened;
    SaleState& s = opened->state;
    s.type = DocType::CreditNote;
    // The return is dated today, not on the bill's date.
    s.date = today(clock);
    const auto left = returnableQuantities(book, billId);
    for (auto& line : s.lines) {
        // returnOfLine is always set because fromVoucher ran in Return mode; a line absent from
        // the map gets 0 and is removed below.
        const auto it = left.find(*line.returnOfLine);
        line.qty = it == left.end() ? MilliQty{0} : it->second;
        // The quantity left is also the most this line may carry.
        line.maxQty = line.qty;
    }
    std::erase_if(s.lines, [](const SaleLine& line) { return line.qty.count() <= 0; });
    // Line discounts stay stored, but the bill-level discount starts at 0.
    s.discountValue = 0;
    freshPayment(s, s.partyId.has_value());
    return opened;
}

std::optional<OpenedBill> openConvert(db::Conn& book, std::int64_t sourceId, DocType type,
                                      const Clock& clock) {
    auto opened = fromVoucher(book, sourceId, Mode::Convert, clock);
    if (!opened) return opened;
    SaleState& s = opened->state;
    s.type = type;
    s.date = today(clock);
    // Only a sale for a party starts on udhaar; a challan, or any type for a walk-in, starts on
    // cash.
    freshPayment(s, s.partyId && type == DocType::Sale);
    return opened;
}

std::optional<OpenedBill> openRepeat(db::Conn& book, std::int64_t billId, const Clock& clock) {
    auto opened = fromVoucher(book, billId, Mode::Repeat, clock);
    if (!opened) return opened;
    SaleState& s = opened->state;
    s.type = DocType::Sale;
    s.date = today(clock);
    // The old bill is kept only as mode.repeatOf, not as a source link.
    s.sourceId.reset();
    opened->mode.repeatOf = billId;
    freshPayment(s, s.partyId.has_value());
    return opened;
}

}  // namespace app::sale
