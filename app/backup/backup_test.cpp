#include "app/backup/backup.h"
#include "app/backup/backup_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/books/app_book.h"
#include "app/company/settings.h"
#include "tests/support/company_book.h"

namespace app::backup {
namespace {

namespace fs = std::filesystem;
using tarlo::test::CompanyBook;

std::vector<std::string> fileNames(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t backupCount(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& name : fileNames(folder)) n += parseBackupName(name) ? 1 : 0;
    return n;
}

void touch(const fs::path& file) { std::ofstream(file) << "not a backup"; }

class BackupTest : public ::testing::Test {
protected:
    void SetUp() override { c.create(); }
    void setSecondFolder(const fs::path& folder) {
        c.tx([&](db::Tx& tx) { company::writeSetting(tx, "backup.folder", folder.string(), c.clock); });
    }

    CompanyBook c;
    std::vector<fs::path> allowed;
    BackupService service{c.clock, [this](const fs::path& p) { allowed.push_back(p); }};
};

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

    EXPECT_FALSE(service.runBackup(nullptr, BackupKind::Auto).ok);
    EXPECT_EQ(service.runBackup(nullptr, BackupKind::Auto).error, "no book is open");
}

TEST_F(BackupTest, PruneKeepsThirtyAndLeavesForeignFilesAlone) {
    const fs::path folder = service.mainFolder(*c.book);
    fs::create_directories(folder);
    for (int day = 1; day <= 31; ++day)
        touch(folder / backupFileName("Sharma General Store",
                                      c.clock.now() - std::chrono::hours(24 * day)));
    touch(folder / "notes.txt");
    touch(folder / "tarlo-sharma-20261399-000000.db");
    touch(folder / "tarlo-sharma-general-store-20200101-000000.db.part");

    const auto r = service.runBackup(c.book, BackupKind::Auto);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(backupCount(folder), 30u);
    EXPECT_TRUE(fs::exists(*r.path));
    for (const char* kept : {"notes.txt", "tarlo-sharma-20261399-000000.db",
                             "tarlo-sharma-general-store-20200101-000000.db.part"})
        EXPECT_TRUE(fs::exists(folder / kept)) << kept;
    // The two oldest went.
    EXPECT_FALSE(fs::exists(folder / backupFileName("Sharma General Store",
                                                    c.clock.now() - std::chrono::hours(24 * 31))));
    EXPECT_FALSE(fs::exists(folder / backupFileName("Sharma General Store",
                                                    c.clock.now() - std::chrono::hours(24 * 30))));
}

TEST_F(BackupTest, SecondFolderFailureKeepsBackupOk) {
    const fs::path pendrive = c.dir.path() / "pendrive";
    fs::create_directories(pendrive);
    setSecondFolder(pendrive);
    const auto r = service.runBackup(c.book, BackupKind::Manual);
    ASSERT_TRUE(r.ok && r.secondPath);
    EXPECT_EQ(r.secondPath->parent_path(), pendrive / "company-1-sharma-general-store");
    EXPECT_EQ(allowed, std::vector<fs::path>{pendrive});

    fs::remove_all(pendrive);  // pulled out
    c.clock.advance(std::chrono::seconds(1));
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
    touch(c.dir.path() / "backups");  // a file where the folder should be
    const auto r = service.runBackup(c.book, BackupKind::Auto);
    EXPECT_FALSE(r.ok);
    ASSERT_TRUE(r.error && r.id);
    const auto row = c.select("SELECT status, error, path FROM backups WHERE id = ?", {*r.id});
    EXPECT_EQ(row[0]["status"].toText(), "failed");
    EXPECT_EQ(row[0]["error"].toText(), *r.error);
    EXPECT_TRUE(row[0]["path"].isNull());
    EXPECT_EQ(c.count("SELECT count(*) FROM activity_log WHERE action = 'backup.failed'"), 1);
    EXPECT_FALSE(c.session([](db::Session& s) { return lastBackupAt(s); }));
}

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

    const auto listed = a.session(
        [&](db::Session& s) { return listBackupFiles(s, a.book->file(), serviceA.mainFolder(*a.book)); });
    EXPECT_EQ(listed.size(), 60u);
    for (const auto& f : listed) EXPECT_EQ(f.name.rfind("tarlo-sharma-general-store-", 0), 0u) << f.name;
    EXPECT_GE(listed.front().at, listed.back().at);
}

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
    for (const auto& name : fileNames(service.mainFolder(*c.book)))
        EXPECT_EQ(name.find("full-"), std::string::npos) << "temporary copy left: " << name;
    EXPECT_EQ(c.count("SELECT count(*) FROM activity_log WHERE action = 'backup.full' AND summary = ?",
                      {usb.string()}),
              1);

    auto app = books::openAppBook(c.host, c.clock);
    const auto id = app->execute(R"(
        INSERT INTO companies (name, file, created_at)
        VALUES ('Sharma General Store', 'company-1.db', '2026-12-14T06:00:00.000Z'))")
                        .get()
                        .lastInsertId;
    auto refused = [&](CloseBusiness request) {
        try {
            closeBusiness(*c.book, *app, request, c.clock);
        } catch (const AppError& e) {
            return e.key();
        }
        return std::string("closed");
    };
    EXPECT_EQ(refused({id, "Sharma Store", usb, std::nullopt}), "closeNameMismatch");
    EXPECT_EQ(refused({id, "", usb, std::nullopt}), "closeNameMismatch");
    EXPECT_EQ(refused({id, "Sharma General Store", c.dir.path() / "nothing.db", std::nullopt}),
              "closeNeedsFullCopy");
    EXPECT_EQ(app->select("SELECT count(*) FROM companies WHERE closed_at IS NULL").get()[0].at(0).toInt(), 1);

    EXPECT_EQ(refused({id, "  sharma GENERAL store ", usb, std::nullopt}), "closed");
    EXPECT_TRUE(app->run([](db::Session& s) { return books::listCompanies(s); }).get().empty());
    EXPECT_TRUE(fs::exists(c.dir.path() / "company-1.db"));
    EXPECT_EQ(c.count("SELECT count(*) FROM activity_log WHERE action = 'company.close'"), 1);
    app->close().get();
}

}  // namespace
}  // namespace app::backup
