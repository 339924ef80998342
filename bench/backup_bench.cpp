// A backup of a book of about 200 MB through the whole path (the backup
// chain, the book's queue, VACUUM INTO a ".part" file, rename, prune, the
// `backups` row) against copying the same file with std::filesystem: the floor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>

#include "app/backup/backup.h"
#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/schema/migrations.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kRows = 200'000;  // about 1 KB each

// One book for both benchmarks, made once with plain bulk inserts, removed at exit.
struct BigBook {
    BigBook()
        : folder(fs::current_path() / "bench-books" / ("backup-" + std::to_string(std::random_device{}()))),
          host(folder) {
        fs::create_directories(folder);
        book = app::db::Book::open(host, "company-1.db");
        book->run([this](app::db::Session& s) {
                app::schema::runMigrations(s, app::schema::companyMigrations(), clock);
                s.execute("CREATE TABLE bulk_rows (id INTEGER PRIMARY KEY, note TEXT, payload BLOB)");
                s.execute(R"(
                    INSERT INTO bulk_rows (note, payload)
                    SELECT 'Basmati rice 5 kg, bill ' || i, randomblob(960)
                    FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)
                          SELECT i FROM n))",
                          {kRows});
                // Folded into the main file, so that the floor copies every byte too.
                s.execute("PRAGMA wal_checkpoint(TRUNCATE)");
            })
            .get();
        file = folder / "company-1.db";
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

void BM_Backup200MB(benchmark::State& state) {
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

void BM_Backup200MB_floor(benchmark::State& state) {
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

BENCHMARK(BM_Backup200MB_floor)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Backup200MB)->Unit(benchmark::kMillisecond)->Iterations(1);
