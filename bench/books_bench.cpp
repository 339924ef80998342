// The books of a year on the year-long synthetic book: trial balance, profit
// and loss and balance sheet for the whole financial year, each timed right
// after a new bill is saved (so nothing read before the save can be reused),
// against the floor of raw SQLite summing every entry of the year by ledger,
// which is what the monthly totals spare them. Then what keeping those
// totals adds to a bill save: the same saves into a copy of the book whose
// month-total triggers are dropped are the floor.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/accounts/final_accounts.h"
#include "app/accounts/stock_value.h"
#include "app/accounts/trial_balance.h"
#include "app/books/app_book.h"
#include "app/core/clock.h"
#include "app/posting/voucher_posting.h"
#include "bench/percentiles.h"
#include "bench/synthetic_book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;
namespace posting = app::posting;
using app::BasisPoints;
using app::MilliQty;
using app::Paise;

// Every save reads this fixed time from the shared clock, and kYearStart together with kLastDate
// bounds the financial year that the reports cover.
constexpr const char* kNow = "2026-03-31T06:30:00.000Z";
constexpr const char* kYearStart = "2025-04-01";
// Thirty-two prepared sale bills of ten lines each; save cycles through them.
constexpr std::size_t kBills = 32;
constexpr std::size_t kLines = 10;

// A function-local static, so every Shop and every save share one clock, built on first use.
app::FixedClock& clock() {
    static app::FixedClock c(app::parseIsoUtc(kNow));
    return c;
}

double microsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// A scratch copy of the cached year-long book per use, removed at exit.
class Scratch {
public:
    // Only the book file is copied out of the cache into a folder with a random number in its
    // name, so saves land in the copy and not in the cache.
    explicit Scratch(const std::string& name) {
        const fs::path root = fs::current_path() / "bench-books";
        const auto cached = tarlo::bench::cachedSyntheticBook(root / "cache", 1, 1);
        folder = root / (name + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        file = cached.bookFile;
        fs::copy_file(cached.folder / file, folder / file);
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Copying is deleted because two copies would each remove the same folder.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path folder;
    std::string file;
};

// An open scratch book with the bills to save into it.
struct Shop {
    // Members are built in declaration order, so scratch, and with it the folder, exists before
    // host is built on it.
    explicit Shop(const std::string& name) : scratch(name), host(scratch.folder) {
        book = app::books::openCompanyBook(host, scratch.file, clock());
        // All reading happens on the book's worker inside one run, and get() waits for it, so the
        // constructor returns with bills, userId and ledgers filled.
        book->run([this](app::db::Session& s) {
                // The fixed seed 7 picks the same parties and items on every run, and ORDER BY id
                // keeps what each pick lands on the same too.
                std::mt19937_64 rng(7);
                const auto items = s.select(R"(
                    SELECT id, sale_rate, gst_rate
                    FROM items
                    WHERE deleted_at IS NULL AND kind = 'goods'
                    ORDER BY id)");
                const auto parties = s.select(R"(
                    SELECT id
                    FROM parties
                    WHERE kind = 'customer'
                    ORDER BY id)");
                for (std::size_t b = 0; b < kBills; ++b) {
                    posting::TradeInput in;
                    in.type = posting::VoucherType::Sale;
                    in.date = tarlo::bench::kLastDate;
                    // rng() % size needs at least one customer and one live goods item.
                    in.partyId = parties[rng() % parties.size()]["id"].toInt();
                    in.pricing = posting::Pricing::Inclusive;
                    in.roundOff = posting::RoundOff::ToRupee;
                    for (std::size_t i = 0; i < kLines; ++i) {
                        const auto item = items[rng() % items.size()];
                        posting::LineInput l;
                        l.itemId = item["id"].toInt();
                        l.qty = MilliQty{1000};
                        l.rate = Paise{item["sale_rate"].toInt()};
                        l.gstRate = BasisPoints{item["gst_rate"].toInt()};
                        in.lines.push_back(l);
                    }
                    bills.push_back(in);
                }
                // The lowest user id is the saver of every bill.
                userId = s.select("SELECT min(id) FROM users")[0].at(0).toInt();
                ledgers = posting::readSystemLedgers(s);
            })
            .get();
    }
    ~Shop() { book->close().get(); }

    void save() {
        // next++ % size cycles through the prepared bills, so the 33rd save uses bills[0] again.
        const auto& in = bills[next++ % bills.size()];
        // Capturing by reference holds because get() waits before in goes out of scope.
        book->run([&](app::db::Session& s) {
                return posting::createVoucher(s, in, {.userId = userId, .ledgers = ledgers}, clock());
            })
            .get();
    }

    Scratch scratch;
    host::db::DbHost host;
    std::shared_ptr<app::db::Book> book;
    std::vector<posting::TradeInput> bills;
    std::int64_t userId = 0;
    posting::SystemLedgers ledgers;
    std::size_t next = 0;
};

// One shop is shared by every report and floor benchmark, so the bills saved by each benchmark
// stay in the book for the ones that run after it.
Shop& reportShop() {
    static Shop shop("books");
    return shop;
}

using Report = std::function<void(app::db::Session&)>;

// Each iteration first saves a bill outside the timing, then times only the report on the worker;
// the percentiles come from the hand-taken times in us.
void timeReport(benchmark::State& state, const Report& report) {
    auto& shop = reportShop();
    std::vector<double> us;
    for (auto _ : state) {
        // Pausing keeps the save out of the benchmark's own time, and t0 is taken after it, so the
        // save stays out of us as well.
        state.PauseTiming();
        shop.save();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        shop.book->run([&](app::db::Session& s) { report(s); }).get();
        us.push_back(microsSince(t0));
    }
    tarlo::bench::reportPercentiles(state, us);
}

void BM_TrialBalanceYear(benchmark::State& state) {
    timeReport(state, [](app::db::Session& s) {
        benchmark::DoNotOptimize(app::accounts::trialBalance(s, kYearStart, tarlo::bench::kLastDate));
    });
}

void BM_ProfitAndLossYear(benchmark::State& state) {
    timeReport(state, [](app::db::Session& s) {
        benchmark::DoNotOptimize(app::accounts::profitAndLoss(s, kYearStart, tarlo::bench::kLastDate));
    });
}

void BM_BalanceSheetYear(benchmark::State& state) {
    timeReport(state, [](app::db::Session& s) {
        // The balance sheet takes only the end date, not the start of the year.
        benchmark::DoNotOptimize(app::accounts::balanceSheet(s, tarlo::bench::kLastDate));
    });
}

// The closing stock of the year alone, which profit and loss and the
// balance sheet both need: every one of the 20,000 items is valued.
void BM_StockValuationYearEnd(benchmark::State& state) {
    timeReport(state, [](app::db::Session& s) {
        benchmark::DoNotOptimize(app::accounts::stockValuation(s, tarlo::bench::kLastDate));
    });
}

// The one grouped scan of every entry of the year that the totals replace,
// straight through the C API on the same file.
void sumEntriesFloor(benchmark::State& state) {
    auto& shop = reportShop();
    // The floor opens the very file the shop writes to, so it sees the bills that the shop saves.
    const auto path = (shop.scratch.folder / shop.scratch.file).string();
    sqlite3* db = nullptr;
    // A separate read-only connection, so the floor itself never writes the book.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the scratch book");
    sqlite3_stmt* st = nullptr;
    // Each ledger's entries are split into two sums by sign: entries of +500 and -200 give 500 and
    // 200; only the first sum is added into sum.
    sqlite3_prepare_v2(db, R"(
        SELECT ledger_id, sum(CASE WHEN amount > 0 THEN amount ELSE 0 END), sum(CASE WHEN amount < 0 THEN -amount ELSE 0 END)
        FROM ledger_entries
        WHERE date >= ?1 AND date <= ?2
        GROUP BY ledger_id)",
                       -1, &st, nullptr);
    std::vector<double> us;
    for (auto _ : state) {
        state.PauseTiming();
        shop.save();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        // The dates are bound again after each reset, which kept the earlier bindings anyway.
        sqlite3_bind_text(st, 1, kYearStart, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, tarlo::bench::kLastDate, -1, SQLITE_STATIC);
        std::int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int64(st, 1);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
        us.push_back(microsSince(t0));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    tarlo::bench::reportPercentiles(state, us);
}

// All three floors run the same grouped scan, since it is the one the month totals spare each of
// the reports.
void BM_TrialBalanceYear_floor(benchmark::State& state) { sumEntriesFloor(state); }
void BM_ProfitAndLossYear_floor(benchmark::State& state) { sumEntriesFloor(state); }
void BM_BalanceSheetYear_floor(benchmark::State& state) { sumEntriesFloor(state); }

// Nothing is paused here: the whole save is timed, including whatever the month-total triggers do.
void timeSaves(benchmark::State& state, Shop& shop) {
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        shop.save();
        us.push_back(microsSince(t0));
    }
    tarlo::bench::reportPercentiles(state, us);
}

void BM_BillSaveWithMonthTotals(benchmark::State& state) {
    // Each save benchmark has its own static shop, so dropping the triggers in the floor's copy
    // leaves this copy's triggers in place.
    static Shop shop("save-totals");
    timeSaves(state, shop);
}

void BM_BillSaveWithMonthTotals_floor(benchmark::State& state) {
    static Shop shop("save-no-totals");
    // The lambda initializes a static, so the six triggers are dropped once, however many times
    // the benchmark function is called.
    static const bool dropped = [] {
        shop.book
            ->script(R"(
                DROP TRIGGER ledger_month_totals_insert;
                DROP TRIGGER ledger_month_totals_delete;
                DROP TRIGGER ledger_month_totals_update;
                DROP TRIGGER item_month_totals_insert;
                DROP TRIGGER item_month_totals_delete;
                DROP TRIGGER item_month_totals_update;)")
            .get();
        return true;
    }();
    // DoNotOptimize uses the flag so its initializer is kept.
    benchmark::DoNotOptimize(dropped);
    timeSaves(state, shop);
}

// A fixed 20 iterations, each of which also adds one bill to the shared book.
BENCHMARK(BM_TrialBalanceYear)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TrialBalanceYear_floor)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ProfitAndLossYear)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ProfitAndLossYear_floor)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BalanceSheetYear)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_BalanceSheetYear_floor)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StockValuationYearEnd)->Unit(benchmark::kMillisecond)->Iterations(20);
// Saves are timed in microseconds over 100 iterations, which cycle through the 32 bills about
// three times.
BENCHMARK(BM_BillSaveWithMonthTotals)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_BillSaveWithMonthTotals_floor)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace
