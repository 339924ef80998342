#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/units/money.h"

namespace app::sale {

// The six documents the bill screen makes.
enum class DocType { Sale, Quotation, Proforma, SalesOrder, DeliveryChallan, CreditNote };
std::string_view docTypeCode(DocType type);  // "sale", "quotation", … as vouchers store them
std::optional<DocType> docTypeFromCode(std::string_view code);
// Only bills and returns take money.
constexpr bool takesMoney(DocType type) { return type == DocType::Sale || type == DocType::CreditNote; }

enum class Pay { Cash, Upi, Credit, Split, Cheque };
std::string_view payCode(Pay pay);  // "cash", "upi", "credit", "split", "cheque"
std::optional<Pay> payFromCode(std::string_view code);

struct SplitAmounts {
    Paise cash{0}, upi{0}, card{0};
    bool operator==(const SplitAmounts&) const = default;
};

struct ChequeDetails {
    std::string number, bank, date;  // date: YYYY-MM-DD, the bill date at first
    bool operator==(const ChequeDetails&) const = default;
};

// What the cashier typed under "More details".
struct Extras {
    std::map<std::string, std::string> custom;  // custom field id (as text) → value
    std::string commissionName;
    Paise commissionAmount{0};
    std::string deliveryAddress, deliveryVehicle, note;
    bool operator==(const Extras&) const = default;
};

struct SaleLine {
    std::string key;  // identity inside the screen, never stored with the voucher
    std::optional<std::int64_t> itemId;  // none for a line kept only as text
    std::string name, nameLocal;
    std::string unit;  // unit code
    int unitDecimals = 0;
    std::string hsn;
    MilliQty qty{0};
    Paise rate{0};      // per unit, on this bill
    Paise baseRate{0};  // what the line started with; a different rate was changed by hand
    BasisPoints gstRate{0}, cessRate{0};
    Paise costRate{0};
    std::optional<std::int64_t> batchId;
    std::string batchNo, expiry;
    std::vector<std::string> serials;
    std::optional<MilliQty> maxQty;                 // return mode: the most that may go back
    std::optional<std::int64_t> returnOfLine;       // return mode: the bill's line
    // The discount a stored line was given and the quantity it was given on
    // (edit and return modes), so a change keeps each line's own discount
    // and a return gives back only its share of it.
    std::optional<Paise> storedDiscount;
    MilliQty storedQty{0};
    bool rateChangedByHand() const { return rate != baseRate; }
    bool operator==(const SaleLine&) const = default;
};

enum class DiscountKind { Amount, Percent };

// The working copy of one sale document: what the screen shows and what a
// draft keeps, so a bill survives a crash exactly as it was typed.
struct SaleState {
    DocType type = DocType::Sale;
    std::string date;  // YYYY-MM-DD
    std::optional<std::int64_t> partyId;
    std::string partyName;
    std::string walkInName;
    std::vector<SaleLine> lines;
    DiscountKind discountKind = DiscountKind::Amount;
    std::int64_t discountValue = 0;  // Paise for an amount, BasisPoints for a percent
    std::string coupon;
    Pay pay = Pay::Cash;
    SplitAmounts split;
    ChequeDetails cheque;
    std::optional<Paise> tendered;  // for the change only; never stored with the voucher
    Extras extras;
    std::optional<std::int64_t> sourceId;   // the returned bill, the converted document
    std::optional<std::int64_t> editingId;  // the voucher being changed
    bool operator==(const SaleState&) const = default;
};

// No lines, no party and no walk-in name: nothing worth keeping.
bool isEmpty(const SaleState& state);

enum class Mode { New, Edit, Return, Convert, Repeat };
std::string_view modeCode(Mode mode);  // "new", "edit", "return", "convert", "repeat"
std::optional<Mode> modeFromCode(std::string_view code);

// How the screen was opened, kept with the draft so an interrupted change
// or return continues as what it was.
struct ModeInfo {
    Mode mode = Mode::New;
    std::string originNumber{};  // the source voucher's number
    std::string originType{};    // its type code
    std::string editDate{};      // its date, for an edit
    std::optional<std::int64_t> repeatOf{};
    // The version of the voucher the change started from; a draft of an older
    // version must not silently overwrite later changes.
    std::optional<std::int64_t> editVersion{};
    // How the source voucher was priced: a change, return, conversion or
    // repeat is priced as the source was, never under today's settings.
    // None for a new document.
    std::optional<bool> priceInclusive{};
    std::optional<bool> roundOff{};
    bool operator==(const ModeInfo&) const = default;
};

// Drafts are read back from disk, where anything may have happened to them:
// reading never throws; a field that is missing or of the wrong kind takes
// its fresh value, and a payload that is not an object gives nothing.
nlohmann::json stateToJson(const SaleState& state);
SaleState stateFromJson(const nlohmann::json& json);
nlohmann::json modeToJson(const ModeInfo& mode);
ModeInfo modeFromJson(const nlohmann::json& json);

}  // namespace app::sale
