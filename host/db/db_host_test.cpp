#include "host/db/db_host.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/db/db_error.h"
#include "tests/support/temp_dir.h"

namespace host::db {
namespace {

using app::db::DbError;
using app::db::Finish;
using namespace std::chrono_literals;

// Returns the message of a DbError thrown by f, or an empty string when f returns normally; any
// other exception type escapes and fails the test.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.what();
    }
    return "";
}

// Each test gets a new folder; host is declared after dir, so it is built with dir's path and
// destroyed before the folder is removed.
class DbHostTest : public ::testing::Test {
protected:
    tarlo::test::TempDir dir;
    DbHost host{dir.path()};
};

TEST_F(DbHostTest, OpenChecksTheConnectionString) {
    struct Case {
        const char* db;
        const char* error;
    };
    // The rejected names cover absolute Unix and Windows forms, a drive-relative name, parent
    // steps even when nested below a subfolder, and an empty name; a subfolder with no parent step
    // is accepted.
    const Case cases[] = {
        {"tarlo.db", "expected a sqlite: connection string"},
        {"sqlite:/etc/x.db", "database file must be a plain relative name"},
        {"sqlite:\\x.db", "database file must be a plain relative name"},
        {"sqlite:C:x.db", "database file must be a plain relative name"},
        {"sqlite:../x.db", "database file must be a plain relative name"},
        {"sqlite:backups/../../x.db", "database file must be a plain relative name"},
        {"sqlite:", "database file must be a plain relative name"},
        {"sqlite:tarlo.db", ""},
        {"sqlite:backups/a.db", ""},
    };
    // The streamed connection string labels any failing case in the test output.
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { host.dbOpen(c.db); }), c.error) << c.db;
    }
    // Opening with a subfolder name creates both the subfolder and the file, and the plain name
    // creates its file too.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "backups" / "a.db"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "tarlo.db"));
}

TEST_F(DbHostTest, PathAppliesTheSameNameRules) {
    // dbPath resolves an accepted name against the host's folder and checks the same rules as
    // dbOpen.
    EXPECT_EQ(host.dbPath("sqlite:company-1.db"), (dir.path() / "company-1.db").string());
    EXPECT_EQ(errorOf([&] { host.dbPath("sqlite:../x"); }),
              "database file must be a plain relative name");
    EXPECT_EQ(errorOf([&] { host.dbPath("x.db"); }), "expected a sqlite: connection string");
}

TEST_F(DbHostTest, OpeningTwiceKeepsOnePoolAndItsTransactions) {
    host.dbOpen("sqlite:a.db");
    host.execute("sqlite:a.db", "CREATE TABLE t (x)", {});
    const auto id = host.txBegin("sqlite:a.db");
    host.txExecute(id, "INSERT INTO t VALUES (1)", {});
    // A second dbOpen of an already loaded database must not replace its pool, or the transaction
    // begun above would be lost and the commit would fail.
    host.dbOpen("sqlite:a.db");
    host.txFinish(id, Finish::Commit);
    EXPECT_EQ(host.select("sqlite:a.db", "SELECT count(*) AS n FROM t", {})[0]["n"].toInt(), 1);
}

TEST_F(DbHostTest, IdsFollowSuccessfulBeginsOnly) {
    // A begin on a database that was never opened fails without using up an id, so the first
    // successful begin below still gets 1.
    EXPECT_EQ(errorOf([&] { host.txBegin("sqlite:never.db"); }),
              "database not loaded: sqlite:never.db");
    host.dbOpen("sqlite:a.db");
    host.dbOpen("sqlite:b.db");
    const auto first = host.txBegin("sqlite:a.db");
    const auto second = host.txBegin("sqlite:b.db");
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    host.txFinish(first, Finish::Rollback);
    host.txFinish(second, Finish::Rollback);
    // Finished ids are not handed out again: after 1 and 2, the next begin gets 3.
    EXPECT_EQ(host.txBegin("sqlite:a.db"), 3u);
}

