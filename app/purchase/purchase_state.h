#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/posting/build_posting.h"
#include "app/tax/tax_engine.h"
#include "app/units/money.h"

// The purchase entry's working copy: what the supplier's bill says, as typed.
// It is also the draft's payload, so everything here reads back from JSON.
namespace app::purchase {

enum class Kind { Purchase, Return };  // stored as purchase / debit_note
enum class Pay { Credit, Cash, Upi, Bank };

std::string_view kindCode(Kind kind);
std::string_view payCode(Pay pay);

struct Line {
    std::string key{};
    std::optional<std::int64_t> itemId{};  // none for a line read from a photo that matched nothing
    std::string name{};
    std::string unit{};  // unit code
    std::optional<std::int64_t> unitId{};
    std::string hsn{};
    MilliQty qty{};
    Paise rate{};  // per unit, without GST
    BasisPoints gstRate{};
    std::string batchNo{};
    std::string expiry{};  // first day of a month, or empty
    std::string readAs{};  // what the photo reader read for this line
    bool operator==(const Line&) const = default;
};

struct State {
    Kind kind = Kind::Purchase;
    std::optional<std::int64_t> partyId{};
    std::string partyName{};
    std::string billNo{};
    std::string billDate{};
    std::string date{};
    std::vector<Line> lines{};
    Pay pay = Pay::Credit;
    std::optional<Paise> paid{};  // none: the whole total
    std::string note{};
    std::optional<std::int64_t> referenceVoucherId{};
    std::optional<Paise> printedTotal{};
    bool operator==(const State&) const = default;
};

// A fresh bill of `kind` dated today, on udhaar.
State newState(Kind kind, std::string_view today);
// No lines, no supplier and a blank bill number.
bool isEmpty(const State& state);

nlohmann::json toJson(const State& state);
// Never throws: what does not read takes its fresh value.
State stateFromJson(const nlohmann::json& json);

// A unique key for a new line: the time and a counter, in base 36.
std::string newLineKey(std::int64_t millis);

// Purchase rates never include GST and the total is always rounded to the rupee.
tax::BillResult computeTotals(const State& state, std::string_view shopStateCode,
                              std::string_view supplierStateCode);

// What is paid now: nothing on udhaar, else the typed amount (the whole total
// when none was typed) kept between 0 and the total.
Paise paidNow(const State& state, Paise total);

// The printed total agrees with ours when they differ by at most one rupee,
// which is what rounding on either side can explain.
bool matchesBill(Paise printedTotal, Paise total);

// The first reason the bill cannot be saved, in the order the screen reports
// them: `pickSupplier`, `addItem`, `pickItemForLine`, `lineNoQuantity`,
// `lineNoRate` (keys of the `errors` texts); nothing when it can.
std::optional<std::string_view> saveProblem(const State& state);

// The item as the picker hands it to the bill.
struct PickedItem {
    std::int64_t itemId = 0;
    std::string name{};
    std::string unit{};
    std::optional<std::int64_t> unitId{};
    std::string hsn{};
    BasisPoints gstRate{};
    Paise purchaseRate{};
};
// Picking (or scanning) an item: one unit more on a line of that item without
// a batch number, else a new line of one unit at the item's buying rate. A
// line with a batch number is another delivery of its own, so it never takes
// the unit. Gives the index of the line to focus.
std::size_t addItem(State& state, const PickedItem& item, std::string_view newKey);

// The voucher a save writes. Batch ids come from ensureBatches, one per line.
posting::TradeInput voucherInput(const State& state, Paise total,
                                 const std::vector<std::optional<std::int64_t>>& batchIds);

}  // namespace app::purchase
