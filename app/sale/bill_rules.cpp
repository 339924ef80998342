/*
 * Rules the sale screen applies to its lines: keys for new lines, stock checks against what the
 * bill already holds, building a line at the party's list rate, merging repeated additions,
 * re-rating when the customer changes, and the credit-limit box. None of them touch the database;
 * they work only on the SaleState, lines, rate maps and BillingItems passed in. The only state
 * kept between calls is the line-key counter.
 */
#include "app/sale/bill_rules.h"

#include <algorithm>
#include <atomic>

#include "app/core/keys.h"

namespace app::sale {

namespace {


std::optional<Paise> listRate(const stock::ItemRates& listRates, std::int64_t itemId) {
    const auto it = listRates.find(itemId);
    return it == listRates.end() ? std::nullopt : std::optional<Paise>(it->second);
}

}  // namespace

std::string newLineKey(std::int64_t nowMs) {
    // There is one counter for the whole process, and it is atomic so keys made on different
    // threads still differ. It is incremented before use, so the first key ends in 1.
    static std::atomic<std::uint64_t> counter{0};
    // A negative time is clamped to 0 before the unsigned cast.
    return "l" + base36(static_cast<std::uint64_t>(std::max<std::int64_t>(nowMs, 0))) +
           base36(++counter);
}

StockCheck checkStock(const SaleState& state, const BillingItem& item, MilliQty qty,
                      const stock::SaleBatch* batch) {
    StockCheck check;
    if ((state.type != DocType::Sale && state.type != DocType::DeliveryChallan) || item.isService)
        return check;
    check.available = batch != nullptr ? batch->stock : item.stock;
    // Without a batch, every line of the item counts whatever its batch. With 10000 in stock and
    // lines of 3000, 1000 and 1500, left is 4500.
    for (const auto& line : state.lines) {
        if (line.itemId != item.id) continue;
        if (batch != nullptr && line.batchId != batch->id) continue;
        check.onBill += line.qty;
    }
    check.left = check.available - check.onBill;
    // Zero wins whenever nothing is left, even below zero. Otherwise asking for exactly what is
    // left is no problem, and one milliunit more is Short.
    if (check.left.count() <= 0)
        check.problem = StockProblem::Zero;
    else if (qty > check.left)
        check.problem = StockProblem::Short;
    return check;
}

SaleLine lineFromItem(const BillingItem& item, MilliQty qty,
                      const stock::ItemRates& listRates, std::string key,
                      const stock::SaleBatch* batch, std::vector<std::string> serials) {
    SaleLine line;
    line.key = std::move(key);
    line.itemId = item.id;
    line.name = item.name;
    line.nameLocal = item.nameLocal;
    line.unit = item.unit;
    line.unitDecimals = item.unitDecimals;
    line.hsn = item.hsn;
    line.qty = qty;
    line.rate = line.baseRate = listRate(listRates, item.id).value_or(item.saleRate);
    line.gstRate = item.gstRate;
    line.cessRate = item.cessRate;
    line.costRate = item.costRate;
    if (batch != nullptr) {
        line.batchId = batch->id;
        line.batchNo = batch->batchNo;
        line.expiry = batch->expiry;
    }
    line.serials = std::move(serials);
    return line;
}

AddedAt addLine(std::vector<SaleLine>& lines, SaleLine line) {
    // Only a plain item line with no serials and no return link may merge. The first matching line
    // takes the quantity.
    if (line.serials.empty() && line.itemId && !line.returnOfLine) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SaleLine& old = lines[i];
            if (old.itemId == line.itemId && old.batchId == line.batchId && old.rate == line.rate &&
                old.serials.empty() && !old.returnOfLine) {
                old.qty += line.qty;
                return {i, true};
            }
        }
    }
    lines.push_back(std::move(line));
    return {lines.size() - 1, false};
}

void reRate(std::vector<SaleLine>& lines, const stock::ItemRates& listRates,
            const std::vector<BillingItem>& items, Mode mode) {
    if (mode == Mode::Edit || mode == Mode::Return) return;
    for (auto& line : lines) {
        if (!line.itemId || line.rateChangedByHand()) continue;
        std::optional<Paise> rate = listRate(listRates, *line.itemId);
        if (!rate) {
            if (const BillingItem* item = findItem(items, *line.itemId)) rate = item->saleRate;
        }
        // An item found in neither the list nor items keeps its base rate, and its rate is reset
        // to that base rate.
        line.rate = line.baseRate = rate.value_or(line.baseRate);
    }
}

std::optional<CreditLimit> creditLimit(DocType type, std::optional<Paise> limit, Paise balance,
                                       Paise unpaid) {
    if (type != DocType::Sale || !limit || limit->count() <= 0) return std::nullopt;
    CreditLimit out;
    out.limit = *limit;
    // A bill paid beyond its total adds nothing rather than lowering what is owed. 300000 owed and
    // 200000 unpaid give after 500000, which is not crossed; 200100 unpaid gives over 100.
    out.after = balance + std::max(unpaid, Paise{0});
    if (out.after.count() <= 0) return std::nullopt;
    out.crossed = out.after > out.limit;
    if (out.crossed) out.over = out.after - out.limit;
    return out;
}

}  // namespace app::sale
