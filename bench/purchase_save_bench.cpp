// Saving one supplier bill of 20 lines (some with a batch number, part paid
// in cash) into a year-long book, the whole save as purchase entry runs it:
// batches, the voucher through the posting engine and the buying rates, in
// one transaction through the book's serial queue. Each purchase save is
// timed beside a 10-line sale bill save on the same book in the same run, and
// the ratio of their medians and tails is reported: a supplier's bill may
// cost about what its lines cost on a sale bill, not more.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/books/app_book.h"
#include "app/core/clock.h"
#include "app/posting/posting_rules.h"
#include "app/posting/voucher_posting.h"
#include "app/purchase/purchase_save.h"
#include "bench/percentiles.h"
#include "bench/synthetic_book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;
namespace posting = app::posting;
namespace purchase = app::purchase;
using app::BasisPoints;
using app::MilliQty;
using app::Paise;

// One seed drives both the cached book and the fixture. The 64 purchase and 64 sale requests are
// cycled over 150 iterations: 150 = 2 × 64 + 22, so the first 22 of each are saved three times and
// the rest twice.
constexpr std::uint64_t kSeed = 1;
constexpr std::size_t kPurchaseLines = 20;
constexpr std::size_t kSaleLines = 10;
constexpr std::size_t kDocs = 64;
constexpr int kSavesPerRun = 150;
// Fixed instant for the clock, so every run stamps the same time.
constexpr const char* kNow = "2026-03-31T06:30:00.000Z";

