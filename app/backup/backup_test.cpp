/*
 * Exercises BackupService against a real company book in a temporary folder: the naming and
 * recording of each run, pruning, removal of stale ".part" files, the order of file-system steps,
 * disk-full and cancel handling, the optional second folder, and closing a business after a full
 * copy. Runs within one test share a second unless the test advances the clock. Swappable file
 * steps and a per-piece hook let a test watch a copy, or break it, at a chosen point.
 */
#include "app/backup/backup.h"
#include "app/backup/backup_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <utility>

#include "app/books/app_book.h"
#include "app/company/settings.h"
#include "app/db/db_error.h"
#include "tests/support/company_book.h"

namespace app::backup {
namespace {

namespace fs = std::filesystem;
using tarlo::test::CompanyBook;

// The names are sorted so that comparisons against expected lists do not depend on directory
// order.
std::vector<std::string> fileNames(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Only names that parseBackupName accepts are counted, so ".part" leftovers and foreign files are
// ignored.
std::size_t backupCount(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& name : fileNames(folder)) n += parseBackupName(name) ? 1 : 0;
    return n;
}

// The content is not a backup; only the file name matters to the code under test.
void touch(const fs::path& file) { std::ofstream(file) << "not a backup"; }

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override { c.create(); }
    // Writes the setting straight into the book, without the permission check and activity entry
    // that setBackupFolder adds.
    void setSecondFolder(const fs::path& folder) {
        c.tx([&](db::Tx& tx) { company::writeSetting(tx, "backup.folder", folder.string(), c.clock); });
    }

    // Declared before service, so the clock the service uses is built before it and destroyed
    // after it.
    CompanyBook c;
    std::vector<fs::path> allowed;
    // Records every path the service passes to its callback; below, that is the pendrive folder.
    BackupService service{c.clock, [this](const fs::path& p) { allowed.push_back(p); }};
};

// Three runs in the same second get no counter, then "-2", then "-3", whatever their kind. Each
// leaves one ok row and one backup.run entry. The row's time is UTC in ISO form, while the file
// name uses local time.
TEST_F(BackupTest, SameSecondGetsCounterAndEveryKindIsRecorded) {
    const auto first = service.runBackup(c.book, BackupKind::Manual);
    const auto second = service.runBackup(c.book, BackupKind::Manual);
    const auto dayClose = service.runBackup(c.book, BackupKind::DayClose);
    ASSERT_TRUE(first.ok) << first.error.value_or("");
    ASSERT_TRUE(second.ok && dayClose.ok);
    // 06:00 UTC is 11:30 in India.
    EXPECT_EQ(first.path->filename(), "tarlo-sharma-general-store-20261214-113000.db");
    EXPECT_EQ(second.path->filename(), "tarlo-sharma-general-store-20261214-113000-2.db");
    EXPECT_EQ(dayClose.path->filename(), "tarlo-sharma-general-store-20261214-113000-3.db");
    EXPECT_EQ(first.path->parent_path(), c.dir.path() / "backups" / "company-1");

    ASSERT_TRUE(dayClose.id);
    const auto row = c.select("SELECT * FROM backups WHERE id = ?", {*dayClose.id});
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0]["kind"].toText(), "day_close");
    EXPECT_EQ(row[0]["status"].toText(), "ok");
    EXPECT_EQ(row[0]["path"].toText(), dayClose.path->string());
    EXPECT_EQ(row[0]["size_bytes"].toInt(), static_cast<std::int64_t>(fs::file_size(*dayClose.path)));
    EXPECT_EQ(row[0]["at"].toText(), "2026-12-14T06:00:00.000Z");
    EXPECT_EQ(c.count("SELECT count(*) FROM activity_log WHERE action = 'backup.run' AND entity = 'backup'"), 3);
    EXPECT_EQ(c.count("SELECT count(*) FROM backups"), 3);

    // A copy is a whole book: it opens and holds the company.
    auto copy = db::Book::open(c.host, "backups/company-1/" + first.path->filename().string());
    EXPECT_EQ(copy->select("SELECT name FROM company").get()[0]["name"].toText(), "Sharma General Store");
    copy->close().get();

    // Without a book the run reports failure in its result rather than throwing.
    EXPECT_FALSE(service.runBackup(nullptr, BackupKind::Auto).ok);
    EXPECT_EQ(service.runBackup(nullptr, BackupKind::Auto).error, "no book is open");
}

