// A backup of the year-long synthetic book through the whole path (the
// backup chain, SQLite's online backup into a ".part" file, rename, prune, the
// `backups` row) against copying the same file with std::filesystem: the floor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "app/backup/backup.h"
#include "app/books/app_book.h"
#include "app/core/clock.h"
#include "app/db/book.h"
#include "bench/synthetic_book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;

// A scratch copy of the cached book for both benchmarks, removed at exit.
struct BigBook {
    BigBook()
        : folder(fs::current_path() / "bench-books" / ("backup-" + std::to_string(std::random_device{}()))),
          host(folder) {
        const auto cached =
            tarlo::bench::cachedSyntheticBook(fs::current_path() / "bench-books" / "cache", 1, 1);
        fs::create_directories(folder);
        fs::copy_file(cached.folder / cached.bookFile, folder / cached.bookFile);
        book = app::books::openCompanyBook(host, cached.bookFile, clock);
        // Everything folded into the main file, so that the floor copies every byte too.
        book->execute("PRAGMA wal_checkpoint(TRUNCATE)").get();
        file = folder / cached.bookFile;
    }
    ~BigBook() {
        book->close().get();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    app::FixedClock clock{std::chrono::sys_days{std::chrono::year{2026} / 12 / 14}};
    fs::path folder;
    host::db::DbHost host;
    std::shared_ptr<app::db::Book> book;
    fs::path file;
};

BigBook& bigBook() {
    static BigBook b;
    return b;
}

void BM_BackupYearBook(benchmark::State& state) {
    BigBook& b = bigBook();
    app::backup::BackupService service(b.clock);
    for (auto _ : state) {
        const auto r = service.runBackup(b.book, app::backup::BackupKind::Manual);
        if (!r.ok) state.SkipWithError(r.error.value_or("backup failed").c_str());
        state.PauseTiming();
        fs::remove(*r.path);
        b.clock.advance(std::chrono::seconds(1));
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(fs::file_size(b.file)) / 1e6;
}

void BM_BackupYearBook_floor(benchmark::State& state) {
    BigBook& b = bigBook();
    const fs::path dest = b.folder / "floor-copy.db";
    for (auto _ : state) {
        fs::copy_file(b.file, dest, fs::copy_options::overwrite_existing);
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_BackupYearBook_floor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_BackupYearBook)->Unit(benchmark::kMillisecond)->Iterations(1);
