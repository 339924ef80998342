/*
 * Tests a Book opened through a DbHost rooted in a fresh temporary folder. They check that its
 * task queue keeps order past a failing task, that a throwing transaction rolls back, that writes
 * refuse text that is not UTF-8 or holds a NUL, that scripts are all-or-nothing, that a backup
 * gives an intact copy, and that work queued after close fails. CurrentBook is driven by a
 * hand-drained deque in place of the UI thread, to show that a burst of writes gives one notice.
 * deleteBookFiles is checked against an open book, a missing log, and a main file that cannot be
 * removed.
 */
#include "app/db/book.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <filesystem>
#include <fstream>

#include "app/core/errors.h"
#include "app/db/book_files.h"
#include "app/db/current_book.h"
#include "app/db/db_error.h"
#include "host/db/db_host.h"
#include "tests/support/temp_dir.h"

namespace app::db {
namespace {

class BookTest : public ::testing::Test {
protected:
    // Column x is UNIQUE, so inserting the same x twice is how these tests make a write fail on
    // purpose.
    void SetUp() override {
        book = Book::open(host, "shop.db");
        book->execute("CREATE TABLE t (id INTEGER PRIMARY KEY, x UNIQUE)").get();
    }
    // Waits on its own select, so a call made after a write's get() always counts that write.
    std::int64_t count() { return book->select("SELECT count(*) AS n FROM t").get()[0]["n"].toInt(); }

    // Declared first so it is destroyed last, after the book and the host that live in its folder.
    tarlo::test::TempDir dir;
    host::db::DbHost host{dir.path()};
    std::shared_ptr<Book> book;
};

// All four tasks are queued before any get(). The second breaks UNIQUE on x=1, yet the third still
// gets id 2 (the table's max rowid 1 plus one) and the read sees both rows: a failure neither
// stops nor reorders the queue.
TEST_F(BookTest, QueueKeepsOrderWhenATaskFails) {
    auto first = book->execute("INSERT INTO t (x) VALUES (1)");
    auto failing = book->execute("INSERT INTO t (x) VALUES (1)");
    auto third = book->execute("INSERT INTO t (x) VALUES (2)");
    auto read = book->select("SELECT x FROM t ORDER BY id");
    EXPECT_EQ(first.get().lastInsertId, 1);
    EXPECT_THROW(failing.get(), DbError);
    EXPECT_EQ(third.get().lastInsertId, 2);
    const auto rows = read.get();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]["x"].toInt(), 2);
}

TEST_F(BookTest, ThrowingWorkRollsBackAndSurfacesItsOwnError) {
    auto f = book->transaction([](Tx& tx) {
        tx.execute("INSERT INTO t (x) VALUES (?)", {1});
        tx.execute("INSERT INTO t (x) VALUES (?)", {2});
        throw std::runtime_error("the work's own error");
    });
    try {
        f.get();
        FAIL() << "expected the work's error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "the work's own error");
    }
    // Zero rows shows that both inserts made before the throw were undone.
    EXPECT_EQ(count(), 0);
    // The write lock was given back: another transaction goes through.
    auto next = book->transaction(
        [](Tx& tx) { return tx.execute("INSERT INTO t (x) VALUES (3)").lastInsertId; });
    // Id 1 rather than 3 confirms the table is empty again, since the next rowid is the max plus
    // one.
    EXPECT_EQ(next.get(), 1);
}