// Process-wide scratch copy of a cached synthetic book, so the cache itself is never written. Each
// process works in its own folder, named with a random number, which is removed when static
// objects are destroyed at exit; errors on removal are ignored.
class Scratch {
public:
    static Scratch& get() {
        static Scratch s;
        return s;
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path folder;
    std::string file;

private:
    // Builds or reuses the cache under bench-books/cache, then copies only the book file into the
    // new folder. copy_file throws if that file is already there.
    Scratch() {
        const fs::path root = fs::current_path() / "bench-books";
        const auto cached = tarlo::bench::cachedSyntheticBook(root / "cache", kSeed, 1);
        folder = root / ("purchase-save-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        file = cached.bookFile;
        fs::copy_file(cached.folder / file, folder / file);
    }
};

// One FixedClock shared by the opened book and by both kinds of save.
app::FixedClock& clock() {
    static app::FixedClock c(app::parseIsoUtc(kNow));
    return c;
}

// Requests prepared before timing starts, plus the user id that both saves are made as.
struct Fixture {
    std::vector<purchase::SaveRequest> purchases;
    std::vector<posting::TradeInput> sales;
    std::int64_t userId = 0;
};

// Every random draw comes from one mt19937_64 in a fixed order. Per document that order is a
// supplier, 20 purchase lines, a customer, then 10 sale lines. Items, suppliers and customers are
// read ordered by id, so the same book yields the same fixture.
Fixture makeFixture(app::db::Session& s) {
    Fixture made;
    std::mt19937_64 rng(kSeed);
    const auto items = s.select(R"(
        SELECT i.id, i.name, i.sale_rate, i.purchase_rate, i.gst_rate, i.cess_rate, i.unit_id, u.code
        FROM items i
        JOIN units u ON u.id = i.unit_id
        WHERE i.deleted_at IS NULL
        ORDER BY i.id)");
    const auto suppliers = s.select(R"(
        SELECT id, name, COALESCE(state_code, '') AS state_code
        FROM parties
        WHERE kind = 'supplier'
        ORDER BY id)");
    const auto customers = s.select(R"(
        SELECT id
        FROM parties
        WHERE kind = 'customer'
        ORDER BY id)");
    const auto shop = s.select("SELECT COALESCE(state_code, '') AS state_code FROM company LIMIT 1");
    const std::string shopState = shop.empty() ? "" : shop[0]["state_code"].toText();
    // Picks n distinct item indices by drawing until n different ones are found. The book must
    // hold at least n items, or the loop does not end.
    const auto distinctItems = [&](std::size_t n) {
        std::vector<std::size_t> picked;
        while (picked.size() < n) {
            const std::size_t k = rng() % items.size();
            if (std::find(picked.begin(), picked.end(), k) == picked.end()) picked.push_back(k);
        }
        return picked;
    };
    for (std::size_t b = 0; b < kDocs; ++b) {
        const auto supplier = suppliers[rng() % suppliers.size()];
        purchase::SaveRequest r;
        r.state = purchase::newState(purchase::Kind::Purchase, tarlo::bench::kLastDate);
        r.state.partyId = supplier["id"].toInt();
        r.state.partyName = supplier["name"].toText();
        r.state.billNo = "SB-" + std::to_string(b + 1);
        r.state.pay = purchase::Pay::Cash;
        // Each purchase pays a fixed 50000 paise in cash.
        r.state.paid = Paise{50000};
        r.shopStateCode = shopState;
        r.supplierStateCode = supplier["state_code"].toText();
        for (const std::size_t k : distinctItems(kPurchaseLines)) {
            const auto item = items[k];
            purchase::Line l;
            l.key = std::to_string(k);
            l.itemId = item["id"].toInt();
            l.name = item["name"].toText();
            l.unit = item["code"].toText();
            l.unitId = item["unit_id"].optInt();
            // Quantity is 5 to 24 whole units. The rate is the item's purchase rate, but at least
            // 100 paise, so a missing rate becomes 100.
            l.qty = MilliQty{static_cast<std::int64_t>(5 + rng() % 20) * 1000};
            l.rate = Paise{std::max<std::int64_t>(100, item["purchase_rate"].intOr(0))};
            l.gstRate = BasisPoints{item["gst_rate"].toInt()};
            // About one line in four gets a batch from BN0 to BN49, with an expiry on the first of
            // a month numbered 1 to 9.
            if (rng() % 4 == 0) {
                l.batchNo = "BN" + std::to_string(rng() % 50);
                l.expiry = "2027-0" + std::to_string(1 + rng() % 9) + "-01";
            }
            r.state.lines.push_back(std::move(l));
        }
        made.purchases.push_back(std::move(r));

        posting::TradeInput in;
        in.type = posting::VoucherType::Sale;
        in.date = tarlo::bench::kLastDate;
        in.partyId = customers[rng() % customers.size()]["id"].toInt();
        in.pricing = posting::Pricing::Inclusive;
        in.roundOff = posting::RoundOff::ToRupee;
        for (const std::size_t k : distinctItems(kSaleLines)) {
            const auto item = items[k];
            posting::LineInput l;
            l.itemId = item["id"].toInt();
            l.qty = MilliQty{static_cast<std::int64_t>(1 + rng() % 3) * 1000};
            l.rate = Paise{item["sale_rate"].toInt()};
            l.gstRate = BasisPoints{item["gst_rate"].toInt()};
            l.cessRate = BasisPoints{item["cess_rate"].toInt()};
            in.lines.push_back(l);
        }
        // The sale's posting is built here only to learn its total, so the cash payment covers the
        // bill exactly.
        const Paise total = posting::buildPosting(s, in).header.total;
        in.payments = {{.mode = posting::PaymentMode::Cash, .amount = total}};
        made.sales.push_back(std::move(in));
    }
    // Both saves are made as the user with the lowest id.
    made.userId = s.select("SELECT min(id) FROM users")[0].at(0).toInt();
    return made;
}

double micros(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Opens the book once per benchmark run. The fixture and the system ledgers are read through the
// book's queue before timing, each call waiting on its result.
void BM_PurchaseSave(benchmark::State& state) {
    auto& scratch = Scratch::get();
    host::db::DbHost host(scratch.folder);
    auto book = app::books::openCompanyBook(host, scratch.file, clock());
    const Fixture f = book->run([](app::db::Session& s) { return makeFixture(s); }).get();
    const posting::CreateOptions saleOptions{
        .userId = f.userId,
        .ledgers = book->run([](app::db::Session& s) { return posting::readSystemLedgers(s); }).get()};

    std::vector<double> purchaseUs, billUs;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& request = f.purchases[i % f.purchases.size()];
        const auto& sale = f.sales[i % f.sales.size()];
        ++i;
        // Each iteration saves a sale and then a purchase, timed apart. Each time includes the
        // trip through the book's queue, since .get() waits for the result.
        auto t0 = std::chrono::steady_clock::now();
        const auto bill = book->run([&](app::db::Session& s) {
                                  return posting::createVoucher(s, sale, saleOptions, clock());
                              })
                              .get();
        billUs.push_back(micros(t0));
        t0 = std::chrono::steady_clock::now();
        const auto saved = book->run([&](app::db::Session& s) {
                                   // The purchase save runs inside a transaction opened here, so
                                   // its time spans the whole transaction.
                                   return s.transaction([&](app::db::Tx& tx) {
                                       return purchase::savePurchase(tx, request, f.userId, clock());
                                   });
                               })
                               .get();
        purchaseUs.push_back(micros(t0));
        benchmark::DoNotOptimize(bill.id);
        benchmark::DoNotOptimize(saved.voucherId);
    }
    // The book is closed before reporting, so closing is not in any sample.
    book->close().get();
    // Purchase figures go to p50_us and p99_us, and the sale's go to bill_p50_us and bill_p99_us.
    tarlo::bench::reportPercentiles(state, purchaseUs);
    tarlo::bench::reportPercentiles(state, billUs, "bill_");
    const double p50 = state.counters["p50_us"], p99 = state.counters["p99_us"];
    const double billP50 = state.counters["bill_p50_us"], billP99 = state.counters["bill_p99_us"];
    // Reading a counter that was never set gives 0, so the ratios are printed only when sale
    // samples were reported. For example, a purchase p50 of 3000 us against a bill p50 of 2000 us
    // prints 1.50x.
    if (billP50 > 0 && billP99 > 0) {
        state.counters["vs_bill_p50"] = p50 / billP50;
        state.counters["vs_bill_p99"] = p99 / billP99;
        std::printf("purchase save (%zu lines) against bill save (%zu lines): p50 %.2fx, p99 %.2fx\n",
                    kPurchaseLines, kSaleLines, p50 / billP50, p99 / billP99);
    }
}

}  // namespace

// A fixed 150 iterations rather than a time target, so every run goes through the same fixture
// cycle.
BENCHMARK(BM_PurchaseSave)->Iterations(kSavesPerRun)->Unit(benchmark::kMicrosecond);
