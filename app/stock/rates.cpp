/*
 * Works out and stores item selling rates for billing. priceListRates and dailyRatesOn load a
 * party's list rows and one day's daily rates into maps, and RateChain looks up each line in that
 * order before falling back to the item's own rate. The writers each start with a check for
 * stock.edit. rememberRate writes a list row or the item's rate. setDailyRate keeps one row per
 * item and day and copies the rate onto the item, returning what it replaced so that
 * undoDailyRates can restore it in the caller's transaction.
 */
#include "app/stock/rates.h"

#include <nlohmann/json.hpp>

#include "app/core/errors.h"
#include "app/safety/activity_log.h"
#include "app/users/users.h"

namespace app::stock {

namespace {

// A single constant is shared by the checks at write time and by mayRememberRates, so offering
// "Save new rate" and allowing it test the same right.
constexpr std::string_view kEditRight = "stock.edit";

// A rate of zero passes; only a negative count throws, and each writer calls this before its first
// write.
void refuseNegative(Paise rate) {
    if (rate.count() < 0) throw AppError("rateBelowZero");
}

// The writers read only these two fields: the name for the activity log entry and the selling rate
// as it was before the write.
struct LiveItem {
    std::string name;
    Paise saleRate{0};
};

// The live item's name and selling rate, or itemGone.
LiveItem liveItem(db::Conn& book, std::int64_t itemId) {
    // The deleted_at filter makes a soft-deleted item act like a missing id, so both throw
    // itemGone.
    const auto rows = book.select(R"(
        SELECT name, sale_rate
        FROM items
        WHERE id = ?
          AND deleted_at IS NULL)",
                                  {itemId});
    if (rows.empty()) throw AppError("itemGone");
    return {rows[0]["name"].toText(), Paise{rows[0]["sale_rate"].toInt()}};
}

}  // namespace

// An empty optional gives an empty map without a query. The join on price_lists drops the rows of
// a soft-deleted list, so that list also gives an empty map and every item falls through to the
// daily or item rate.
ItemRates priceListRates(db::Conn& book, std::optional<std::int64_t> priceListId) {
    ItemRates out;
    if (!priceListId) return out;
    for (const auto& r : book.select(R"(
            SELECT pli.item_id, pli.rate
            FROM price_list_items pli
            JOIN price_lists pl ON pl.id = pli.price_list_id
            WHERE pli.price_list_id = ?
              AND pl.deleted_at IS NULL)",
                                     {*priceListId}))
        out.emplace(r["item_id"].toInt(), Paise{r["rate"].toInt()});
    return out;
}

// The date is matched as exact text, so it must be written the way setDailyRate stored it.
ItemRates dailyRatesOn(db::Conn& book, std::string_view date) {
    ItemRates out;
    for (const auto& r : book.select(R"(
            SELECT item_id, rate
            FROM daily_rates
            WHERE date = ?)",
                                     {std::string(date)}))
        out.emplace(r["item_id"].toInt(), Paise{r["rate"].toInt()});
    return out;
}

// Both maps are read once here, so each rateOf call is two hash lookups and no query.
RateChain RateChain::load(db::Conn& book, std::optional<std::int64_t> priceListId, std::string_view today) {
    return RateChain(priceListRates(book, priceListId), dailyRatesOn(book, today));
}

// saleRate comes from the caller rather than the table. For example, tomato with a list row at
// 2600 and today's rate at 3000 gives {2600, PriceList}. Without the list it gives {3000,
// DailyRate}, and with neither it gives {saleRate, ItemRate}.
ChainRate RateChain::rateOf(std::int64_t itemId, Paise saleRate) const {
    if (const auto it = m_list.find(itemId); it != m_list.end()) return {it->second, RateSource::PriceList};
    if (const auto it = m_today.find(itemId); it != m_today.end()) return {it->second, RateSource::DailyRate};
    return {saleRate, RateSource::ItemRate};
}

void repriceForParty(std::span<LineRate> lines, const RateChain& chain) {
    for (auto& line : lines) {
        // Lines without an item, and lines whose rate differs from baseRate, keep their rate
        // unchanged.
        if (!line.itemId || line.changedByHand()) continue;
        // Setting baseRate to the same value keeps the line unmarked, so the next party change
        // reprices it again: sugar goes 4200 to 3800 for the list party, then back to 4200.
        line.rate = line.baseRate = chain.rateOf(*line.itemId, line.saleRate).rate;
    }
}