TEST_F(DbHostTest, FinishedTransactionIsNotOpen) {
    host.dbOpen("sqlite:a.db");
    const auto id = host.txBegin("sqlite:a.db");
    host.txFinish(id, Finish::Commit);
    EXPECT_EQ(errorOf([&] { host.txExecute(id, "SELECT 1", {}); }), "transaction is not open");
    EXPECT_EQ(errorOf([&] { host.txFinish(id, Finish::Commit); }), "transaction is not open");
    // An id that was never issued gives the same error as one already finished.
    EXPECT_EQ(errorOf([&] { host.txScript(99, "SELECT 1"); }), "transaction is not open");
}

TEST_F(DbHostTest, ExecuteReportsRowsAndLastId) {
    host.dbOpen("sqlite:a.db");
    host.execute("sqlite:a.db", "CREATE TABLE t (id INTEGER PRIMARY KEY, x)", {});
    const auto id = host.txBegin("sqlite:a.db");
    // Setting id 41 by hand makes SQLite choose 42 for the next automatic rowid, which
    // lastInsertId reports.
    host.txExecute(id, "INSERT INTO t (id, x) VALUES (41, 'a')", {});
    const auto ins = host.txExecute(id, "INSERT INTO t (x) VALUES (?)", {"b"});
    EXPECT_EQ(ins.lastInsertId, 42);
    EXPECT_EQ(ins.rowsAffected, 1u);
    // An UPDATE that matches no row succeeds and reports zero rows affected.
    EXPECT_EQ(host.txExecute(id, "UPDATE t SET x = 1 WHERE id = 7", {}).rowsAffected, 0u);
    host.txFinish(id, Finish::Commit);
}

TEST_F(DbHostTest, StatementsAreCheckedForShapeAndValues) {
    host.dbOpen("sqlite:a.db");
    const std::string db = "sqlite:a.db";
    // The number of values must match the placeholders exactly, whether too few or too many are
    // given.
    EXPECT_EQ(errorOf([&] { host.execute(db, "SELECT ?", {}); }), "statement expects 1 values, got 0");
    EXPECT_EQ(errorOf([&] { host.execute(db, "SELECT ?", {1, 2}); }),
              "statement expects 1 values, got 2");
    EXPECT_EQ(errorOf([&] { host.execute(db, "SELECT 1; SELECT 2", {}); }),
              "expected exactly one SQL statement");
    // Text after the semicolon that is only a comment does not count as a second statement.
    EXPECT_EQ(errorOf([&] { host.execute(db, "SELECT 1; -- note", {}); }), "");
}

TEST_F(DbHostTest, FailedStatementLeavesTheTransactionOpen) {
    host.dbOpen("sqlite:a.db");
    host.execute("sqlite:a.db", "CREATE TABLE t (x UNIQUE)", {});
    const auto id = host.txBegin("sqlite:a.db");
    host.txExecute(id, "INSERT INTO t VALUES (1)", {});
    // The constraint error carries SQLite's own message but does not roll back: the later insert
    // and the commit leave rows 1 and 2, so the count is 2.
    EXPECT_EQ(errorOf([&] { host.txExecute(id, "INSERT INTO t VALUES (1)", {}); }),
              "UNIQUE constraint failed: t.x");
    host.txExecute(id, "INSERT INTO t VALUES (2)", {});
    host.txFinish(id, Finish::Commit);
    EXPECT_EQ(host.select("sqlite:a.db", "SELECT count(*) AS n FROM t", {})[0]["n"].toInt(), 2);
}

TEST(DbHostLocking, AutoCommitWriteFailsWhileATransactionHoldsTheFile) {
    tarlo::test::TempDir dir;
    PoolSettings settings;
    settings.busyTimeout = 200ms;  // the product waits 15 s
    DbHost host(dir.path(), settings);
    host.dbOpen("sqlite:a.db");
    host.execute("sqlite:a.db", "CREATE TABLE t (x)", {});
    const auto id = host.txBegin("sqlite:a.db");
    host.txExecute(id, "INSERT INTO t VALUES (1)", {});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { host.execute("sqlite:a.db", "INSERT INTO t VALUES (2)", {}); }),
              "database is locked");
    // The lower bound shows the autocommit write waited on the file lock for most of the 200 ms
    // busy timeout instead of failing at once.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
    // Readers are not blocked by the open transaction (WAL).
    EXPECT_EQ(host.select("sqlite:a.db", "SELECT count(*) AS n FROM t", {})[0]["n"].toInt(), 0);
    host.txFinish(id, Finish::Commit);
    // Once the transaction commits, the same write goes through.
    host.execute("sqlite:a.db", "INSERT INTO t VALUES (2)", {});
}

