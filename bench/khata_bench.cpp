// The khata on the year-long book of 2,000 parties and 200,000 vouchers:
// the khata list (every live party with its balance, city and last entry,
// as the list screen loads it) and the timeline of the busiest party with
// its running balance (the khata page). Times are the book's work on its
// worker, p50 and p99. The floors are the SQLite C API summing each
// party ledger's entries, and stepping the busiest ledger's entries.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "app/books/app_book.h"
#include "app/core/clock.h"
#include "app/khata/khata.h"
#include "bench/percentiles.h"
#include "bench/synthetic_book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// One scratch copy of the cached book, removed at exit: opening a book may
// write to it, and the cache is never written.
struct Scratch {
    // It takes the same cached book with the same arguments as the books benchmarks, and copies
    // only the book file into a fresh folder.
    Scratch() {
        const fs::path root = fs::current_path() / "bench-books";
        cached = tarlo::bench::cachedSyntheticBook(root / "cache", 1, 1);
        folder = root / ("khata-" + std::to_string(std::random_device{}()));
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

// A function-local static, so all four benchmarks share one scratch copy, made on the first call
// and removed at exit.
const Scratch& scratch() {
    static const Scratch s;
    return s;
}

struct Book {
    // Members are built in declaration order, so the host and clock exist before openCompanyBook
    // uses them, and the clock is a member so it lives as long as the book does.
    Book()
        : file(scratch().folder / scratch().cached.bookFile),
          clock(app::parseIsoUtc("2026-03-31T06:30:00.000Z")),
          host(scratch().folder),
          book(app::books::openCompanyBook(host, scratch().cached.bookFile, clock)) {}
    // get() waits for the close to finish before host and clock are destroyed.
    ~Book() { book->close().get(); }
    fs::path file;
    app::FixedClock clock;
    host::db::DbHost host;
    std::shared_ptr<app::db::Book> book;
};

// The party ledger with the most entries.
std::int64_t busiestLedger(app::db::Book& book) {
    // The join keeps only ledgers that belong to parties, and [0] needs at least one such ledger
    // with entries; when counts tie, which ledger wins is not fixed by the query.
    return book
        .select(R"(
            SELECT e.ledger_id
            FROM ledger_entries e
            JOIN parties p ON p.ledger_id = e.ledger_id
            GROUP BY e.ledger_id
            ORDER BY count(*) DESC
            LIMIT 1)")
        .get()[0]
        .at(0)
        .toInt();
}

// A second, read-only connection beside the book's own, used only by the floors.
sqlite3* openReadOnly(const fs::path& file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the cached book");
    return db;
}

void BM_KhataList(benchmark::State& state) {
    Book b;
    std::vector<double> us;
    std::size_t parties = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The time covers dispatch to the worker, listKhata and the hand-back of the rows.
        const auto rows =
            b.book->run([](app::db::Session& s) { return app::khata::listKhata(s); }).get();
        us.push_back(microsSince(t0));
        parties = rows.size();
    }
    // The row count from the last iteration is reported so the list's size can be checked against
    // the number of parties.
    state.counters["rows"] = double(parties);
    tarlo::bench::reportPercentiles(state, us);
}

void BM_KhataList_floor(benchmark::State& state) {
    Book b;
    sqlite3* db = openReadOnly(b.file);
    sqlite3_stmt* st = nullptr;
    // The correlated subquery sums each party's ledger entries; a party with no entries gives
    // NULL, which sqlite3_column_int64 reads as 0.
    sqlite3_prepare_v2(db, R"(
        SELECT p.id, (SELECT sum(e.amount) FROM ledger_entries e WHERE e.ledger_id = p.ledger_id)
        FROM parties p)",
                       -1, &st, nullptr);
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int64(st, 1);
        sqlite3_reset(st);
        us.push_back(microsSince(t0));
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    tarlo::bench::reportPercentiles(state, us);
}

void BM_KhataTimeline(benchmark::State& state) {
    Book b;
    const std::int64_t ledger = busiestLedger(*b.book);
    std::vector<double> us;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto rows = b.book
                              ->run([&](app::db::Session& s) {
                                  // The running balance starts at zero and is applied on the
                                  // worker, so it is part of the timed work.
                                  auto list = app::khata::partyTimeline(s, ledger);
                                  app::khata::applyRunningBalance(list, app::Paise{0});
                                  return list;
                              })
                              .get();
        us.push_back(microsSince(t0));
        shown = rows.size();
    }
    state.counters["rows"] = double(shown);
    tarlo::bench::reportPercentiles(state, us);
}

void BM_KhataTimeline_floor(benchmark::State& state) {
    Book b;
    // The busiest ledger is found before timing, through the book, then read on the separate
    // connection.
    const std::int64_t ledger = busiestLedger(*b.book);
    sqlite3* db = openReadOnly(b.file);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, R"(
        SELECT e.id, e.voucher_id, e.date, e.amount
        FROM ledger_entries e
        WHERE e.ledger_id = ?
        ORDER BY e.date, e.id)",
                       -1, &st, nullptr);
    // Bound once outside the loop, since sqlite3_reset keeps bindings, so every iteration steps
    // the same ledger's entries in date then id order.
    sqlite3_bind_int64(st, 1, ledger);
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) sum += sqlite3_column_int64(st, 3);
        sqlite3_reset(st);
        us.push_back(microsSince(t0));
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    tarlo::bench::reportPercentiles(state, us);
}

}  // namespace

BENCHMARK(BM_KhataList)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_KhataList_floor)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_KhataTimeline)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_KhataTimeline_floor)->Unit(benchmark::kMillisecond)->Iterations(100);