// The 31 files are dated 1 to 31 days back. With the new backup that makes 32 parsable names, so
// pruning to 30 removes the two oldest, 31 and 30 days back. The foreign file and the name with
// month 13 stay.
TEST_F(BackupTest, PruneKeepsThirtyAndLeavesForeignFilesAlone) {
    const fs::path folder = service.mainFolder(*c.book);
    fs::create_directories(folder);
    for (int day = 1; day <= 31; ++day)
        touch(folder / backupFileName("Sharma General Store",
                                      c.clock.now() - std::chrono::hours(24 * day)));
    touch(folder / "notes.txt");
    touch(folder / "tarlo-sharma-20261399-000000.db");

    const auto r = service.runBackup(c.book, BackupKind::Auto);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(backupCount(folder), 30u);
    EXPECT_TRUE(fs::exists(*r.path));
    for (const char* kept : {"notes.txt", "tarlo-sharma-20261399-000000.db"})
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    // The two oldest went.
    EXPECT_FALSE(fs::exists(folder / backupFileName("Sharma General Store",
                                                    c.clock.now() - std::chrono::hours(24 * 31))));
    EXPECT_FALSE(fs::exists(folder / backupFileName("Sharma General Store",
                                                    c.clock.now() - std::chrono::hours(24 * 30))));
}

// Killed backups used to leave their ".part" files forever (gigabytes after a
// few hundred kills). Only names that are ours go: a backup's name + ".part".
TEST_F(BackupTest, StalePartFilesGoBeforeTheNextBackup) {
    const fs::path pendrive = c.dir.path() / "pendrive";
    fs::create_directories(pendrive);
    setSecondFolder(pendrive);
    const fs::path main = service.mainFolder(*c.book);
    // The second folder is derived only from the pendrive folder, the book's file and the shop
    // name, so the test can build it before any run.
    const fs::path second = BackupService::secondFolder(pendrive, c.book->file(), "Sharma General Store");
    // Both stale names are a parsable backup name plus ".part", one with a counter. Each foreign
    // name breaks that shape: no stamp before ".part", or something after it.
    const std::string stale = "tarlo-sharma-general-store-20200101-000000.db.part";
    const std::string staleCounted = "tarlo-sharma-general-store-20200101-000000-3.db.part";
    const std::vector<std::string> foreign = {"notes.part", "tarlo-sharma.db.part",
                                              "photo.db.part.txt"};
    for (const fs::path& folder : {main, second}) {
        fs::create_directories(folder);
        for (const auto& name : {stale, staleCounted}) touch(folder / name);
        for (const auto& name : foreign) touch(folder / name);
    }

    const auto r = service.runBackup(c.book, BackupKind::Auto);
    // A set secondPath proves the run reached the second folder, where the stale files must also
    // go.
    ASSERT_TRUE(r.ok && r.secondPath) << r.secondError.value_or("");
    for (const fs::path& folder : {main, second}) {
        for (const auto& name : {stale, staleCounted})
            EXPECT_FALSE(fs::exists(folder / name)) << folder / name;
        for (const auto& name : foreign) EXPECT_TRUE(fs::exists(folder / name)) << folder / name;
    }
}

// Records the file-system steps (and the first piece of each copy) as they
// happen, with how many `backups` rows the book holds at each.
struct StepLog {
    // Its wrappers capture this, so a StepLog must outlive every copy the service makes with its
    // steps.
    explicit StepLog(CompanyBook& book) : c(book) {}
    db::FileSteps steps() {
        // Each wrapper holds its own copy of the real steps, so it still works after steps()
        // returns. It notes before calling through, so each count shows the book as it was just
        // before that step.
        const db::FileSteps real = db::systemFileSteps();
        db::FileSteps s = real;
        s.sync = [this, real](const fs::path& f) {
            note("sync " + f.filename().string());
            real.sync(f);
        };
        s.rename = [this, real](const fs::path& from, const fs::path& to) {
            note("rename " + from.filename().string() + " -> " + to.filename().string());
            real.rename(from, to);
        };
        s.syncFolder = [this, real](const fs::path& folder) {
            note("sync folder " + folder.filename().string());
            real.syncFolder(folder);
        };
        return s;
    }
    void note(const std::string& step) {
        const auto rows = c.count("SELECT count(*) FROM backups");
        const auto logged =
            c.count("SELECT count(*) FROM activity_log WHERE action LIKE 'backup.%'");
        // The number is backups rows plus backup.* activity entries. Any value above the earlier
        // run's total at a step means the run was recorded before that step finished.
        log.push_back(step + " [rows " + std::to_string(rows + logged) + "]");
    }

    CompanyBook& c;
    std::vector<std::string> log;
};