// Text that was not UTF-8 saved, after which a bill holding it could never
// be edited, cancelled or undone; a NUL in a shop's name broke the restore of
// its own backup. Every write refuses both; reads of old rows still work.
TEST_F(BookTest, WritesRefuseTextThatIsNotUtf8OrHoldsANul) {
    using namespace std::string_literals;
    // `stored` says the write must go through; otherwise the refusal must carry the key
    // "textNotReadable".
    struct Case {
        const char* name;
        std::string text;
        bool stored;
    };
    const Case cases[] = {
        {"plain", "Sharma General Store", true},
        {"Devanagari", "शर्मा किराना", true},
        {"outside the basic plane", "\xF0\x9F\x98\x80", true},
        {"the replacement character itself", "\xEF\xBF\xBD", true},
        {"empty", "", true},
        {"Latin-1 byte", "Caf\xE9", false},
        {"cut-off sequence", "ab\xE0\xA4", false},
        {"stray continuation byte",
         "\x80"
         "abc",
         false},
        {"overlong slash", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"NUL", "Sharma\0Store"s, false},
    };
    // Gives the AppError key of a refused write, or "" when it went through; any other exception
    // escapes and fails the test.
    const auto refusal = [](auto&& write) -> std::string {
        try {
            write.get();
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    };
    // Each case is written twice, as a plain execute and as an UPDATE inside a transaction. The
    // table is emptied after each write, so the expected count is only ever 0 or 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* expected = c.stored ? "" : "textNotReadable";
        EXPECT_EQ(refusal(book->execute("INSERT INTO t (x) VALUES (?)", {c.text})), expected);
        EXPECT_EQ(count(), c.stored ? 1 : 0);
        book->execute("DELETE FROM t").get();
        // Refused inside a transaction, the whole transaction rolls back.
        EXPECT_EQ(refusal(book->transaction([&](Tx& tx) {
                      tx.execute("INSERT INTO t (x) VALUES (?)", {1});
                      // On a refusal here, the valid insert just before it must vanish too, so
                      // count() is 0, not 1.
                      tx.execute("UPDATE t SET x = ? WHERE x = 1", {c.text});
                  })),
                  expected);
        EXPECT_EQ(count(), c.stored ? 1 : 0);
        book->execute("DELETE FROM t").get();
    }

    // A row written before the check (or brought in by a restore) still reads
    // back byte for byte, and blobs are bytes, not text.
    const std::string old = "Caf\xE9\0"s;
    // The bytes go in as a Blob and are cast to TEXT in SQL, so the row holds text that a text
    // parameter would have been refused for.
    book->execute("INSERT INTO t (x) VALUES (CAST(? AS TEXT))",
                  {Blob{std::vector<std::uint8_t>(old.begin(), old.end())}})
        .get();
    EXPECT_EQ(book->select("SELECT x FROM t").get()[0]["x"].toText(), old);
}

// The second insert repeats x=1, and a count of 0 shows the first insert of that script was rolled
// back with it.
TEST_F(BookTest, ScriptIsAllOrNothing) {
    EXPECT_THROW(book->script("INSERT INTO t (x) VALUES (1); INSERT INTO t (x) VALUES (1);").get(),
                 DbError);
    EXPECT_EQ(count(), 0);
    book->script("INSERT INTO t (x) VALUES (1); INSERT INTO t (x) VALUES (2);").get();
    EXPECT_EQ(count(), 2);
}

TEST_F(BookTest, BackupWritesACompleteCopy) {
    EXPECT_THROW(
        {
            try {
                // The inner catch checks the exact message and rethrows, so EXPECT_THROW still
                // sees the DbError type.
                book->backup("");
            } catch (const DbError& e) {
                EXPECT_STREQ(e.what(), "backup needs a destination path on desktop");
                throw;
            }
        },
        DbError);
    book->execute("INSERT INTO t (x) VALUES ('kept')").get();
    const auto dest = (dir.path() / "copy.db").string();
    // The destination is an absolute path inside dir, which the host then opens by the relative
    // name "copy.db".
    book->backup(dest);
    auto copy = Book::open(host, "copy.db");
    EXPECT_EQ(copy->select("SELECT x FROM t").get()[0]["x"].toText(), "kept");
    // SQLite's integrity_check returns a single row reading "ok" when the file is sound.
    EXPECT_EQ(copy->select("PRAGMA integrity_check").get()[0]["integrity_check"].toText(), "ok");
    copy->close().get();
}

// `before` is queued ahead of close and must succeed, while `after` is queued behind it and must
// fail with DbError.
TEST_F(BookTest, WorkAfterCloseFailsBecauseTheBookIsGone) {
    auto before = book->execute("INSERT INTO t (x) VALUES (1)");
    auto closing = book->close();
    auto after = book->select("SELECT 1");
    EXPECT_NO_THROW(before.get());
    closing.get();
    EXPECT_THROW(after.get(), DbError);
}

