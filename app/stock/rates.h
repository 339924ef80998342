#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/units/money.h"

namespace app::stock {

using ItemRates = std::unordered_map<std::int64_t, Paise>;

// The rows of a live rate list, item id to rate; empty for no list (and for
// a list that is gone, so a party pointing at one pays the normal rates).
ItemRates priceListRates(db::Conn& book, std::optional<std::int64_t> priceListId);

// Every rate typed for `date` on the Today's rates screen.
ItemRates dailyRatesOn(db::Conn& book, std::string_view date);

// Where a sale line's rate came from.
enum class RateSource { PriceList, DailyRate, ItemRate };

struct ChainRate {
    Paise rate{0};
    RateSource source = RateSource::ItemRate;
    bool operator==(const ChainRate&) const = default;
};

// The rate chain of a sale line, read once per bill and party: the party's
// rate list when it has the item, else today's daily rate, else the item's
// own selling rate.
class RateChain {
public:
    RateChain() = default;
    RateChain(ItemRates listRates, ItemRates todaysRates)
        : m_list(std::move(listRates)), m_today(std::move(todaysRates)) {}
    static RateChain load(db::Conn& book, std::optional<std::int64_t> priceListId, std::string_view today);

    ChainRate rateOf(std::int64_t itemId, Paise saleRate) const;

private:
    ItemRates m_list, m_today;
};

// What a bill line carries for its rate. `baseRate` is the rate it started
// with; a `rate` different from it was changed by hand.
struct LineRate {
    std::optional<std::int64_t> itemId;  // none for a line kept only as text
    Paise saleRate{0};                   // the item's selling rate as the bill knows it
    Paise rate{0};
    Paise baseRate{0};
    bool changedByHand() const { return rate != baseRate; }
    bool operator==(const LineRate&) const = default;
};

// A change of party: untouched lines take the new party's chain rate (both
// rate and base rate); a rate the cashier typed stays, and stays marked as
// typed. Text-only lines keep theirs.
void repriceForParty(std::span<LineRate> lines, const RateChain& chain);

// "Save new rate" on a bill line: the rate goes into the party's rate list
// when there is one, else becomes the item's selling rate. Changing what
// everyone pays needs `stock.edit`, or an owner's PIN typed on the spot.
void rememberRate(db::Tx& tx, std::int64_t itemId, Paise rate, std::optional<std::int64_t> priceListId,
                  std::int64_t userId, std::optional<std::string_view> ownerPin, const Clock& clock);
// Whether the bill may offer "Save new rate" without asking for the owner's PIN.
bool mayRememberRates(db::Conn& book, std::int64_t userId);

// An item whose rate is typed every morning.
struct DailyRateItem {
    std::int64_t itemId = 0;
    std::string name, nameLocal;
    std::string unit;  // the unit's code
    Paise saleRate{0};
    std::optional<Paise> todayRate;
    std::optional<Paise> previousRate;
    std::string previousDate;  // empty without a previous rate
    bool operator==(const DailyRateItem&) const = default;
};
// The live daily-rate items, most used first, then by name.
std::vector<DailyRateItem> listDailyRateItems(db::Conn& book, std::string_view today);

// What one daily rate replaced, for its undo.
struct DailyRateChange {
    std::int64_t itemId = 0;
    std::optional<Paise> before;  // that day's earlier rate
    Paise saleBefore{0};          // the item's selling rate before
    bool operator==(const DailyRateChange&) const = default;
};

// Stores the day's rate of an item (a second one that day replaces the
// first, keeping when it was first written) and makes it the item's selling
// rate. Needs `stock.edit`.
DailyRateChange setDailyRate(db::Tx& tx, std::int64_t itemId, Paise rate, std::string_view date, std::int64_t userId,
                             const Clock& clock);

struct NewDailyRate {
    std::int64_t itemId = 0;
    Paise rate{0};
};
// The morning's rates in the caller's transaction, logged as one entry.
std::vector<DailyRateChange> saveDailyRates(db::Tx& tx, const std::vector<NewDailyRate>& rates, std::string_view date,
                                            std::int64_t userId, const Clock& clock);
// Puts back the day's rows (removing those that were new) and the selling rates.
void undoDailyRates(db::Tx& tx, const std::vector<DailyRateChange>& changes, std::string_view date,
                    std::int64_t userId, const Clock& clock);

}  // namespace app::stock
