/*
 * Tests for restoreBackup and previewRestore. SetUp adds "Rice", takes a manual backup, copies it
 * to usb/good.db, then adds "Dal". So a book that was restored from the copy lists only Rice, and
 * a book that was left alone lists Rice and Dal. Each test replaces c.book with the book a restore
 * hands back, because the restore closes the one it was given. File-level rename failures are
 * simulated through the service's FileSteps. Interrupted restores are simulated by placing files
 * and a journal by hand and then opening the book.
 */
#include "app/backup/restore.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "app/books/app_book.h"
#include "app/db/book_files.h"
#include "tests/support/company_book.h"

namespace app::backup {
namespace {

namespace fs = std::filesystem;
using tarlo::test::CompanyBook;

class RestoreTest : public ::testing::Test {
protected:
    // The order matters: the backup holds only Rice, and Dal is added afterwards, so the category
    // list shows which book ended up open.
    void SetUp() override {
        c.create();
        addCategory("Rice");
        const auto r = service.runBackup(c.book, BackupKind::Manual);
        ASSERT_TRUE(r.ok);
        good = c.dir.path() / "usb" / "good.db";
        fs::create_directories(good.parent_path());
        fs::copy_file(*r.path, good);
        addCategory("Dal");  // made after the copy: a restore takes it away
    }

    void addCategory(const std::string& name) {
        c.book->execute("INSERT INTO item_categories (name) VALUES (?)", {name}).get();
    }
    std::vector<std::string> categories() {
        std::vector<std::string> out;
        for (const auto& row : c.select("SELECT name FROM item_categories ORDER BY id"))
            out.push_back(row["name"].toText());
        return out;
    }
    // A copy of the good backup changed by `sql`, kept under the app folder so
    // the host can open it.
    fs::path changedCopy(const std::string& name, const std::string& sql) {
        fs::create_directories(c.dir.path() / "cands");
        fs::copy_file(good, c.dir.path() / "cands" / name);
        auto book = db::Book::open(c.host, "cands/" + name);
        book->script(sql).get();
        book->close().get();
        return c.dir.path() / "cands" / name;
    }
    // A restore that goes through already fails the test through ADD_FAILURE. Failed is returned
    // only so the caller has a value to compare.
    RestoreReason refusal(const fs::path& source, OtherShop otherShop = OtherShop::Refuse) {
        try {
            // No acting user is given, so stage skips the backup.restore permission check.
            restoreBackup(service, c.book, source, {"the backup file", otherShop, std::nullopt});
        } catch (const RestoreError& e) {
            return e.reason();
        }
        ADD_FAILURE() << "restored " << source;
        return RestoreReason::Failed;
    }

    CompanyBook c;
    BackupService service{c.clock};
    fs::path good;
};

TEST_F(RestoreTest, RefusedCandidatesLeaveTheOpenBookUntouched) {
    const fs::path dir = c.dir.path() / "usb";
    // 16 header bytes plus 83 filler bytes make 99. That is one short of the 100 bytes checkHeader
    // reads, so the head it checks is resized to 99.
    std::string header("SQLite format 3\0", 16);
    std::ofstream(dir / "short.db", std::ios::binary) << header << std::string(99 - 16, 'x');
    // Opened in text mode with no SQLite header at all, so checkHeader refuses it before any copy
    // is made.
    std::ofstream(dir / "notes.db") << std::string(500, 'n');
    {
        // Migrations run, so schema_migrations is valid. The case expects the refusal at the
        // company-row query.
        auto empty = db::Book::open(c.host, "cands/no-company.db");
        empty->run([&](db::Session& s) { schema::runMigrations(s, schema::companyMigrations(), c.clock); }).get();
        empty->close().get();
        // Has a company row with id 1 but no schema_migrations table. The migrations query fails
        // and is refused as "no migrations".
        auto foreign = db::Book::open(c.host, "cands/foreign.db");
        foreign->execute("CREATE TABLE company (id INTEGER PRIMARY KEY, name TEXT)").get();
        foreign->execute("INSERT INTO company VALUES (1, 'Sharma General Store')").get();
        foreign->close().get();
    }
    fs::copy_file(good, dir / "truncated.db");
    // Halving the file keeps the header intact, so the refusal is expected from quick_check on the
    // staged copy rather than from checkHeader.
    fs::resize_file(dir / "truncated.db", fs::file_size(good) / 2);

    const struct {
        const char* what;
        fs::path source;
        RestoreReason reason;
    } cases[] = {
        {"99 bytes", dir / "short.db", RestoreReason::NotTarlo},
        {"text file", dir / "notes.db", RestoreReason::NotTarlo},
        {"book without company row", c.dir.path() / "cands" / "no-company.db", RestoreReason::NotTarlo},
        {"SQLite file of another program", c.dir.path() / "cands" / "foreign.db", RestoreReason::NotTarlo},
        {"truncated copy", dir / "truncated.db", RestoreReason::Damaged},
        {"newer program",
         changedCopy("newer.db", "INSERT INTO schema_migrations VALUES ('0099_future', 'x')"),
         RestoreReason::NewerVersion},
        {"practice copy over a real shop",
         changedCopy("practice.db", "UPDATE company SET is_practice = 1"), RestoreReason::PracticeCopy},
        {"missing file", dir / "gone.db", RestoreReason::Failed},
        {"the open book's own file", c.dir.path() / "company-1.db", RestoreReason::OwnBook},
        // A copy whose schema was changed behind the program's back passes
        // every check above and then spoils the books once restored.
        {"trigger that zeroes every new ledger entry",
         changedCopy("trigger.db", R"(
             CREATE TRIGGER zero_entries AFTER INSERT ON ledger_entries
             BEGIN
                 UPDATE ledger_entries SET amount = 0 WHERE id = new.id;
             END)"),
         RestoreReason::Altered},
        {"view of its own", changedCopy("view.db", "CREATE VIEW totals AS SELECT 1"),
         RestoreReason::Altered},
        {"missing voucher_versions", changedCopy("no-versions.db", "DROP TABLE voucher_versions"),
         RestoreReason::Altered},
        {"missing column",
         changedCopy("no-column.db", "ALTER TABLE item_categories DROP COLUMN name_local"),
         RestoreReason::Altered},
        {"missing index", changedCopy("no-index.db", "DROP INDEX items_name"), RestoreReason::Altered},
    };
    // A safety backup is taken only after stage passes. Every case here must be refused before
    // that point, so the backups count never moves.
    const auto backupsBefore = c.count("SELECT count(*) FROM backups");
    for (const auto& k : cases) {
        EXPECT_EQ(refusal(k.source), k.reason) << k.what;
        // previewRestore runs the same stage and inspectCandidate, so a schema that compareSchema
        // rejects must throw there too.
        if (k.reason == RestoreReason::Altered) {
            EXPECT_THROW(previewRestore(service, c.book, k.source), RestoreError) << k.what;
        }
        EXPECT_EQ(categories(), (std::vector<std::string>{"Rice", "Dal"})) << k.what;
        EXPECT_EQ(c.count("SELECT count(*) FROM backups"), backupsBefore) << "safety backup taken: " << k.what;
        // Each refusal after staging removes the staged copy, so no ".restore" file may be left
        // beside the book.
        EXPECT_FALSE(fs::exists(c.dir.path() / "company-1.db.restore")) << k.what;
    }
}

TEST_F(RestoreTest, GoodCopyComesBackAndItsSafetyCopyUndoesIt) {
    // The label becomes the activity-log summary that is checked below.
    const auto result = restoreBackup(service, c.book, good, {"14 Dec 11:30", OtherShop::Refuse, std::nullopt});
    ASSERT_TRUE(result.restored) << result.error.value_or("");
    ASSERT_TRUE(result.safety.ok);
    c.book = result.book;
    EXPECT_EQ(categories(), std::vector<std::string>{"Rice"});
    // This row is inserted into the restored book after it reopens. The copy itself predates the
    // safety backup.
    const auto row = c.select("SELECT path, status FROM backups WHERE kind = 'before_restore'");
    ASSERT_EQ(row.size(), 1u) << "the restored book knows the copy that undoes it";
    EXPECT_EQ(row[0]["path"].toText(), result.safety.path->string());
    EXPECT_EQ(c.count("SELECT count(*) FROM activity_log WHERE action = 'backup.restore' AND summary = '14 Dec 11:30'"), 1);
    // After a successful reopen, the old book that was set aside is removed.
    EXPECT_FALSE(fs::exists(c.dir.path() / "company-1.db.before-restore"));

    // The safety copy holds the same shop name, so OtherShop::Refuse lets it through and the undo
    // brings Dal back.
    const auto undo = restoreBackup(service, c.book, *result.safety.path, {"undo", OtherShop::Refuse, std::nullopt});
    ASSERT_TRUE(undo.restored);
    c.book = undo.book;
    EXPECT_EQ(categories(), (std::vector<std::string>{"Rice", "Dal"}));
}

TEST_F(RestoreTest, PreviewReportsBrokenLinksAndOtherShopWithoutChangingAnything) {
    const fs::path broken = changedCopy("broken.db", "UPDATE company SET name = 'Gupta Hardware'");
    {
        // Written past the foreign keys, as another tool could.
        sqlite3* raw = nullptr;
        // A raw connection has foreign-key enforcement off, which is SQLite's default, so the row
        // pointing at parent 999 is accepted.
        ASSERT_EQ(sqlite3_open(broken.c_str(), &raw), SQLITE_OK);
        const char* orphan = "INSERT INTO item_categories (name, parent_id) VALUES ('Orphan', 999)";
        ASSERT_EQ(sqlite3_exec(raw, orphan, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    const auto preview = previewRestore(service, c.book, broken);
    EXPECT_EQ(preview.shopName, "Gupta Hardware");
    EXPECT_TRUE(preview.otherShop);
    EXPECT_EQ(preview.brokenLinks, 1);
    EXPECT_EQ(preview.brokenLinkTables, std::vector<std::string>{"item_categories"});
    EXPECT_EQ(categories(), (std::vector<std::string>{"Rice", "Dal"}));
    EXPECT_FALSE(fs::exists(c.dir.path() / "company-1.db.restore"));
    // Only SetUp's manual backup exists, because a preview never calls runBackup.
    EXPECT_EQ(c.count("SELECT count(*) FROM backups"), 1) << "no safety backup for a preview";

    const auto clean = previewRestore(service, c.book, good);
    EXPECT_FALSE(clean.otherShop);
    EXPECT_EQ(clean.brokenLinks, 0);
}

// A log left beside the restored book would be replayed into it. When the
// old one cannot be moved away, the old book must stay exactly as it was.
TEST_F(RestoreTest, OldLogThatCannotMoveKeepsTheOldBook) {
    // Another connection keeps the log alive past the program's own close.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((c.dir.path() / "company-1.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM company", nullptr, nullptr, nullptr),
              SQLITE_OK);
    db::FileSteps steps = db::systemFileSteps();
    // Every rename of a "-wal" file fails, while other renames go through. The old book is moved
    // aside, the log cannot follow it, and the restore renames the book back and gives up.
    const auto rename = steps.rename;
    steps.rename = [rename](const fs::path& from, const fs::path& to) {
        if (from.string().ends_with("-wal"))
            throw std::system_error(std::make_error_code(std::errc::permission_denied));
        rename(from, to);
    };
    service.setFileSteps(steps);
    const auto result =
        restoreBackup(service, c.book, good, {"file", OtherShop::Refuse, std::nullopt});
    sqlite3_close(other);
    EXPECT_FALSE(result.restored);
    ASSERT_TRUE(result.book);
    c.book = result.book;
    EXPECT_EQ(categories(), (std::vector<std::string>{"Rice", "Dal"}));
    // None of the aside, staged or journal files may survive the rollback.
    for (const char* left :
         {"company-1.db.before-restore", "company-1.db.restore", "company-1.db.restoring"})
        EXPECT_FALSE(fs::exists(c.dir.path() / left)) << left;
}

// A crash in the middle of a restore once left no book file: the next start
// made an empty book while the real one sat in ".before-restore". Each row is
// what a crash at one step leaves; the next open finishes or rolls back.
TEST_F(RestoreTest, InterruptedRestoreIsFinishedOrRolledBackAtTheNextOpen) {
    // Closed so the test can place files under the book's path directly.
    c.book->close().get();
    const fs::path live = c.dir.path() / "company-1.db";
    const fs::path old = c.dir.path() / "old.db";
    fs::copy_file(live, old);  // Rice and Dal
    const db::RestoreFiles files(live);
    // Old stands for old.db (Rice and Dal), New for the good copy (Rice only), and Nothing for no
    // file at that path.
    enum class Put { Nothing, Old, New };
    const struct {
        const char* step;
        db::RestoreWay way;
        Put live, aside, staged;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing moved yet", db::RestoreWay::Forward, Put::Old, Put::Nothing, Put::New, {"Rice", "Dal"}},
        {"old book set aside", db::RestoreWay::Forward, Put::Nothing, Put::Old, Put::New, {"Rice", "Dal"}},
        {"copy put in place", db::RestoreWay::Forward, Put::New, Put::Old, Put::Nothing, {"Rice"}},
        {"putting old back", db::RestoreWay::Back, Put::New, Put::Old, Put::Nothing, {"Rice", "Dal"}},
        {"old half put back", db::RestoreWay::Back, Put::Nothing, Put::Old, Put::Nothing, {"Rice", "Dal"}},
    };
    for (const auto& k : cases) {
        // Each case starts from an empty set of files so nothing carries over.
        for (const auto& f : {files.live, files.aside, files.staged}) fs::remove(f);
        auto put = [&](Put what, const fs::path& to) {
            if (what != Put::Nothing) fs::copy_file(what == Put::Old ? old : good, to);
        };
        put(k.live, files.live);
        put(k.aside, files.aside);
        put(k.staged, files.staged);
        // The journal plus the file layout are what a crash would leave. openCompanyBook is
        // expected to finish or roll back and then clean up.
        db::writeRestoreJournal(db::systemFileSteps(), files, k.way);

        c.book = books::openCompanyBook(c.host, "company-1.db", c.clock);
        EXPECT_EQ(categories(), k.expected) << k.step;
        c.book->close().get();
        for (const auto& f : {files.aside, files.staged, files.journal})
            EXPECT_FALSE(fs::exists(f)) << k.step << ": " << f;
    }
    // The last iteration closed the book, so it is opened again and c.book is left open.
    c.book = books::openCompanyBook(c.host, "company-1.db", c.clock);
}

TEST_F(RestoreTest, OtherShopIsReportedThenRestoredOnConfirm) {
    const fs::path other = changedCopy("gupta.db", "UPDATE company SET name = 'Gupta Hardware'");
    try {
        // The copy is staged and passes every check, then is refused only because its shop name
        // differs from the open book's.
        restoreBackup(service, c.book, other, {"file", OtherShop::Refuse, std::nullopt});
        FAIL() << "restored another shop without asking";
    } catch (const RestoreError& e) {
        EXPECT_EQ(e.reason(), RestoreReason::OtherShop);
        EXPECT_EQ(e.shopName(), "Gupta Hardware");
    }
    EXPECT_EQ(categories(), (std::vector<std::string>{"Rice", "Dal"}));
    // With Accept, the same copy goes through the normal restore path.
    const auto result = restoreBackup(service, c.book, other, {"file", OtherShop::Accept, std::nullopt});
    ASSERT_TRUE(result.restored);
    c.book = result.book;
    EXPECT_EQ(c.select("SELECT name FROM company")[0]["name"].toText(), "Gupta Hardware");
}

TEST_F(RestoreTest, StopsWhenTheSafetyBackupFails) {
    // A plain file named "backups" stands where the backup folder would be, so the safety backup
    // is expected to fail.
    fs::remove_all(c.dir.path() / "backups");
    std::ofstream(c.dir.path() / "backups") << "in the way";
    // The failure comes before the book is closed, so the open book and its data stay as they
    // were.
    EXPECT_EQ(refusal(good), RestoreReason::Failed);
    EXPECT_EQ(categories(), (std::vector<std::string>{"Rice", "Dal"}));
    EXPECT_FALSE(fs::exists(c.dir.path() / "company-1.db.restore"));
}

TEST_F(RestoreTest, FailedReopenPutsTheOldBookBack) {
    int opens = 0;
    BookHandover handover;
    // The first reopen is of the restored copy and throws. putBack then renames the old file back
    // and calls reopen a second time, which succeeds.
    handover.reopen = [&]() {
        if (++opens == 1) throw std::runtime_error("migration failed");
        return books::openCompanyBook(c.host, "company-1.db", c.clock);
    };
    const auto result = restoreBackup(service, c.book, good, {"file", OtherShop::Refuse, std::nullopt}, handover);
    EXPECT_FALSE(result.restored);
    ASSERT_TRUE(result.error);
    ASSERT_TRUE(result.book);
    c.book = result.book;
    EXPECT_EQ(categories(), (std::vector<std::string>{"Rice", "Dal"}));
    // Exactly two opens: the failed one of the copy, and the one of the old book that was put
    // back.
    EXPECT_EQ(opens, 2);
}

}  // namespace
}  // namespace app::backup
