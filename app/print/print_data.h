#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/db/book.h"
#include "app/text/language.h"
#include "app/units/money.h"

// Everything a printed sale document shows, read from the book in one go, and
// the rules that decide what goes on the paper. Nothing here knows a page:
// the layouts in print/ turn this into lines of type.
namespace app::print {

enum class Paper { A4, A5, Roll80, Roll58 };
std::string_view paperCode(Paper paper);  // "a4", "a5", "80mm", "58mm"
std::optional<Paper> paperFromCode(std::string_view code);
constexpr bool isRoll(Paper paper) { return paper == Paper::Roll80 || paper == Paper::Roll58; }

// A picture the shop stored to print (UPI QR, logo), already checked and
// decoded; see pictureFromDataUrl.
struct Picture {
    std::string format;  // "png" or "jpeg"
    std::vector<std::uint8_t> bytes;
};

inline constexpr std::size_t kMaxPictureBytes = 512 * 1024;

// Only a base64 data URL of a PNG or JPEG whose decoded bytes start as that
// format says and are at most kMaxPictureBytes is a picture to print. A file
// path or a web address is never followed: printing a bill must not read the
// disk or the network on the word of a stored setting.
std::optional<Picture> pictureFromDataUrl(std::string_view text);

struct ShopInfo {
    std::string name, nameLocal, gstin, stateCode, address, city, pincode, phone, upiId;
    std::optional<Picture> upiQr;
    bool practice = false;
};

struct PartyInfo {
    std::string name, phone, gstin, stateCode;
    std::string address;  // line1, line2, city, pincode of its default (else first) address
};

struct PrintLine {
    std::string name, nameLocal, hsn;
    MilliQty qty{0};
    std::string unitCode, unitNameHi;
    Paise rate{0}, discount{0}, taxable{0};
    BasisPoints gstRate{0};
    Paise cgst{0}, sgst{0}, igst{0}, cess{0}, total{0};
    std::string batchNo, expiry;  // expiry as stored, YYYY-MM-DD
    std::vector<std::string> serials;
};

struct PrintPayment {
    std::string mode;  // cash, upi, card, cheque, bank
    Paise amount{0};
};

struct CustomValue {
    std::string label, value;
};

struct Sums {
    Paise gross{0}, discount{0}, taxable{0}, cgst{0}, sgst{0}, igst{0}, cess{0}, roundOff{0},
        total{0}, paid{0};
};

// The invoice design settings, each with its built-in default when unset or
// of the wrong JSON type.
struct PrintSettings {
    std::string paper = "80mm";  // print.paper: a4, a5 or 58mm as stored, anything else 80mm
    std::string thermalWidth = "80mm";
    int copies = 1;  // 1 to 5
    bool showHsn = true, showMrp = false, showSaving = true, showSignature = false,
         showTerms = true, showUpiQr = true, showLogo = true;
    std::string terms;
    std::string footer;  // empty: the printed default thank-you line
    std::optional<Picture> logo;
};

PrintSettings readPrintSettings(db::Conn& book);

struct BillPrintData {
    std::int64_t voucherId = 0;
    ShopInfo shop;
    std::string type, number, date, status, cancelReason;
    std::optional<PartyInfo> party;
    std::string walkInName;
    std::string placeOfSupply;
    bool interState = false;
    Sums sums;
    std::vector<PrintPayment> payments;
    std::vector<PrintLine> lines;
    std::string note;
    std::string deliveryAddress;
    std::vector<CustomValue> custom;
    // Only for an active sale or credit note with a party. Both are as at the
    // bill (its own entries and everything dated before it, or on its day
    // with a lower id), so a reprint a month later reads what the first print
    // read instead of a later balance under the bill's date.
    std::optional<Paise> balanceNow, previousBalance;
    PrintSettings settings;
    // The language the document is printed in: Hindi prints local names and
    // Hindi amount words, Hinglish its own words, the rest English words.
    text::Language language = text::Language::En;
};

// Nothing for a voucher that does not exist, is deleted, or is not one of the
// six sale documents.
std::optional<BillPrintData> billPrintData(db::Conn& book, std::int64_t voucherId,
                                           text::Language language);

// The newest (highest id) sale document that is neither cancelled nor
// deleted: a deleted bill is not "the last bill" however new it is.
std::optional<std::int64_t> lastPrintableBill(db::Conn& book);

// Keys of the `print` texts.
std::string_view documentTitleKey(const BillPrintData& data);
std::string_view paymentModeKey(std::string_view mode);

// The party's name, else the walk-in name, else nothing (the caller prints
// its "Cash customer").
std::optional<std::string> partyName(const BillPrintData& data);

enum class Stamp { None, Cancelled, Practice };
Stamp stampOf(const BillPrintData& data);

// GST details show when the shop has a GSTIN and the document carries tax or
// is a bill or a return.
bool showsTaxColumns(const BillPrintData& data);
bool takesMoney(const BillPrintData& data);  // a sale or a credit note
// What the party did not pay on this document; 0 without a party.
Paise unpaidPart(const BillPrintData& data);
// Whether the previous balance and the total due are worth printing.
bool showsBalance(const BillPrintData& data);

struct HsnRow {
    std::string hsn;  // "-" for lines without one
    BasisPoints gstRate{0};
    Paise taxable{0}, cgst{0}, sgst{0}, igst{0}, cess{0};
    Paise totalTax() const { return cgst + sgst + igst + cess; }
};
// Lines grouped by HSN and rate, sorted by HSN text then rate.
std::vector<HsnRow> hsnSummary(const std::vector<PrintLine>& lines);

// "Rupees Two Hundred Forty Three and Seventy Five Paise Only" and its Hindi
// and Hinglish forms; every other language reads the English words.
std::string amountInWords(Paise amount, text::Language language);

}  // namespace app::print
