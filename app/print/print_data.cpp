/*
 * Gathers everything needed to print a sale-side document from the book database into one
 * BillPrintData, and provides the predicates a layout uses to decide what to show. billPrintData
 * reads the voucher row, rejects other voucher types, then fills in shop, print settings, party or
 * walk-in name, payments, lines, extra fields and, for active money-taking bills, the party's
 * balance. Pictures arrive as data URLs and pass a size cap, a strict base64 decode and a
 * file-signature check before they are kept.
 */
#include "app/print/print_data.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <tuple>

#include "app/company/settings.h"
#include "app/core/utf8.h"

namespace app::print {

namespace {

// paperCode and paperFromCode both scan this table. paperCode falls back to "80mm" for a Paper
// value not listed here.
constexpr std::array<std::pair<Paper, std::string_view>, 4> kPapers{{
    {Paper::A4, "a4"}, {Paper::A5, "a5"}, {Paper::Roll80, "80mm"}, {Paper::Roll58, "58mm"}}};

// Uses the standard base64 alphabet. '=' and every other character give -1, so padding anywhere
// but the end makes the whole decode fail.
int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict: only the 64 letters, '=' padding at the very end, nothing else.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
    // The input length must be a multiple of four. Trailing "==" or "=" is excluded from the loop;
    // a third '=' stays inside the loop, gets -1 and fails the decode.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (text.ends_with("==")) padding = 2;
    else if (text.ends_with('=')) padding = 1;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    // buffer is shifted left without bound, so its high bits drop off as unsigned wraparound. Only
    // the low 14 bits are ever read, so this is harmless. Example: "TWE=" decodes three
    // characters, which is 18 bits, and emits two bytes.
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const int v = base64Value(static_cast<unsigned char>(text[i]));
        if (v < 0) return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

bool startsWithBytes(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> head) {
    return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// Only ASCII letters are folded, which is enough to compare data-URL headers without regard to
// case.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A NULL column becomes an empty string instead of going through toText.
std::string textOf(const db::Value& v) { return v.isNull() ? std::string() : v.toText(); }

// Each part is trimmed and blank parts are skipped, so {"A", " ", "B"} joined with ", " gives "A,
// B" with no doubled separator.
std::string joinNonEmpty(std::initializer_list<std::string> parts, std::string_view between) {
    std::string out;
    for (const auto& p : parts) {
        const auto t = utf8::trimmed(p);
        if (t.empty()) continue;
        if (!out.empty()) out += between;
        out += t;
    }
    return out;
}

// A key with no registered default falls back to false. A stored value that is not a boolean is
// ignored in favour of the default.
bool boolSetting(db::Conn& book, std::string_view key) {
    const auto fallback = company::settingDefault(key).value_or(false);
    const auto v = company::readSetting(book, key, fallback);
    return v && v->is_boolean() ? v->get<bool>() : fallback.get<bool>();
}

std::string textSetting(db::Conn& book, std::string_view key) {
    const auto fallback = company::settingDefault(key).value_or("");
    const auto v = company::readSetting(book, key, fallback);
    return v && v->is_string() ? v->get<std::string>() : fallback.get<std::string>();
}

// These six codes must match the type list in the lastPrintableBill query, or the last bill it
// finds may not be printable.
bool isSaleDocument(std::string_view type) {
    return type == "sale" || type == "quotation" || type == "proforma" || type == "sales_order" ||
           type == "delivery_challan" || type == "credit_note";
}

std::vector<std::string> serialsOf(const std::string& stored) {
    std::vector<std::string> out;
    if (stored.empty()) return out;
    // Parsing with exceptions disabled turns malformed JSON into a discarded value, which fails
    // is_array. Non-string and empty entries are dropped as well.
    const auto j = nlohmann::json::parse(stored, nullptr, false);
    if (!j.is_array()) return out;
    for (const auto& s : j)
        if (s.is_string() && !s.get<std::string>().empty()) out.push_back(s.get<std::string>());
    return out;
}

// stored must be a JSON object whose keys are custom field ids written as decimal strings. Numbers
// print as their JSON text, and values that are blank after trimming are skipped. Output follows
// the fields' sort order, then id.
std::vector<CustomValue> customValues(db::Conn& book, const std::string& stored) {
    std::vector<CustomValue> out;
    const auto values = nlohmann::json::parse(stored, nullptr, false);
    if (!values.is_object()) return out;
    // Fields removed since still print on the bills they were filled on.
    for (const auto& f : book.select(R"(
            SELECT id, label
            FROM custom_fields
            WHERE entity = 'bill'
              AND print_on_bill = 1
            ORDER BY sort, id)")) {
        const auto it = values.find(std::to_string(f["id"].toInt()));
        if (it == values.end()) continue;
        std::string value;
        if (it->is_string()) value = it->get<std::string>();
        else if (it->is_number()) value = it->dump();
        value = utf8::trimmed(value);
        if (!value.empty()) out.push_back({f["label"].toText(), value});
    }
    return out;
}

// Only the row with id 1 is read. If it is missing, a default ShopInfo comes back. A blank state
// code is replaced with "27".
ShopInfo readShop(db::Conn& book) {
    ShopInfo shop;
    const auto rows = book.select(R"(
        SELECT name, name_local, gstin, state_code, address, city, pincode, phone, upi_id, upi_qr, is_practice
        FROM company
        WHERE id = 1)");
    if (rows.empty()) return shop;
    const auto r = rows[0];
    shop.name = textOf(r["name"]);
    shop.nameLocal = textOf(r["name_local"]);
    shop.gstin = utf8::trimmed(textOf(r["gstin"]));
    shop.stateCode = textOf(r["state_code"]);
    if (shop.stateCode.empty()) shop.stateCode = "27";
    shop.address = textOf(r["address"]);
    shop.city = textOf(r["city"]);
    shop.pincode = textOf(r["pincode"]);
    shop.phone = textOf(r["phone"]);
    shop.upiId = textOf(r["upi_id"]);
    shop.practice = r["is_practice"].intOr(0) != 0;
    // An image saved in settings takes precedence over the company row's upi_qr column; the column
    // is used only when the setting gives no valid picture.
    shop.upiQr = pictureFromDataUrl(textSetting(book, "upi_qr_image"));
    if (!shop.upiQr) shop.upiQr = pictureFromDataUrl(textOf(r["upi_qr"]));
    return shop;
}

// An unknown id gives an empty PartyInfo. Only one address is used: the default one if it is
// flagged, otherwise the oldest by id.
PartyInfo readParty(db::Conn& book, std::int64_t partyId) {
    PartyInfo party;
    const auto rows = book.select("SELECT name, phone, gstin, state_code FROM parties WHERE id = ?", {partyId});
    if (rows.empty()) return party;
    party.name = textOf(rows[0]["name"]);
    party.phone = textOf(rows[0]["phone"]);
    party.gstin = textOf(rows[0]["gstin"]);
    party.stateCode = textOf(rows[0]["state_code"]);
    const auto address = book.select(R"(
        SELECT line1, line2, city, pincode
        FROM party_addresses
        WHERE party_id = ?
        ORDER BY is_default DESC, id
        LIMIT 1)",
                                      {partyId});
    if (!address.empty()) {
        const auto a = address[0];
        party.address = joinNonEmpty(
            {textOf(a["line1"]), textOf(a["line2"]), textOf(a["city"]), textOf(a["pincode"])}, ", ");
    }
    return party;
}

// The name falls back from item name to line description to an empty string, so lines without an
// item still print. The unit comes from the line's own unit_id, or from the item's unit if the
// line has none. Money is stored as integer paise, quantity as MilliQty and the GST rate as basis
// points.
std::vector<PrintLine> readLines(db::Conn& book, std::int64_t voucherId) {
    std::vector<PrintLine> out;
    for (const auto& r : book.select(R"(
            SELECT coalesce(i.name, l.description, '') AS name,
                   coalesce(i.name_local, '') AS name_local,
                   coalesce(l.hsn, '') AS hsn,
                   l.qty, l.rate, l.discount, l.taxable, l.gst_rate, l.cgst, l.sgst, l.igst, l.cess, l.total,
                   coalesce(u.code, '') AS unit_code,
                   coalesce(u.name_hi, '') AS unit_hi,
                   coalesce(b.batch_no, '') AS batch_no,
                   coalesce(b.expiry_date, '') AS expiry,
                   coalesce(l.serials, '') AS serials
            FROM voucher_lines l
            LEFT JOIN items i ON i.id = l.item_id
            LEFT JOIN units u ON u.id = coalesce(l.unit_id, i.unit_id)
            LEFT JOIN item_batches b ON b.id = l.batch_id
            WHERE l.voucher_id = ?
            ORDER BY l.line_no, l.id)",
                                     {voucherId})) {
        PrintLine line;
        line.name = r["name"].toText();
        line.nameLocal = r["name_local"].toText();
        line.hsn = utf8::trimmed(r["hsn"].toText());
        line.qty = MilliQty{r["qty"].toInt()};
        line.unitCode = r["unit_code"].toText();
        line.unitNameHi = r["unit_hi"].toText();
        line.rate = Paise{r["rate"].toInt()};
        line.discount = Paise{r["discount"].toInt()};
        line.taxable = Paise{r["taxable"].toInt()};
        line.gstRate = BasisPoints{r["gst_rate"].toInt()};
        line.cgst = Paise{r["cgst"].toInt()};
        line.sgst = Paise{r["sgst"].toInt()};
        line.igst = Paise{r["igst"].toInt()};
        line.cess = Paise{r["cess"].toInt()};
        line.total = Paise{r["total"].toInt()};
        line.batchNo = r["batch_no"].toText();
        line.expiry = r["expiry"].toText();
        line.serials = serialsOf(r["serials"].toText());
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace

// An unlisted value falls back to 80mm, the same default readPrintSettings uses.
std::string_view paperCode(Paper paper) {
    for (const auto& [p, code] : kPapers)
        if (p == paper) return code;
    return "80mm";
}

std::optional<Paper> paperFromCode(std::string_view code) {
    for (const auto& [p, c] : kPapers)
        if (c == code) return p;
    return std::nullopt;
}

// The cap is checked on the encoded length before decoding, and again on the decoded size. This is
// needed because a full last group of four can decode up to two bytes past the cap. The header
// match ignores case and accepts "jpg" as well as "jpeg". The bytes must then start with the PNG
// signature or the JPEG start marker.
std::optional<Picture> pictureFromDataUrl(std::string_view text) {
    // Base64 grows 3 bytes to 4: anything longer cannot decode within the cap,
    // and is refused before a byte of it is decoded.
    constexpr std::size_t kMaxEncoded = (kMaxPictureBytes + 2) / 3 * 4;
    const auto comma = text.find(',');
    if (comma == std::string_view::npos || text.size() - comma - 1 > kMaxEncoded) return std::nullopt;
    const auto head = lowerAscii(text.substr(0, comma));
    std::string format;
    if (head == "data:image/png;base64") format = "png";
    else if (head == "data:image/jpeg;base64" || head == "data:image/jpg;base64") format = "jpeg";
    else return std::nullopt;
    auto bytes = decodeBase64(text.substr(comma + 1));
    if (!bytes || bytes->size() > kMaxPictureBytes) return std::nullopt;
    const bool looksRight = format == "png"
                                ? startsWithBytes(*bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})
                                : startsWithBytes(*bytes, {0xFF, 0xD8, 0xFF});
    if (!looksRight) return std::nullopt;
    return Picture{std::move(format), std::move(*bytes)};
}

PrintSettings readPrintSettings(db::Conn& book) {
    PrintSettings s;
    const auto paper = textSetting(book, "print.paper");
    // Any paper setting outside the four known codes becomes "80mm".
    s.paper = paper == "a4" || paper == "a5" || paper == "58mm" ? paper : "80mm";
    s.thermalWidth = textSetting(book, "print.thermal_width") == "58mm" ? "58mm" : "80mm";
    // Copies is rounded, then clamped to 1 through 5, so 7.6 gives 5 and 0.4 gives 1. A value that
    // is not finite gives 1. A stored value that is not a number leaves the PrintSettings default
    // in place.
    if (const auto copies = company::readSetting(book, "print.copies", 1); copies && copies->is_number()) {
        const double n = std::round(copies->get<double>());
        s.copies = std::isfinite(n) ? static_cast<int>(std::clamp(n, 1.0, 5.0)) : 1;
    }
    s.showHsn = boolSetting(book, "invoice.show_hsn");
    s.showMrp = boolSetting(book, "invoice.show_mrp");
    s.showSaving = boolSetting(book, "invoice.show_saving");
    s.showSignature = boolSetting(book, "invoice.show_signature");
    s.showTerms = boolSetting(book, "invoice.show_terms");
    s.showUpiQr = boolSetting(book, "invoice.show_upi_qr");
    s.showLogo = boolSetting(book, "invoice.show_logo");
    s.terms = utf8::trimmed(textSetting(book, "invoice.terms"));
    s.footer = utf8::trimmed(textSetting(book, "print.footer"));
    // The logo is decoded only when it will be shown.
    if (s.showLogo) s.logo = pictureFromDataUrl(textSetting(book, "shop.logo"));
    return s;
}

// Soft-deleted vouchers and non-sale types give no value. Everything else in this function assumes
// one of the six sale-side types.
std::optional<BillPrintData> billPrintData(db::Conn& book, std::int64_t voucherId, text::Language language) {
    const auto rows = book.select(R"(
        SELECT *
        FROM vouchers
        WHERE id = ?
          AND deleted_at IS NULL)",
                                  {voucherId});
    if (rows.empty() || !isSaleDocument(rows[0]["type"].toText())) return std::nullopt;
    const auto v = rows[0];

