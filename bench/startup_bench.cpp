// From a cold program (a fresh host, no open books) to the PIN screen of the
// only shop, whose book is the year-long synthetic one: opening the app book,
// listing the shops, opening the company book with its schema check. The
// window itself adds a fixed cost that does not grow with the book.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "app/books/lifecycle.h"
#include "app/core/clock.h"
#include "app/db/current_book.h"
#include "bench/synthetic_book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;

void BM_StartupToPin(benchmark::State& state) {
    const fs::path root = fs::current_path() / "bench-books";
    const auto cached = tarlo::bench::cachedSyntheticBook(root / "cache", 1, 1);
    const fs::path folder = root / ("startup-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(cached.folder))
        if (entry.path().extension() == ".db") fs::copy_file(entry.path(), folder / entry.path().filename());
    app::SystemClock clock;
    for (auto _ : state) {
        host::db::DbHost host(folder);
        app::db::CurrentBook current([](std::function<void()> f) { f(); });
        app::books::Lifecycle life(host, current, clock, app::books::inlineRunner());
        life.boot();
        if (life.phase() != app::books::Phase::Pin) state.SkipWithError("did not reach the PIN screen");
        state.PauseTiming();
        current.set(nullptr);
        state.ResumeTiming();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace

BENCHMARK(BM_StartupToPin)->Unit(benchmark::kMillisecond)->Iterations(5);
