// A backup cut short by a killed process must never leave a file under a
// backup's name, and the book must keep every row it reported committed.
#include <gtest/gtest.h>

#if defined(__linux__)

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "app/backup/backup.h"
#include "app/company/create_company.h"
#include "app/schema/migrations.h"
#include "host/db/db_host.h"
#include "tests/support/company_book.h"
#include "tests/support/temp_dir.h"

namespace app::backup {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kReady = 0;

// Each call is a second later, so a child making backups back to back never
// runs out of names within one second; each run starts far from the last.
class SteppingClock final : public Clock {
public:
    explicit SteppingClock(TimePoint start) : m_start(start) {}
    TimePoint now() const override { return m_start + std::chrono::seconds(m_calls++); }

private:
    TimePoint m_start;
    mutable std::atomic<std::int64_t> m_calls{0};
};

void send(int fd, std::int64_t id) {
    if (write(fd, &id, sizeof id) != sizeof id) _exit(3);
}

// Runs in the child until it is killed: one thread saves rows, reporting each
// id only after its commit returned; the other takes backups back to back.
[[noreturn]] void child(const fs::path& folder, int round, int out) {
    try {
        SteppingClock clock(std::chrono::system_clock::from_time_t(1'800'000'000) +
                            std::chrono::hours(24 * 30 * round));
        host::db::DbHost host(folder);
        auto book = db::Book::open(host, "company-1.db");
        book->run([&](db::Session& s) {
                schema::runMigrations(s, schema::companyMigrations(), clock);
                s.execute("CREATE TABLE IF NOT EXISTS kill_rows (id INTEGER PRIMARY KEY, filler BLOB)");
                if (s.select("SELECT 1 FROM company").empty())
                    s.transaction([&](db::Tx& tx) {
                        company::createCompany(tx, tarlo::test::CompanyBook::sampleDetails(), clock);
                    });
                // A few megabytes, so that a copy takes long enough to be cut.
                if (s.select("SELECT count(*) FROM kill_rows")[0].at(0).toInt() < 20000)
                    s.execute(R"(
                        INSERT INTO kill_rows (filler)
                        SELECT randomblob(200)
                        FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
                              SELECT i FROM n))");
            })
            .get();
        send(out, kReady);
        std::thread writer([&] {
            for (;;) {
                const auto id = book->transaction([](db::Tx& tx) {
                                        return tx.execute("INSERT INTO kill_rows (filler) VALUES (randomblob(64))")
                                            .lastInsertId;
                                    })
                                    .get();
                send(out, id);
            }
        });
        BackupService service(clock);
        for (;;) service.runBackup(book, BackupKind::Manual);
    } catch (...) {
        _exit(2);
    }
}

std::string firstColumn(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out = "prepare failed";
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    else
        out = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return out;
}

TEST(BackupKill, NamedCopiesAreWholeAndCommittedRowsStay) {
    tarlo::test::TempDir dir;
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayMs(5, 400);
    std::set<std::int64_t> committed;
    std::set<std::string> checked;
    constexpr int kRounds = 24;

    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            child(dir.path(), round, fds[1]);
        }
        close(fds[1]);
        std::int64_t id = -1;
        ASSERT_EQ(read(fds[0], &id, sizeof id), static_cast<ssize_t>(sizeof id)) << "child died in setup";
        ASSERT_EQ(id, kReady);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child stopped on its own, status " << status;
        while (read(fds[0], &id, sizeof id) == static_cast<ssize_t>(sizeof id)) committed.insert(id);
        close(fds[0]);

        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "company-1.db").c_str(), &db), SQLITE_OK);
        std::set<std::int64_t> present;
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id FROM kill_rows", -1, &stmt, nullptr), SQLITE_OK);
        while (sqlite3_step(stmt) == SQLITE_ROW) present.insert(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
        for (const auto c : committed) ASSERT_TRUE(present.contains(c)) << "lost committed row " << c;

        // Each backup clears what the killed ones left: at most the copy that
        // was under way at this kill is still there.
        std::size_t parts = 0;
        for (const auto& e : fs::directory_iterator(dir.path() / "backups" / "company-1"))
            parts += e.path().extension() == ".part" ? 1 : 0;
        EXPECT_LE(parts, 1u) << "round " << round;

        for (const auto& e : fs::directory_iterator(dir.path() / "backups" / "company-1")) {
            const std::string name = e.path().filename().string();
            if (!parseBackupName(name) || checked.contains(name)) continue;
            sqlite3* copy = nullptr;
            ASSERT_EQ(sqlite3_open_v2(e.path().c_str(), &copy, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
            EXPECT_EQ(firstColumn(copy, "PRAGMA integrity_check"), "ok") << name;
            EXPECT_NE(firstColumn(copy, "SELECT name FROM company"), "") << name;
            sqlite3_close(copy);
            checked.insert(name);
        }
    }
    EXPECT_GT(committed.size(), 0u);
    EXPECT_GT(checked.size(), 0u) << "no backup ever finished; the kill test proved nothing";
    std::cout << "rows committed " << committed.size() << ", backups checked " << checked.size() << "\n";
}

}  // namespace
}  // namespace app::backup

#endif