TEST(DbHostPool, WaitsForAFreeConnectionThenGivesUp) {
    tarlo::test::TempDir dir;
    PoolSettings settings;
    settings.maxConnections = 1;
    settings.acquireTimeout = 100ms;
    DbHost host(dir.path(), settings);
    host.dbOpen("sqlite:a.db");
    const auto id = host.txBegin("sqlite:a.db");
    // The single connection is held by the open transaction, so the select waits out
    // acquireTimeout and then fails.
    EXPECT_EQ(errorOf([&] { host.select("sqlite:a.db", "SELECT 1", {}); }),
              "pool timed out while waiting for an open connection");
    host.txFinish(id, Finish::Rollback);
    // Rolling back returns the connection to the pool, and the next select gets it.
    EXPECT_EQ(host.select("sqlite:a.db", "SELECT 1 AS one", {})[0]["one"].toInt(), 1);
}

TEST(DbHostPool, ClosedDatabaseIsNoLongerLoaded) {
    tarlo::test::TempDir dir;
    DbHost host(dir.path());
    host.dbOpen("sqlite:a.db");
    EXPECT_TRUE(host.dbIsOpen("sqlite:a.db"));
    host.close("sqlite:a.db");
    EXPECT_FALSE(host.dbIsOpen("sqlite:a.db"));
    // After close the name counts as unloaded, just like one never opened.
    EXPECT_EQ(errorOf([&] { host.select("sqlite:a.db", "SELECT 1", {}); }),
              "database not loaded: sqlite:a.db");
}

TEST(DbHostPool, ConnectionsUseTheBookPragmas) {
    tarlo::test::TempDir dir;
    DbHost host(dir.path());
    host.dbOpen("sqlite:a.db");
    auto one = [&](const char* sql) { return host.select("sqlite:a.db", sql, {})[0].at(0); };
    EXPECT_EQ(one("PRAGMA journal_mode").toText(), "wal");
    EXPECT_EQ(one("PRAGMA synchronous").toInt(), 2);  // FULL
    EXPECT_EQ(one("PRAGMA foreign_keys").toInt(), 1);
    // 15000 ms matches the default busyTimeout of 15 seconds in PoolSettings.
    EXPECT_EQ(one("PRAGMA busy_timeout").toInt(), 15000);
}

// Rows in a copy, read with a plain connection of the test's own.
std::int64_t rowsIn(const std::filesystem::path& file) {
    // Opens without a create flag, so when the copy is missing, or has no table t, the prepare
    // fails and -1 is returned.
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    std::int64_t n = -1;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return n;
}

// The fast copy needs the whole log checkpointed; a reader that holds on to
// an old snapshot prevents that, and the page-by-page copy must take over.
TEST_F(DbHostTest, BackupHoldsEveryCommittedRowWithOrWithoutAnOldReader) {
    host.dbOpen("sqlite:a.db");
    host.execute("sqlite:a.db", "CREATE TABLE t (x)", {});
    for (int i = 0; i < 50; ++i) host.execute("sqlite:a.db", "INSERT INTO t VALUES (?)", {i});
    host.backup("sqlite:a.db", (dir.path() / "one.db").string());
    EXPECT_EQ(rowsIn(dir.path() / "one.db"), 50);

    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "a.db").string().c_str(), &old), SQLITE_OK);
    // The open read transaction holds a snapshot of the first 50 rows until its COMMIT below; the
    // 20 rows added afterwards must still appear in the second copy.
    sqlite3_exec(old, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr);
    for (int i = 0; i < 20; ++i) host.execute("sqlite:a.db", "INSERT INTO t VALUES (?)", {i});
    host.backup("sqlite:a.db", (dir.path() / "two.db").string());
    // The snapshot is released only after backup returns, so it is held for the whole copy.
    sqlite3_exec(old, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(old);
    EXPECT_EQ(rowsIn(dir.path() / "two.db"), 70);
    // Writers were let go again: the pause must not outlive the backup.
    host.execute("sqlite:a.db", "INSERT INTO t VALUES (1)", {});
}

