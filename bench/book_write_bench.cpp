// A write transaction of 20 statements through the whole book path (serial
// queue, database commands, binding and decoding) against the SQLite C API
// doing the same statements with the same pragmas: the floor.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "app/db/book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;

// Sixteen inserts, two updates and two selects make the twenty statements that every timed
// iteration runs in one transaction, and kStatements is reported as the per_iter counter so a time
// can be divided per statement.
constexpr int kInserts = 16;
constexpr int kUpdates = 2;
constexpr int kSelects = 2;
constexpr int kStatements = kInserts + kUpdates + kSelects;

// The schema runs once before timing starts, and IF NOT EXISTS lets it run on a folder that
// already holds the table.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS lines (id INTEGER PRIMARY KEY, voucher_id INTEGER NOT NULL, "
    "item TEXT NOT NULL, qty INTEGER NOT NULL, rate INTEGER NOT NULL, amount INTEGER NOT NULL)";
constexpr const char* kInsert =
    "INSERT INTO lines (voucher_id, item, qty, rate, amount) VALUES (?, ?, ?, ?, ?)";
constexpr const char* kUpdate = "UPDATE lines SET amount = amount + ? WHERE id = ?";
constexpr const char* kSelect = "SELECT id, item, qty, rate, amount FROM lines WHERE id = ?";

fs::path benchFolder() {
    // On the real disk, not a RAM folder: commits pay for their fsync as in a shop.
    const fs::path dir = fs::current_path() / "bench-books" / std::to_string(std::random_device{}());
    fs::create_directories(dir);
    return dir;
}

void BM_BookTransaction20(benchmark::State& state) {
    const fs::path dir = benchFolder();
    {
        host::db::DbHost host(dir);
        auto book = app::db::Book::open(host, "bench.db");
        book->execute(kSchema).get();
        // The voucher number goes up by one each iteration and is captured by value, so each
        // transaction's sixteen rows carry their own voucher_id.
        std::int64_t voucher = 0;
        for (auto _ : state) {
            ++voucher;
            auto done = book->transaction([voucher](app::db::Tx& tx) {
                std::int64_t last = 0;
                // last ends as the id of the sixteenth insert, so the updates and selects touch
                // last and last - 1, two rows this same transaction has just written; with ids 1
                // to 16 they hit 16 and 15.
                for (int i = 0; i < kInserts; ++i)
                    last = tx.execute(kInsert, {voucher, "Basmati rice 5 kg", 1500 + i, 9950, 14925})
                               .lastInsertId;
                for (int i = 0; i < kUpdates; ++i) tx.execute(kUpdate, {1, last - i});
                std::int64_t sum = 0;
                for (int i = 0; i < kSelects; ++i)
                    sum += tx.select(kSelect, {last - i})[0]["amount"].toInt();
                return sum;
            });
            // get() blocks until the worker has committed, so each timed iteration includes the
            // trip through the queue as well as the commit.
            benchmark::DoNotOptimize(done.get());
        }
        // The inner scope ends the book and the host before remove_all deletes their folder.
        book->close().get();
    }
    fs::remove_all(dir);
    state.counters["per_iter"] = kStatements;
}

// SQLITE_DONE and SQLITE_ROW count as success because the same helper checks step results; any
// other code throws with the connection's error message.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

void BM_BookTransaction20_floor(benchmark::State& state) {
    const fs::path dir = benchFolder();
    sqlite3* db = nullptr;
    check(sqlite3_open((dir / "bench.db").c_str(), &db), db);
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                               "PRAGMA foreign_keys = ON", "PRAGMA busy_timeout = 15000", kSchema})
        check(sqlite3_exec(db, pragma, nullptr, nullptr, nullptr), db);
    sqlite3_stmt *ins, *upd, *sel, *begin, *commit;
    check(sqlite3_prepare_v2(db, kInsert, -1, &ins, nullptr), db);
    check(sqlite3_prepare_v2(db, kUpdate, -1, &upd, nullptr), db);
    check(sqlite3_prepare_v2(db, kSelect, -1, &sel, nullptr), db);
    // BEGIN and COMMIT are prepared once, like the data statements, and are stepped again every
    // iteration.
    check(sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr), db);
    check(sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr), db);
    // Steps until a result other than a row, discarding any rows, checks that result, and resets
    // the statement so it can run again; the bindings stay until they are rebound.
    auto run = [db](sqlite3_stmt* s) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        }
        check(rc, db);
        sqlite3_reset(s);
    };
    std::int64_t voucher = 0;
    for (auto _ : state) {
        ++voucher;
        run(begin);
        std::int64_t last = 0;
        for (int i = 0; i < kInserts; ++i) {
            sqlite3_bind_int64(ins, 1, voucher);
            // SQLITE_STATIC is enough because the text is a string literal that outlives the
            // statement.
            sqlite3_bind_text(ins, 2, "Basmati rice 5 kg", -1, SQLITE_STATIC);
            sqlite3_bind_int64(ins, 3, 1500 + i);
            sqlite3_bind_int64(ins, 4, 9950);
            sqlite3_bind_int64(ins, 5, 14925);
            run(ins);
            // Read after every insert, so after the loop it holds the sixteenth row's id, as
            // lastInsertId does in the book path.
            last = sqlite3_last_insert_rowid(db);
        }
        for (int i = 0; i < kUpdates; ++i) {
            sqlite3_bind_int64(upd, 1, 1);
            sqlite3_bind_int64(upd, 2, last - i);
            run(upd);
        }
        std::int64_t sum = 0;
        for (int i = 0; i < kSelects; ++i) {
            sqlite3_bind_int64(sel, 1, last - i);
            // The id is the primary key, so one step gives the only row; column 4 is amount, the
            // fifth column selected.
            check(sqlite3_step(sel), db);
            sum += sqlite3_column_int64(sel, 4);
            sqlite3_reset(sel);
        }
        run(commit);
        benchmark::DoNotOptimize(sum);
    }
    // Every statement is finalized before the connection is closed.
    for (auto* s : {ins, upd, sel, begin, commit}) sqlite3_finalize(s);
    sqlite3_close(db);
    fs::remove_all(dir);
    state.counters["per_iter"] = kStatements;
}

}  // namespace

BENCHMARK(BM_BookTransaction20_floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BookTransaction20)->Unit(benchmark::kMicrosecond);

namespace {
// The cost of one trip to the worker and back, with no SQL.
void BM_QueueRoundTrip(benchmark::State& state) {
    const fs::path dir = benchFolder();
    host::db::DbHost host(dir);
    auto book = app::db::Book::open(host, "bench.db");
    // The callback returns 1 and runs no SQL, so the time is only the hop to the worker and back
    // through get().
    for (auto _ : state) benchmark::DoNotOptimize(book->run([](app::db::Session&) { return 1; }).get());
    book->close().get();
    fs::remove_all(dir);
}
}  // namespace
BENCHMARK(BM_QueueRoundTrip)->Unit(benchmark::kMicrosecond);