    BillPrintData d;
    d.voucherId = voucherId;
    d.language = language;
    d.shop = readShop(book);
    d.settings = readPrintSettings(book);
    d.type = v["type"].toText();
    d.number = v["number"].toText();
    d.date = v["date"].toText();
    d.status = v["status"].toText();
    d.cancelReason = textOf(v["cancel_reason"]);
    const auto partyId = v["party_id"].optInt();
    // A linked party supplies name and address. Without one, the trimmed walk-in name typed on the
    // voucher is used instead.
    if (partyId) d.party = readParty(book, *partyId);
    else d.walkInName = utf8::trimmed(textOf(v["party_name"]));
    d.placeOfSupply = textOf(v["place_of_supply"]);
    d.interState = v["is_inter_state"].intOr(0) != 0;
    const auto paise = [&](const char* column) { return Paise{v[column].toInt()}; };
    // Brace initialisation fills the sums in declaration order, so this column order must follow
    // the member order.
    d.sums = {paise("gross"), paise("discount"), paise("taxable"), paise("cgst"),  paise("sgst"),
              paise("igst"),  paise("cess"),     paise("round_off"), paise("total"), paise("paid")};
    for (const auto& p : book.select("SELECT mode, amount FROM voucher_payments WHERE voucher_id = ? ORDER BY id",
                                     {voucherId}))
        d.payments.push_back({p["mode"].toText(), Paise{p["amount"].toInt()}});
    d.lines = readLines(book, voucherId);
    d.note = utf8::trimmed(textOf(v["narration"]));