// The hook fires once per piece copied, and exchange notes only the first piece of each copy. All
// four steps show 0 rows, so the row and the log entry are written only after the folder holding
// the renamed file is synced.
TEST_F(BackupTest, CopiesAreSyncedRenamedAndTheirFolderSyncedBeforeTheyAreRecorded) {
    StepLog steps(c);
    service.setFileSteps(steps.steps());
    bool copying = false;
    service.setPieceHook([&] {
        if (!std::exchange(copying, true)) steps.note("copy");
    });

    const auto r = service.runBackup(c.book, BackupKind::Manual);
    ASSERT_TRUE(r.ok) << r.error.value_or("");
    const std::string name = r.path->filename().string();
    EXPECT_EQ(steps.log,
              (std::vector<std::string>{"copy [rows 0]", "sync " + name + ".part [rows 0]",
                                        "rename " + name + ".part -> " + name + " [rows 0]",
                                        "sync folder company-1 [rows 0]"}));
    EXPECT_EQ(c.count("SELECT count(*) FROM backups"), 1);

    steps.log.clear();
    // Reset so the first piece of the full copy is noted too.
    copying = false;
    const fs::path usb = c.dir.path() / "usb" / "full.db";
    fs::create_directories(usb.parent_path());
    service.saveFullCopy(c.book, usb);
    // The 2 is the earlier run's row plus its backup.run entry. It is unchanged at every step, and
    // the backup.full entry appears only afterwards.
    EXPECT_EQ(steps.log, (std::vector<std::string>{"copy [rows 2]", "sync full.db.part [rows 2]",
                                                   "rename full.db.part -> full.db [rows 2]",
                                                   "sync folder usb [rows 2]"}));
    EXPECT_EQ(c.count("SELECT count(*) FROM activity_log WHERE action = 'backup.full'"), 1);
}

// A full copy into a full folder used to say "something went wrong": the
// system's "No space left on device" matched no known phrase.
TEST_F(BackupTest, FullDiskGivesTheDiskFullText) {
    const fs::path usb = c.dir.path() / "usb" / "full.db";
    fs::create_directories(usb.parent_path());
    // Both an OS "no space" error and SQLite's own full message, thrown from the sync step, must
    // map to the diskFull key: in the exception from saveFullCopy and in the result of runBackup.
    const struct {
        const char* what;
        std::function<void()> fail;
    } cases[] = {
        {"no space left",
         [] {
             throw fs::filesystem_error("cannot write",
                                        std::make_error_code(std::errc::no_space_on_device));
         }},
        {"SQLite full", [] { throw db::DbError("database or disk is full"); }},
    };
    for (const auto& k : cases) {
        db::FileSteps steps = db::systemFileSteps();
        // The failure comes at sync, after the copy was written but before the rename, so the
        // checks below show the ".part" file is removed as well.
        steps.sync = [&](const fs::path&) { k.fail(); };
        service.setFileSteps(steps);
        try {
            service.saveFullCopy(c.book, usb);
            ADD_FAILURE() << "saved on a full disk: " << k.what;
        } catch (const std::exception& e) {
            EXPECT_EQ(errorText(e).key, "diskFull") << k.what << ": " << e.what();
        }
        EXPECT_FALSE(fs::exists(usb)) << k.what;
        EXPECT_FALSE(fs::exists(usb.string() + ".part")) << k.what;

        const auto r = service.runBackup(c.book, BackupKind::Manual);
        EXPECT_FALSE(r.ok) << k.what;
        EXPECT_EQ(r.errorKey, "diskFull") << k.what;
        // The failed run leaves no parsable backup in the main folder.
        EXPECT_EQ(backupCount(service.mainFolder(*c.book)), 0u) << k.what;
        // Moving to a new second gives the next round's names a different stamp from this round's.
        c.clock.advance(std::chrono::seconds(1));
    }
}