void rememberRate(db::Tx& tx, std::int64_t itemId, Paise rate, std::optional<std::int64_t> priceListId,
                  std::int64_t userId, std::optional<std::string_view> ownerPin, const Clock& clock) {
    // The permission is checked first, so a user without it gets notAllowed even for a negative
    // rate or a deleted list.
    users::requirePermission(tx, userId, kEditRight, ownerPin, clock);
    refuseNegative(rate);
    // The item is read before any write, so item.saleRate still holds the old rate that is logged
    // as "before".
    const auto item = liveItem(tx, itemId);
    nlohmann::json details{{"rate", rate.count()}};
    if (priceListId) {
        // A deleted list is refused here; priceListRates ignores deleted lists, so a row written
        // to one would never be read.
        if (tx.select("SELECT 1 FROM price_lists WHERE id = ? AND deleted_at IS NULL", {*priceListId}).empty())
            throw AppError("priceListGone");
        // This is an upsert with one row per list and item: a second save replaces the rate. On
        // this branch the item's own sale_rate stays unchanged.
        tx.execute(R"(
            INSERT INTO price_list_items (price_list_id, item_id, rate)
            VALUES (?, ?, ?)
            ON CONFLICT (price_list_id, item_id) DO UPDATE SET rate = excluded.rate)",
                   {*priceListId, itemId, rate.count()});
        details["priceListId"] = *priceListId;
    } else {
        // With no list, the new rate changes what every party without a list row for this item
        // pays.
        tx.execute("UPDATE items SET sale_rate = ?, updated_at = ? WHERE id = ?",
                   {rate.count(), nowIso(clock), itemId});
        // Only this branch logs the old rate. The list branch logs the list id and not the old
        // list rate.
        details["before"] = item.saleRate.count();
    }
    safety::logActivity(tx, {userId, "item.rate", "item", itemId, item.name, std::move(details)}, clock);
}

// This returns false for an unknown or inactive user. It takes no PIN, so it answers only whether
// the user holds the right.
bool mayRememberRates(db::Conn& book, std::int64_t userId) {
    const auto user = users::findUser(book, userId);
    return user && user->isActive && users::hasPermission(user->role, kEditRight);
}

std::vector<DailyRateItem> listDailyRateItems(db::Conn& book, std::string_view today) {
    // The day is bound twice. The first binding selects today's row t, and the second is a strict
    // upper bound for the previous row p. A rate typed ahead for a later date is therefore neither
    // today's rate nor the previous one.
    const std::string day(today);
    std::vector<DailyRateItem> out;
    // The previous rate is found through the (item_id, date) unique index,
    // one short step per item, so a shop with hundreds of daily items and
    // years of rates still opens the screen at once.
    for (const auto& r : book.select(R"(
            SELECT i.id, i.name, i.name_local, u.code AS unit_code, i.sale_rate,
                   t.rate AS today_rate, p.rate AS previous_rate, p.date AS previous_date
            FROM items i
            LEFT JOIN units u ON u.id = i.unit_id
            LEFT JOIN daily_rates t ON t.item_id = i.id AND t.date = ?
            LEFT JOIN daily_rates p ON p.id = (
                SELECT d.id
                FROM daily_rates d
                WHERE d.item_id = i.id
                  AND d.date < ?
                ORDER BY d.date DESC
                LIMIT 1)
            WHERE i.daily_rate = 1
              AND i.deleted_at IS NULL
            ORDER BY i.use_count DESC, i.name, i.id)",
                                     {day, day})) {
        DailyRateItem item;
        item.itemId = r["id"].toInt();
        item.name = r["name"].toText();
        // name_local and, through the LEFT JOIN, the unit code may be NULL; both become empty
        // strings.
        item.nameLocal = r["name_local"].textOr("");
        item.unit = r["unit_code"].textOr("");
        item.saleRate = Paise{r["sale_rate"].toInt()};
        if (const auto v = r["today_rate"].optInt()) item.todayRate = Paise{*v};
        // previousDate is filled only together with previousRate, so it stays empty when there is
        // no earlier row.
        if (const auto v = r["previous_rate"].optInt()) {
            item.previousRate = Paise{*v};
            item.previousDate = r["previous_date"].toText();
        }
        out.push_back(std::move(item));
    }
    return out;
}