    const auto extras = book.select(R"(
        SELECT custom_fields, delivery_address
        FROM sale_bill_extras
        WHERE voucher_id = ?)",
                                    {voucherId});
    if (!extras.empty()) {
        d.deliveryAddress = utf8::trimmed(textOf(extras[0]["delivery_address"]));
        d.custom = customValues(book, textOf(extras[0]["custom_fields"]));
    }

    // The query sums the ledger up to and including this voucher, ordered by date and then voucher
    // id, so later bills do not count. Subtracting this voucher's own entries gives the previous
    // balance. Example: opening 500, earlier entries 1000 and this bill 300 give balanceNow 1800
    // and previousBalance 1500.
    if (partyId && takesMoney(d) && d.status == "active") {
        const auto b = book.select(R"(
            SELECT l.opening_balance
                   + (SELECT coalesce(sum(e.amount), 0)
                      FROM ledger_entries e
                      WHERE e.ledger_id = l.id
                        AND (e.date < ? OR (e.date = ? AND e.voucher_id <= ?))) AS balance,
                   (SELECT coalesce(sum(e.amount), 0)
                    FROM ledger_entries e
                    WHERE e.ledger_id = l.id
                      AND e.voucher_id = ?) AS own
            FROM parties p
            JOIN ledgers l ON l.id = p.ledger_id
            WHERE p.id = ?)",
                                   {d.date, d.date, voucherId, voucherId, *partyId});
        if (!b.empty()) {
            d.balanceNow = Paise{b[0]["balance"].toInt()};
            d.previousBalance = *d.balanceNow - Paise{b[0]["own"].toInt()};
        }
    }
    return d;
}