TEST_F(BackupTest, CancelledMidwayLeavesNoFileAndLaterBackupsRun) {
    // The copy stops inside a piece until the test, on another thread, has
    // cancelled: as a closing window would while a slow backup runs.
    std::promise<void> inside;
    std::promise<void> go;
    std::shared_future<void> goOn = go.get_future().share();
    bool first = true;
    service.setPieceHook([&] {
        // The exchange lets only the first piece block; later pieces pass straight through.
        if (!std::exchange(first, false)) return;
        inside.set_value();
        goOn.wait();
    });
    std::stop_source closing;
    auto running = std::async(std::launch::async, [&] {
        return service.runBackup(c.book, BackupKind::Manual, closing.get_token());
    });
    inside.get_future().wait();
    closing.request_stop();  // what the program does to its background work when it closes
    go.set_value();
    const auto r = running.get();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    const fs::path folder = service.mainFolder(*c.book);
    // The streamed front() is evaluated only when the check fails, that is, only when the list is
    // not empty.
    EXPECT_TRUE(fileNames(folder).empty()) << fileNames(folder).front();
    EXPECT_EQ(c.count("SELECT count(*) FROM backups"), 0) << "a cancel is not a failed backup";

    service.setPieceHook({});
    // The stop token belonged to that one call, so a later run without it is unaffected.
    const auto later = service.runBackup(c.book, BackupKind::Close);
    EXPECT_TRUE(later.ok) << "a cancel stops only the copies asked for before it";

    // Calling cancel() from inside the copy makes saveFullCopy throw BackupCancelled, and neither
    // the target nor its ".part" remains.
    service.setPieceHook([&] { service.cancel(); });
    const fs::path usb = c.dir.path() / "full.db";
    EXPECT_THROW(service.saveFullCopy(c.book, usb), BackupCancelled);
    EXPECT_FALSE(fs::exists(usb));
    EXPECT_FALSE(fs::exists(c.dir.path() / "full.db.part"));
}

TEST_F(BackupTest, SecondFolderFailureKeepsBackupOk) {
    const fs::path pendrive = c.dir.path() / "pendrive";
    fs::create_directories(pendrive);
    setSecondFolder(pendrive);
    const auto r = service.runBackup(c.book, BackupKind::Manual);
    ASSERT_TRUE(r.ok && r.secondPath);
    // The subfolder name joins the company file with the shop slug, so shops sharing a pendrive
    // get separate subfolders.
    EXPECT_EQ(r.secondPath->parent_path(), pendrive / "company-1-sharma-general-store");
    EXPECT_EQ(allowed, std::vector<fs::path>{pendrive});

    fs::remove_all(pendrive);  // pulled out
    c.clock.advance(std::chrono::seconds(1));
    // With the pendrive gone the main copy still counts. The second folder's failure is stored as
    // the row's error while its status stays ok. allowed staying at 1 shows the callback was not
    // called for the missing folder.
    const auto pulled = service.runBackup(c.book, BackupKind::Manual);
    EXPECT_TRUE(pulled.ok);
    ASSERT_TRUE(pulled.secondError);
    EXPECT_FALSE(fs::exists(pendrive)) << "a missing pendrive must not become a folder on the PC";
    const auto row = c.select("SELECT status, error FROM backups WHERE id = ?", {*pulled.id});
    EXPECT_EQ(row[0]["status"].toText(), "ok");
    EXPECT_EQ(row[0]["error"].toText(), *pulled.secondError);
    EXPECT_EQ(allowed.size(), 1u) << "allowed once per run";
}

TEST_F(BackupTest, FailedMainCopyIsRecordedAsFailed) {
    // A file named "backups" stands where the folder must be created, so the main copy cannot be
    // made.
    touch(c.dir.path() / "backups");  // a file where the folder should be
    const auto r = service.runBackup(c.book, BackupKind::Auto);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.error && r.id);
    const auto row = c.select("SELECT status, error, path FROM backups WHERE id = ?", {*r.id});
    EXPECT_EQ(row[0]["status"].toText(), "failed");
    EXPECT_EQ(row[0]["error"].toText(), *r.error);
    EXPECT_TRUE(row[0]["path"].isNull());
    EXPECT_EQ(c.count("SELECT count(*) FROM activity_log WHERE action = 'backup.failed'"), 1);
    // A failed row does not count as the last backup.
    EXPECT_FALSE(c.session([](db::Session& s) { return lastBackupAt(s); }));
}