// A task holding the last reference to its own book (a screen let go of the
// book while its read was still queued) once ended the program: the worker
// tried to join itself.
TEST_F(BookTest, BookDroppedByItsOwnTaskFinishesItsQueue) {
    // The gate holds the first task on the worker until book.reset(). Its completion captures
    // `keep`, so from then on that callback holds the last reference to the book. The second,
    // already-queued task must still run and set ranAfter to 1.
    std::promise<void> release;
    auto gate = release.get_future().share();
    std::atomic<int> ranAfter = 0;
    auto* raw = book.get();
    raw->run([gate](Session&) { gate.wait(); }, [keep = book](std::future<void>&&) {});
    raw->run([&ranAfter](Session& s) { return s.select("SELECT 1 AS one")[0]["one"].toInt(); },
             [&ranAfter](std::future<std::int64_t>&& f) { ranAfter = static_cast<int>(f.get()); });
    book.reset();  // only the first task holds the book now
    release.set_value();
    // The result arrives only through the callback, so this polls up to 500 times 2 ms, about one
    // second.
    for (int i = 0; i < 500 && ranAfter == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(ranAfter, 1);
}

TEST_F(BookTest, BurstOfWritesGivesOneChangeNotice) {
    // Writes finish on the book's worker, which calls Post, so pushes and the swap in drain share
    // uiMutex.
    std::deque<std::function<void()>> ui;  // stands in for the UI thread's event queue
    std::mutex uiMutex;
    CurrentBook current([&](std::function<void()> f) {
        std::lock_guard lock(uiMutex);
        ui.push_back(std::move(f));
    });
    int heard = 0;
    auto unlisten = current.listen([&] { ++heard; });
    current.set(book);
    // set() fires directly, without going through Post, so the count is already 1 before any
    // drain.
    EXPECT_EQ(current.generation(), 1u);  // setting the book notifies at once
    EXPECT_EQ(heard, 1);

    std::vector<std::future<ExecResult>> writes;
    // Ten writes each call the change hook, but only the first sets `pending` and posts. The rest
    // see it set and return.
    for (int i = 0; i < 10; ++i) writes.push_back(current.get()->execute("INSERT INTO t (x) VALUES (?)", {i}));
    for (auto& w : writes) w.get();
    book->select("SELECT 1").get();          // reads never notify
    // The value 1 is already in the table, so this insert fails.
    EXPECT_THROW(book->execute("INSERT INTO t (x) VALUES (1)").get(), DbError);  // nor failed writes
    auto drain = [&] {
        std::deque<std::function<void()>> now;
        {
            std::lock_guard lock(uiMutex);
            now.swap(ui);
        }
        for (auto& f : now) f();
    };
    // The one posted callback raises the generation to 2. A second drain finds nothing queued.
    drain();
    EXPECT_EQ(current.generation(), 2u);
    EXPECT_EQ(heard, 2);
    drain();
    EXPECT_EQ(current.generation(), 2u);

    // After the remover runs, markChanged still raises the generation to 3 but no longer reaches
    // the listener.
    unlisten();
    current.markChanged();
    drain();
    EXPECT_EQ(current.generation(), 3u);
    EXPECT_EQ(heard, 2);
}

// The Post here runs its argument at once, which is enough because nothing is ever scheduled.
TEST(CurrentBookSlot, EmptySlotSaysNoCompanyIsOpen) {
    CurrentBook current([](std::function<void()> f) { f(); });
    EXPECT_FALSE(current.isOpen());
    try {
        current.get();
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "no company is open");
    }
}

class BookFilesTest : public ::testing::Test {
protected:
    // Writes one byte under dir, giving a file for deleteBookFiles to remove.
    void touch(const std::string& name) { std::ofstream(dir.path() / name) << "x"; }
    bool exists(const std::string& name) { return std::filesystem::exists(dir.path() / name); }

    tarlo::test::TempDir dir;
    host::db::DbHost host{dir.path()};
};

TEST_F(BookFilesTest, RefusesWhileTheBookIsOpen) {
    auto book = Book::open(host, "company-1.db");
    // The open Book keeps "company-1.db" registered, so the delete is refused and the file stays.
    EXPECT_THROW(deleteBookFiles(host, "company-1.db"), DbError);
    EXPECT_TRUE(exists("company-1.db"));
    book->close().get();
    deleteBookFiles(host, "company-1.db");
    EXPECT_FALSE(exists("company-1.db"));
}

// There is no "-wal" file, yet the main file and "-shm" are still removed.
TEST_F(BookFilesTest, MissingWalStillRemovesTheRest) {
    touch("company-2.db");
    touch("company-2.db-shm");
    deleteBookFiles(host, "company-2.db");
    EXPECT_FALSE(exists("company-2.db"));
    EXPECT_FALSE(exists("company-2.db-shm"));
}

TEST_F(BookFilesTest, MainFileThatCannotGoKeepsItsWal) {
    // A non-empty folder under the book's name cannot be removed as a file.
    std::filesystem::create_directories(dir.path() / "company-3.db" / "inside");
    touch("company-3.db-wal");
    touch("company-3.db-shm");
    // The main name cannot be removed, so the delete throws and both companion files must stay.
    EXPECT_THROW(deleteBookFiles(host, "company-3.db"), DbError);
    EXPECT_TRUE(exists("company-3.db-wal"));
    EXPECT_TRUE(exists("company-3.db-shm"));
}

}  // namespace
}  // namespace app::db