// Copies taken while another thread keeps committing: each must be one
// snapshot (rows 1..n with no gap, and sound) however the commits fall. Every
// other copy is made while an old reader forces the page-by-page path, which
// goes in several pieces.
TEST_F(DbHostTest, BackupsTakenDuringWritesAreConsistentSnapshots) {
    host.dbOpen("sqlite:a.db");
    host.execute("sqlite:a.db", "CREATE TABLE t (id INTEGER PRIMARY KEY, pad TEXT)", {});
    // Big enough (about 10 MB) that commits land while a copy is being made.
    host.execute("sqlite:a.db", R"(
        INSERT INTO t (pad)
        SELECT printf('%.500c', 'x')
        FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
              SELECT i FROM n))",
                 {});
    std::atomic<bool> stop{false};
    // Each loop commits exactly 20 rows, so any consistent snapshot has a row count that is a
    // multiple of 20 (the initial 20000 is one), and with ids from 1 and no deletes, max(id)
    // equals the count.
    std::thread writer([&] {
        while (!stop) {
            const auto tx = host.txBegin("sqlite:a.db");
            for (int i = 0; i < 20; ++i)
                host.txExecute(tx, "INSERT INTO t (pad) VALUES (?)", {std::string(500, 'x')});
            host.txFinish(tx, Finish::Commit);
            std::this_thread::sleep_for(2ms);  // a gap, as between a cashier's bills
        }
    });
    for (int n = 0; n < 10; ++n) {
        const auto copy = dir.path() / ("copy-" + std::to_string(n) + ".db");
        sqlite3* old = nullptr;
        // Odd rounds only: a separate connection starts a read transaction and holds it until the
        // copy is done.
        if (n % 2 == 1) {
            ASSERT_EQ(sqlite3_open((dir.path() / "a.db").string().c_str(), &old), SQLITE_OK);
            sqlite3_exec(old, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr);
            std::this_thread::sleep_for(20ms);  // commits land past the old snapshot
        }
        int pieces = 0;
        // The callback only counts how often a piece is reported; both copy paths must report at
        // least two.
        host.backup("sqlite:a.db", copy.string(),
                    app::db::CopyPieces{[&](std::uint64_t, std::uint64_t) { ++pieces; }});
        if (old) {
            sqlite3_exec(old, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close_v2(old);
        }
        EXPECT_GE(pieces, 2) << n;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(copy.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        // Columns: row count, highest id (0 for an empty table), and the remainder of the count by
        // 20.
        sqlite3_prepare_v2(db, "SELECT count(*), coalesce(max(id), 0), count(*) % 20 FROM t", -1, &stmt, nullptr);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1)) << n;
        EXPECT_EQ(sqlite3_column_int64(stmt, 2), 0) << n;  // whole transactions only
        sqlite3_finalize(stmt);
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok") << n;
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    }
    // The writer stops only after all ten copies, and is joined before host and dir are destroyed.
    stop = true;
    writer.join();
}

// Saves never run a checkpoint themselves; the pool's own thread brings the
// log's pages into the database file.
TEST(DbHostPool, TheLogIsCheckpointedBesideTheSaves) {
    tarlo::test::TempDir dir;
    // A small checkpointPages makes the pool ask its background thread for a checkpoint after only
    // a few log pages.
    DbHost host(dir.path(), PoolSettings{.checkpointPages = 8});
    host.dbOpen("sqlite:a.db");
    host.execute("sqlite:a.db", "CREATE TABLE t (x)", {});
    for (int i = 0; i < 100; ++i)
        host.execute("sqlite:a.db", "INSERT INTO t VALUES (?)", {std::string(2000, 'x')});
    const auto file = dir.path() / "a.db";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // In WAL mode the 100 rows of 2000 bytes reach the database file only through a checkpoint, so
    // the file passing 200000 bytes shows the background thread ran; polling for up to 20 s allows
    // for its timing.
    while (std::filesystem::file_size(file) < 100 * 2000 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(std::filesystem::file_size(file), 100 * 2000);
}

}  // namespace
}  // namespace host::db