DailyRateChange setDailyRate(db::Tx& tx, std::int64_t itemId, Paise rate, std::string_view date, std::int64_t userId,
                             const Clock& clock) {
    users::requirePermission(tx, userId, kEditRight);
    refuseNegative(rate);
    // An impossible date such as 2026-02-30 is rejected here, before any read.
    checkBookDate(date);
    const std::string day(date);
    // saleBefore is read before the update below. This read also throws itemGone for a missing or
    // deleted item.
    DailyRateChange change{itemId, std::nullopt, liveItem(tx, itemId).saleRate};
    // If the day already has a row, its rate becomes before. For example, 2800 followed by 3000 on
    // the same day gives before 2800, and saleBefore is also 2800 because the first call copied
    // that rate onto the item.
    const auto earlier = tx.select("SELECT rate FROM daily_rates WHERE item_id = ? AND date = ?", {itemId, day});
    if (!earlier.empty()) change.before = Paise{earlier[0]["rate"].toInt()};
    const std::string now = nowIso(clock);
    // On conflict only rate and set_by change, so created_at keeps the time of the first write
    // that day.
    tx.execute(R"(
        INSERT INTO daily_rates (item_id, date, rate, set_by, created_at)
        VALUES (?, ?, ?, ?, ?)
        ON CONFLICT (item_id, date) DO UPDATE SET rate = excluded.rate, set_by = excluded.set_by)",
               {itemId, day, rate.count(), userId, now});
    // The item's sale_rate is overwritten for whatever date is passed, past or future, not only
    // today.
    tx.execute("UPDATE items SET sale_rate = ?, updated_at = ? WHERE id = ?", {rate.count(), now, itemId});
    return change;
}

std::vector<DailyRateChange> saveDailyRates(db::Tx& tx, const std::vector<NewDailyRate>& rates, std::string_view date,
                                            std::int64_t userId, const Clock& clock) {
    std::vector<DailyRateChange> changes;
    changes.reserve(rates.size());
    // Nothing here catches errors. The first bad item ends the loop, and the exception passes to
    // the caller, whose transaction holds the earlier rows.
    for (const auto& r : rates) changes.push_back(setDailyRate(tx, r.itemId, r.rate, date, userId, clock));
    // The whole batch gets one log entry with its count. An empty batch writes nothing and logs
    // nothing.
    if (!changes.empty())
        safety::logActivity(tx,
                            {userId, "stock.rates", "", std::nullopt, std::string(date),
                             nlohmann::json{{"count", changes.size()}}},
                            clock);
    return changes;
}

void undoDailyRates(db::Tx& tx, const std::vector<DailyRateChange>& changes, std::string_view date,
                    std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, kEditRight);
    // The changes do not carry a date, so day must be the date they were saved for.
    const std::string day(date);
    const std::string now = nowIso(clock);
    // Newest first, so an item listed twice ends at its first "before".
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
        // A change with a before value restores that rate, and set_by is left unchanged. A change
        // without one means the row was new, so the row is deleted.
        if (it->before)
            tx.execute("UPDATE daily_rates SET rate = ? WHERE item_id = ? AND date = ?",
                       {it->before->count(), it->itemId, day});
        else
            tx.execute("DELETE FROM daily_rates WHERE item_id = ? AND date = ?", {it->itemId, day});
        // For example, the same item set to 2800 ({none, 2500}) and then to 3000 ({2800, 2800}) is
        // undone in reverse: first 2800/2800, then the row is deleted and the sale rate goes back
        // to 2500.
        tx.execute("UPDATE items SET sale_rate = ?, updated_at = ? WHERE id = ?",
                   {it->saleBefore.count(), now, it->itemId});
    }
    if (!changes.empty())
        safety::logActivity(tx,
                            {userId, "stock.rates.undo", "", std::nullopt, day,
                             nlohmann::json{{"count", changes.size()}}},
                            clock);
}

}  // namespace app::stock