std::optional<std::int64_t> lastPrintableBill(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT max(id) AS id
        FROM vouchers
        WHERE (type = 'sale' OR type = 'quotation' OR type = 'proforma' OR type = 'sales_order'
               OR type = 'delivery_challan' OR type = 'credit_note')
          AND status <> 'cancelled'
          AND deleted_at IS NULL)");
    // max() returns one row even when nothing matches, so a no-match result arrives as a NULL id
    // read through optInt, not as an empty result.
    return rows.empty() ? std::nullopt : rows[0]["id"].optInt();
}

std::string_view documentTitleKey(const BillPrintData& data) {
    // A sale from a shop with no GSTIN is titled a bill of supply. Any type not checked here falls
    // through to the credit note title, which relies on billPrintData having already filtered the
    // types.
    if (data.type == "sale") return data.shop.gstin.empty() ? "title_bill_of_supply" : "title_tax_invoice";
    if (data.type == "quotation") return "title_quotation";
    if (data.type == "proforma") return "title_proforma";
    if (data.type == "sales_order") return "title_sales_order";
    if (data.type == "delivery_challan") return "title_delivery_challan";
    return "title_credit_note";
}

// Any mode not listed, including unknown text, is labelled as cash.
std::string_view paymentModeKey(std::string_view mode) {
    if (mode == "upi") return "mode_upi";
    if (mode == "card") return "mode_card";
    if (mode == "cheque") return "mode_cheque";
    if (mode == "bank") return "mode_bank";
    return "mode_cash";
}

