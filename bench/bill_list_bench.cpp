// The bill list on the year-long book of 200,000 vouchers: opening it (the
// first page of 60 and the five chip counts, as the screen asks for them)
// and each keystroke of its search box (the first page again, with the
// typed text). Times are the book's work on its worker, p99 against 50 ms.
// The floor is the SQLite C API stepping the newest 60 sale documents.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>

#include "app/books/app_book.h"
#include "app/core/clock.h"
#include "app/sale/bill_list.h"
#include "bench/percentiles.h"
#include "bench/synthetic_book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

struct Scratch {
    Scratch() {
        const fs::path root = fs::current_path() / "bench-books";
        cached = tarlo::bench::cachedSyntheticBook(root / "cache", 1, 1);
        folder = root / ("bills-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        fs::copy_file(cached.folder / cached.bookFile, folder / cached.bookFile);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    tarlo::bench::CachedBook cached;
    fs::path folder;
};

const Scratch& scratch() {
    static const Scratch s;
    return s;
}

// "Today" is the book's last day, so that Today and This week hold bills.
struct Book {
    Book()
        : file(scratch().folder / scratch().cached.bookFile),
          clock(app::parseIsoUtc("2026-03-31T06:30:00.000Z")),
          host(scratch().folder),
          book(app::books::openCompanyBook(host, scratch().cached.bookFile, clock)) {}
    ~Book() { book->close().get(); }
    fs::path file;
    app::FixedClock clock;
    host::db::DbHost host;
    std::shared_ptr<app::db::Book> book;
};

void BM_BillListOpen(benchmark::State& state) {
    Book b;
    const auto filter = static_cast<app::sale::BillFilter>(state.range(0));
    std::vector<double> us;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto rows = b.book->run([&](app::db::Session& s) {
                                    auto list = app::sale::listBills(s, filter, "", app::sale::kBillPage, b.clock);
                                    benchmark::DoNotOptimize(app::sale::billCounts(s, b.clock).all);
                                    return list;
                                })
                              .get();
        us.push_back(microsSince(t0));
        shown = rows.size();
    }
    state.counters["rows"] = double(shown);
    tarlo::bench::reportPercentiles(state, us);
}

void BM_BillListOpen_floor(benchmark::State& state) {
    Book b;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(b.file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the cached book");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, R"(
        SELECT id, type, number, date, party_id, total, paid, status
        FROM vouchers
        WHERE type IN ('quotation', 'proforma', 'sales_order', 'delivery_challan', 'sale', 'credit_note')
          AND deleted_at IS NULL
        ORDER BY date DESC, id DESC
        LIMIT 60)",
                       -1, &st, nullptr);
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int64(st, 0);
        sqlite3_reset(st);
        us.push_back(microsSince(t0));
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    tarlo::bench::reportPercentiles(state, us);
}

// Every prefix of a few searches as typed: a bill number with and without
// "#", a name, a phone, and text that matches nothing (the whole list read).
void BM_BillSearchKeystroke(benchmark::State& state) {
    Book b;
    std::vector<std::string> prefixes;
    for (const std::string word : {"#1204", "5510", "sharma", "98", "zzzq"}) {
        for (std::size_t i = 1; i <= word.size(); ++i) prefixes.push_back(word.substr(0, i));
    }
    std::vector<double> us;
    std::map<std::string, double> slowest;
    std::size_t k = 0;
    for (auto _ : state) {
        const std::string& text = prefixes[k++ % prefixes.size()];
        const auto t0 = Clock::now();
        const auto rows = b.book->run([&](app::db::Session& s) {
                                    return app::sale::listBills(s, app::sale::BillFilter::All, text,
                                                                app::sale::kBillPage, b.clock);
                                })
                              .get();
        us.push_back(microsSince(t0));
        slowest[text] = std::max(slowest[text], us.back());
        benchmark::DoNotOptimize(rows.size());
    }
    tarlo::bench::reportPercentiles(state, us);
    // Which text was slowest, for whoever has to make it faster.
    const auto worst = std::max_element(slowest.begin(), slowest.end(),
                                        [](const auto& x, const auto& y) { return x.second < y.second; });
    if (worst != slowest.end()) state.SetLabel("slowest \"" + worst->first + "\"");
}

}  // namespace

BENCHMARK(BM_BillListOpen)->Arg(0)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_BillListOpen_floor)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_BillSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(100);