// Both books are company-1 with the same file name, but their second folders differ by slug. B's
// 31st run prunes only its own subfolder and leaves A's 30 in place.
TEST(SharedPendrive, ShopsDoNotPruneEachOther) {
    tarlo::test::TempDir pendrive;
    CompanyBook a;
    CompanyBook b;  // another PC's company-1, same file name
    a.create();
    auto details = CompanyBook::sampleDetails();
    details.name = "Gupta Hardware";
    b.create(details);
    for (CompanyBook* shop : {&a, &b})
        shop->tx([&](db::Tx& tx) {
            company::writeSetting(tx, "backup.folder", pendrive.str(), shop->clock);
        });
    BackupService serviceA(a.clock);
    BackupService serviceB(b.clock);
    // The clock moves a second per run, so each run gets its own stamp rather than a counter.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(serviceA.runBackup(a.book, BackupKind::Auto).secondPath);
        a.clock.advance(std::chrono::seconds(1));
    }
    for (int i = 0; i < 31; ++i) {
        ASSERT_TRUE(serviceB.runBackup(b.book, BackupKind::Auto).secondPath);
        b.clock.advance(std::chrono::seconds(1));
    }
    EXPECT_EQ(backupCount(pendrive.path() / "company-1-sharma-general-store"), 30u);
    EXPECT_EQ(backupCount(pendrive.path() / "company-1-gupta-hardware"), 30u);

    // The list covers the main folder and the second folder, 30 + 30 = 60, all with this shop's
    // slug and none of the other shop's, newest first.
    const auto listed = a.session(
        [&](db::Session& s) { return listBackupFiles(s, a.book->file(), serviceA.mainFolder(*a.book)); });
    EXPECT_EQ(listed.size(), 60u);
    // rfind starting at 0 checks that the name starts with the prefix.
    for (const auto& f : listed) EXPECT_EQ(f.name.rfind("tarlo-sharma-general-store-", 0), 0u) << f.name;
    EXPECT_GE(listed.front().at, listed.back().at);
}

// A manual backup counts as the last backup for the evening rule. Three days later the backup is
// due at once, and turning backup.auto off overrides both cases.
TEST_F(BackupTest, AutoBackupDueFollowsSettingsAndLastBackup) {
    const auto due = [&] { return c.session([&](db::Session& s) { return autoBackupDue(s, c.clock.now()); }); };
    EXPECT_TRUE(due()) << "no backup yet";
    service.runBackup(c.book, BackupKind::Manual);
    EXPECT_FALSE(due()) << "already today";
    c.clock.advance(std::chrono::hours(24 * 3));
    EXPECT_TRUE(due());
    c.tx([&](db::Tx& tx) { company::writeSetting(tx, "backup.auto", false, c.clock); });
    EXPECT_FALSE(due());
}

TEST_F(BackupTest, FullCopyThenCloseBusiness) {
    const fs::path usb = c.dir.path() / "usb" / "sharma-full.db";
    fs::create_directories(usb.parent_path());
    service.saveFullCopy(c.book, usb);
    std::ifstream in(usb, std::ios::binary);
    std::string head(100, '\0');
    in.read(head.data(), 100);
    EXPECT_TRUE(looksLikeSqlite(head));
    // Only the final name is in the folder, so no ".part" file was left behind.
    EXPECT_EQ(fileNames(usb.parent_path()), std::vector<std::string>{"sharma-full.db"});
    // The activity summary holds the full path of the copy.
    EXPECT_EQ(c.count("SELECT count(*) FROM activity_log WHERE action = 'backup.full' AND summary = ?",
                      {usb.string()}),
              1);

    auto app = books::openAppBook(c.host, c.clock);
    const auto id = app->execute(R"(
        INSERT INTO companies (name, file, created_at)
        VALUES ('Sharma General Store', 'company-1.db', '2026-12-14T06:00:00.000Z'))")
                        .get()
                        .lastInsertId;
    // Returns the AppError key on a refusal, or "closed" when closeBusiness returns normally.
    auto refused = [&](CloseBusiness request) {
        try {
            closeBusiness(*c.book, *app, request, c.clock);
        } catch (const AppError& e) {
            return e.key();
        }
        return std::string("closed");
    };
    // The typed name must match the company's name exactly apart from case and spacing; a shorter
    // name or an empty one is refused.
    EXPECT_EQ(refused({id, "Sharma Store", usb, std::nullopt}), "closeNameMismatch");
    EXPECT_EQ(refused({id, "", usb, std::nullopt}), "closeNameMismatch");
    // A full-copy path with no file behind it is refused even though the name matches.
    EXPECT_EQ(refused({id, "Sharma General Store", c.dir.path() / "nothing.db", std::nullopt}),
              "closeNeedsFullCopy");
    // After the refusals, the company is still open.
    EXPECT_EQ(app->select("SELECT count(*) FROM companies WHERE closed_at IS NULL").get()[0].at(0).toInt(), 1);

    // Surrounding spaces and case are ignored in the typed name. Once closed, the company no
    // longer lists, yet its book file stays on disk and the close is logged in that book.
    EXPECT_EQ(refused({id, "  sharma GENERAL store ", usb, std::nullopt}), "closed");
    EXPECT_TRUE(app->run([](db::Session& s) { return books::listCompanies(s); }).get().empty());
    EXPECT_TRUE(fs::exists(c.dir.path() / "company-1.db"));
    EXPECT_EQ(c.count("SELECT count(*) FROM activity_log WHERE action = 'company.close'"), 1);
    app->close().get();
}

}  // namespace
}  // namespace app::backup
