// The stock screens on the year-long book of 20,000 items: opening the stock
// list (every live item with its stock per godown, then the first 400 rows
// in their order), the item page of the item with the most movements, and a
// keystroke in the list's search box (the phonetic index, then the rows'
// order and filters). The list's floor is the SQLite C API stepping the same
// item rows and kept stock totals.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <unordered_map>

#include "app/books/app_book.h"
#include "app/core/clock.h"
#include "app/stock/item_page.h"
#include "app/stock/stock_list.h"
#include "bench/percentiles.h"
#include "bench/synthetic_book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// One scratch copy of the cached book for every benchmark here, removed at
// exit: opening a book may write to it, and the cache is never written.
struct Scratch {
    Scratch() {
        const fs::path root = fs::current_path() / "bench-books";
        cached = tarlo::bench::cachedSyntheticBook(root / "cache", 1, 1);
        folder = root / ("stock-" + std::to_string(std::random_device{}()));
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

void BM_StockListOpen(benchmark::State& state) {
    Book b;
    std::vector<double> bookUs, allUs;
    std::size_t shown = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto list = b.book->run([](app::db::Session& s) {
                                    return app::stock::listStockRows(s, app::text::Language::En);
                                })
                              .get();
        bookUs.push_back(microsSince(t0));
        const auto view = app::stock::viewStock(list, std::nullopt, {});
        allUs.push_back(microsSince(t0));
        shown = view.rows.size();
        benchmark::DoNotOptimize(view.tiles.worth);
    }
    state.counters["rows"] = double(shown);
    // The first read works out every name's place in the order; later ones
    // reuse it while the names stay the same.
    if (!bookUs.empty()) state.counters["first_us"] = bookUs.front();
    tarlo::bench::reportPercentiles(state, bookUs);
    tarlo::bench::reportPercentiles(state, allUs, "with_order_");
}

void BM_StockListOpen_floor(benchmark::State& state) {
    Book b;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(b.file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the cached book");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, R"(
        SELECT i.id, i.kind, i.name, i.name_local, i.aliases, i.sku, i.barcode, i.category_id, i.unit_id,
               u.code, i.sale_rate, i.purchase_rate, i.min_stock, i.opening_stock, i.daily_rate, i.use_count,
               i.last_used_at
        FROM items i
        LEFT JOIN units u ON u.id = i.unit_id
        WHERE i.deleted_at IS NULL)",
                       -1, &st, nullptr);
    sqlite3_stmt* totals = nullptr;
    sqlite3_prepare_v2(db, "SELECT item_id, godown_id, qty FROM stock_totals", -1, &totals, nullptr);
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        std::int64_t sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            sum += sqlite3_column_int64(st, 0);
            benchmark::DoNotOptimize(sqlite3_column_text(st, 2));
        }
        sqlite3_reset(st);
        while (sqlite3_step(totals) == SQLITE_ROW) sum += sqlite3_column_int64(totals, 2);
        sqlite3_reset(totals);
        us.push_back(microsSince(t0));
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
    sqlite3_finalize(totals);
    sqlite3_close(db);
    tarlo::bench::reportPercentiles(state, us);
}

void BM_ItemPageBusiest(benchmark::State& state) {
    Book b;
    const auto busiest = b.book->run([](app::db::Session& s) {
                                   return s.select(R"(
                                       SELECT item_id, count(*) AS n
                                       FROM stock_movements
                                       GROUP BY item_id
                                       ORDER BY n DESC
                                       LIMIT 1)");
                               })
                             .get();
    const std::int64_t itemId = busiest[0]["item_id"].toInt();
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto page = b.book->run([itemId](app::db::Session& s) {
                                    return app::stock::loadItemPage(s, itemId, tarlo::bench::kLastDate);
                                })
                              .get();
        us.push_back(microsSince(t0));
        benchmark::DoNotOptimize(page->movements.size());
    }
    state.counters["movements"] = double(busiest[0]["n"].toInt());
    tarlo::bench::reportPercentiles(state, us);
}

// Each prefix of a few names, as typed, in both scripts: the index search
// and the list's order and filters that follow it, which is the keystroke's
// work besides drawing the rows.
void BM_StockSearchKeystroke(benchmark::State& state) {
    Book b;
    const auto list = b.book->run([](app::db::Session& s) {
                                return app::stock::listStockRows(s, app::text::Language::En);
                            })
                          .get();
    const app::search::SearchIndex index(app::stock::itemSearchDocuments(list.rows), b.clock.now(), "en_IN");
    std::unordered_map<std::int64_t, std::size_t> positionOf;
    for (std::size_t i = 0; i < list.rows.size(); ++i) positionOf.emplace(list.rows[i].id, i);
    std::vector<std::string> prefixes;
    for (const std::u32string word : {U"toor dal", U"basmati", U"chini", U"चावल", U"सरसों तेल", U"ghee 1"}) {
        std::string typed;
        for (const char32_t c : word) {
            // Appending code point by code point, as the box grows key by key.
            if (c < 0x80) {
                typed += char(c);
            } else {
                typed += char(0xE0 | (c >> 12));
                typed += char(0x80 | ((c >> 6) & 0x3F));
                typed += char(0x80 | (c & 0x3F));
            }
            prefixes.push_back(typed);
        }
    }
    app::search::SearchOptions options;
    options.limit = app::stock::kStockSearchLimit;
    std::vector<double> us;
    std::size_t k = 0;
    for (auto _ : state) {
        const std::string& text = prefixes[k++ % prefixes.size()];
        const auto t0 = Clock::now();
        std::vector<std::size_t> hits;
        for (const auto& hit : index.search(text, options))
            if (const auto it = positionOf.find(hit.document->id); it != positionOf.end()) hits.push_back(it->second);
        const auto view = app::stock::viewStock(list, hits, {});
        us.push_back(microsSince(t0));
        benchmark::DoNotOptimize(view.rows.size());
    }
    tarlo::bench::reportPercentiles(state, us);
}

}  // namespace

BENCHMARK(BM_StockListOpen)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_StockListOpen_floor)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_ItemPageBusiest)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_StockSearchKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(2000);