std::optional<std::string> partyName(const BillPrintData& data) {
    // A linked party whose name is blank after trimming falls back to the walk-in name, and then
    // to no name at all.
    if (data.party && !utf8::trimmed(data.party->name).empty()) return data.party->name;
    if (!data.walkInName.empty()) return data.walkInName;
    return std::nullopt;
}

Stamp stampOf(const BillPrintData& data) {
    // Cancelled takes precedence over the practice-company stamp.
    if (data.status == "cancelled") return Stamp::Cancelled;
    return data.shop.practice ? Stamp::Practice : Stamp::None;
}

bool takesMoney(const BillPrintData& data) { return data.type == "sale" || data.type == "credit_note"; }

// A shop with no GSTIN never shows tax columns. Otherwise they show when any tax is present, and
// always on a sale or credit note, even one taxed at zero.
bool showsTaxColumns(const BillPrintData& data) {
    if (data.shop.gstin.empty()) return false;
    const auto& s = data.sums;
    const bool anyTax = s.cgst.count() != 0 || s.sgst.count() != 0 || s.igst.count() != 0 || s.cess.count() != 0;
    return anyTax || takesMoney(data);
}

// Walk-in customers and non-money documents give zero. The result is negative when paid exceeds
// total.
Paise unpaidPart(const BillPrintData& data) {
    if (!data.party || !takesMoney(data)) return Paise{0};
    return data.sums.total - data.sums.paid;
}

// The balance is shown only when it was computed and there is either an earlier balance or an
// unpaid part on this bill.
bool showsBalance(const BillPrintData& data) {
    if (!data.balanceNow || !data.previousBalance) return false;
    return data.previousBalance->count() != 0 || unpaidPart(data).count() != 0;
}

// Lines are grouped by HSN and GST rate together, with a blank HSN grouped under "-". For example,
// two lines with the same HSN at 5% and one at 12% give two rows. Rows are sorted by HSN text,
// then by rate.
std::vector<HsnRow> hsnSummary(const std::vector<PrintLine>& lines) {
    std::vector<HsnRow> rows;
    for (const auto& line : lines) {
        const std::string hsn = line.hsn.empty() ? "-" : line.hsn;
        auto it = std::find_if(rows.begin(), rows.end(),
                               [&](const HsnRow& r) { return r.hsn == hsn && r.gstRate == line.gstRate; });
        if (it == rows.end()) {
            rows.push_back({hsn, line.gstRate});
            it = rows.end() - 1;
        }
        it->taxable += line.taxable;
        it->cgst += line.cgst;
        it->sgst += line.sgst;
        it->igst += line.igst;
        it->cess += line.cess;
    }
    std::sort(rows.begin(), rows.end(), [](const HsnRow& a, const HsnRow& b) {
        return std::tie(a.hsn, a.gstRate) < std::tie(b.hsn, b.gstRate);
    });
    return rows;
}

}  // namespace app::print
