// The party picker of the bill, purchase and money screens over a shop with
// 2,000 and with 20,000 parties: its eight rows for an empty box (the most
// used parties) and for every keystroke while a cashier types a real party's
// name letter by letter, in Latin letters and in Devanagari. The parties come
// from the synthetic book generator (a quarter of its customers are named in
// Devanagari), read from the book as the picker reads them; the use counts
// are those its vouchers left. The floor of a keystroke is a plain substring
// scan over the same names.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "app/books/app_book.h"
#include "app/core/clock.h"
#include "app/core/utf8.h"
#include "app/parties/party_search.h"
#include "app/search/normal_form.h"
#include "bench/percentiles.h"
#include "bench/synthetic_book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using app::search::SearchDocument;

constexpr std::size_t kRows = 8;  // what the picker shows
constexpr int kTypedNames = 40;   // half in Latin letters, half in Devanagari

double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// A book with few items and vouchers, so that building it is quick, but
// enough vouchers that parties carry different use counts.
tarlo::bench::SynthSize sizeFor(int parties) {
    return {.items = 500, .parties = parties, .vouchersPerYear = 20'000};
}

struct Shop {
    std::vector<app::parties::PartyRow> rows;
    std::vector<SearchDocument> documents;
    app::search::SearchIndex index;
    std::vector<std::string> typed;  // every prefix of the names typed
    double loadUs = 0;               // reading the rows from the book
    double buildUs = 0;              // building the index off the UI thread
};

bool hasDevanagari(const std::string& text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = app::utf8::next(text, pos);
        if (c >= 0x0900 && c <= 0x097F) return true;
    }
    return false;
}

// Each prefix of the name as it grows one character (not byte) at a time.
void prefixes(const std::string& name, std::vector<std::string>& out) {
    for (std::size_t pos = 0; pos < name.size();) {
        app::utf8::next(name, pos);
        out.push_back(name.substr(0, pos));
    }
}

const Shop& shop(int parties) {
    static std::map<int, Shop> shops;
    if (auto it = shops.find(parties); it != shops.end()) return it->second;
    const fs::path root = fs::current_path() / "bench-books";
    const auto cached = tarlo::bench::cachedSyntheticBook(root / "cache", 1, 1, sizeFor(parties));
    const fs::path folder = root / ("parties-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    fs::copy_file(cached.folder / cached.bookFile, folder / cached.bookFile);

    Shop& s = shops[parties];
    {
        const app::FixedClock clock(app::parseIsoUtc("2026-03-31T06:30:00.000Z"));
        host::db::DbHost host(folder);
        auto book = app::books::openCompanyBook(host, cached.bookFile, clock);
        const auto t0 = Clock::now();
        s.rows = book->run([](app::db::Session& session) { return app::parties::listPartyRows(session); }).get();
        s.loadUs = microsSince(t0);
        book->close().get();
        const auto t1 = Clock::now();
        s.documents = app::parties::partySearchDocuments(s.rows);
        s.index = app::search::SearchIndex(s.documents, clock.now(), "en_IN");
        s.buildUs = microsSince(t1);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);

    // Names spread over the list, as a cashier picks whoever walks in.
    int latin = 0, devanagari = 0;
    const std::size_t step = std::max<std::size_t>(1, s.rows.size() / 97);
    for (std::size_t i = 0; i < s.rows.size() && (latin + devanagari) < kTypedNames; i += step) {
        const std::string& name = s.rows[i].name;
        int& count = hasDevanagari(name) ? devanagari : latin;
        if (count >= kTypedNames / 2) continue;
        ++count;
        prefixes(name, s.typed);
    }
    return s;
}

// The empty box: the most used parties first, ties in list order, as the
// picker box orders them.
std::vector<std::size_t> mostUsed(const std::vector<SearchDocument>& docs) {
    std::vector<std::size_t> order(docs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return docs[a].useCount > docs[b].useCount; });
    order.resize(std::min(order.size(), kRows));
    return order;
}

void BM_PartyPickerEmptyBox(benchmark::State& state) {
    const Shop& s = shop(static_cast<int>(state.range(0)));
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto rows = mostUsed(s.documents);
        us.push_back(microsSince(t0));
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["parties"] = static_cast<double>(s.rows.size());
    state.counters["load_us"] = s.loadUs;
    state.counters["index_us"] = s.buildUs;
    tarlo::bench::reportPercentiles(state, us);
}

void BM_PartyPickerKeystroke(benchmark::State& state) {
    const Shop& s = shop(static_cast<int>(state.range(0)));
    app::search::SearchOptions options;
    options.limit = kRows;
    std::vector<double> us, latinUs, devanagariUs;
    for (auto _ : state) {
        for (const std::string& query : s.typed) {
            const auto t0 = Clock::now();
            const auto hits = s.index.search(query, options);
            const double took = microsSince(t0);
            us.push_back(took);
            (hasDevanagari(query) ? devanagariUs : latinUs).push_back(took);
            benchmark::DoNotOptimize(hits.data());
        }
    }
    state.counters["parties"] = static_cast<double>(s.rows.size());
    state.counters["keystrokes"] = static_cast<double>(s.typed.size());
    tarlo::bench::reportPercentiles(state, us);
    tarlo::bench::reportPercentiles(state, latinUs, "latin_");
    tarlo::bench::reportPercentiles(state, devanagariUs, "devanagari_");
}

void BM_PartyPickerKeystroke_floor(benchmark::State& state) {
    const Shop& s = shop(static_cast<int>(state.range(0)));
    std::vector<std::string> names;
    names.reserve(s.rows.size());
    for (const auto& r : s.rows) names.push_back(app::search::normalForm(r.name));
    std::vector<double> us;
    for (auto _ : state) {
        for (const std::string& query : s.typed) {
            const auto t0 = Clock::now();
            const std::string q = app::search::normalForm(query);
            std::size_t found = 0;
            for (const std::string& name : names) found += name.find(q) != std::string::npos ? 1 : 0;
            us.push_back(microsSince(t0));
            benchmark::DoNotOptimize(found);
        }
    }
    tarlo::bench::reportPercentiles(state, us);
}

}  // namespace

BENCHMARK(BM_PartyPickerEmptyBox)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_PartyPickerKeystroke)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PartyPickerKeystroke_floor)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);
