/*
 * Loads what the bill screen needs from the company book: billing and print settings, the shop's
 * own details and its custom bill fields. Settings go through company::readSetting, and a missing
 * value or one of the wrong JSON kind falls back to the default. The shop comes from the company
 * row with id 1.
 */
#include "app/sale/bill_settings.h"

#include <nlohmann/json.hpp>

#include "app/company/settings.h"

namespace app::sale {

namespace {

bool boolSetting(db::Conn& book, std::string_view key, bool fallback) {
    const auto v = company::readSetting(book, key, fallback);
    // A string such as "no" stored under a boolean key gives the fallback rather than an error.
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string textSetting(db::Conn& book, std::string_view key, const std::string& fallback) {
    const auto v = company::readSetting(book, key, fallback);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

bool isImageData(const std::string& text) {
    return text.starts_with("data:image/");
}

}  // namespace

BillSettings loadBillSettings(db::Conn& book) {
    BillSettings s;
    s.roundOff = boolSetting(book, "billing.round_off", true);
    s.priceInclusive = boolSetting(book, "billing.price_inclusive", true);
    s.walkInName = textSetting(book, "billing.walkin_name", "Walk-in");
    s.allowNegativeStock = boolSetting(book, "billing.allow_negative_stock", true);
    const std::string paper = textSetting(book, "print.paper", "80mm");
    // Any paper other than the four known sizes becomes 80mm, so a value like a3 never reaches the
    // printout.
    s.paper = paper == "a4" || paper == "a5" || paper == "58mm" ? paper : "80mm";
    s.footer = textSetting(book, "print.footer", "");
    s.switches = company::readSwitches(book);
    return s;
}

ShopInfo loadShopInfo(db::Conn& book) {
    ShopInfo s;
    const auto rows = book.select(R"(
        SELECT name, name_local, gstin, state_code, address, city, pincode, phone, upi_id, upi_qr, is_practice
        FROM company
        WHERE id = 1)");
    if (!rows.empty()) {
        const auto r = rows[0];
        s.name = r["name"].textOr("");
        s.nameLocal = r["name_local"].textOr("");
        s.gstin = r["gstin"].textOr("");
        s.stateCode = r["state_code"].textOr("");
        s.address = r["address"].textOr("");
        s.city = r["city"].textOr("");
        s.pincode = r["pincode"].textOr("");
        s.phone = r["phone"].textOr("");
        s.upiId = r["upi_id"].textOr("");
        s.upiQr = r["upi_qr"].textOr("");
        s.isPractice = r["is_practice"].intOr(0) != 0;
    }
    // A company row without a state code gets 27, the same as the struct's default when there is
    // no row at all.
    if (s.stateCode.empty()) s.stateCode = "27";
    // The upi_qr_image setting overrides the company column when it holds image data. After that,
    // anything that is not a data:image value, such as a web link, is dropped.
    const std::string image = textSetting(book, "upi_qr_image", "");
    if (isImageData(image)) s.upiQr = image;
    if (!isImageData(s.upiQr)) s.upiQr.clear();
    return s;
}

std::vector<CustomBillField> loadCustomBillFields(db::Conn& book) {
    std::vector<CustomBillField> out;
    for (const auto& r : book.select(R"(
            SELECT id, label, kind, print_on_bill
            FROM custom_fields
            WHERE entity = 'bill'
              AND deleted_at IS NULL
            ORDER BY sort, id)")) {
        const std::string kind = r["kind"].textOr("");
        // Any kind other than date or number, such as list, becomes text. A missing print_on_bill
        // counts as printed.
        out.push_back({r["id"].toInt(), r["label"].textOr(""),
                       kind == "date"     ? CustomFieldKind::Date
                       : kind == "number" ? CustomFieldKind::Number
                                          : CustomFieldKind::Text,
                       r["print_on_bill"].intOr(1) != 0});
    }
    return out;
}

}  // namespace app::sale
