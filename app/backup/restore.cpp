#include "app/backup/restore.h"

#include <sqlite3.h>

#include <fstream>
#include <set>
#include <stdexcept>
#include <system_error>

#include "app/books/app_book.h"
#include "app/core/fs_path.h"
#include "app/safety/activity_log.h"
#include "app/schema/migrations.h"
#include "app/users/users.h"

namespace app::backup {

namespace fs = std::filesystem;

namespace {

std::string_view keyFor(RestoreReason reason) {
    switch (reason) {
        case RestoreReason::NotTarlo: return "restoreNotBackup";
        case RestoreReason::Damaged: return "restoreDamaged";
        case RestoreReason::NewerVersion: return "restoreNewerVersion";
        case RestoreReason::PracticeCopy: return "restorePracticeCopy";
        case RestoreReason::OtherShop: return "restoreOtherShop";
        case RestoreReason::Failed: return "restoreFailed";
    }
    return "restoreFailed";
}

[[noreturn]] void refuse(RestoreReason reason, std::string detail = {}) {
    throw RestoreError(reason, std::string(keyFor(reason)), {}, {}, std::move(detail));
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += pathFromUtf8(suffix);
    return out;
}

void removeSideFiles(const fs::path& file) {
    std::error_code ec;
    fs::remove(withSuffix(file, "-wal"), ec);
    fs::remove(withSuffix(file, "-shm"), ec);
    fs::remove(withSuffix(file, "-journal"), ec);
}

void removeBook(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    removeSideFiles(file);
}

// A read-only connection that closes itself; only for the checks below.
class ReadOnly {
public:
    explicit ReadOnly(const fs::path& file) {
        const int rc = sqlite3_open_v2(utf8FromPath(file).c_str(), &m_db, SQLITE_OPEN_READONLY,
                                       nullptr);
        if (rc != SQLITE_OK) refuse(RestoreReason::NotTarlo, message());
    }
    ~ReadOnly() { sqlite3_close_v2(m_db); }
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

    // The first column of every row, as text; any SQLite failure throws with
    // its result code so the caller can tell damage from a foreign file.
    std::vector<std::string> column(const char* sql, int* failure) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(stmt, 0);
                out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
            }
        }
        sqlite3_finalize(stmt);
        *failure = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(m_db);
        return out;
    }
    std::string message() const { return m_db ? sqlite3_errmsg(m_db) : "out of memory"; }

private:
    sqlite3* m_db = nullptr;
};

void checkHeader(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) refuse(RestoreReason::Failed, "cannot read " + utf8FromPath(file));
    std::string head(100, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (!looksLikeSqlite(head)) refuse(RestoreReason::NotTarlo, "no SQLite header");
}

}  // namespace

RestoreError::RestoreError(RestoreReason reason, std::string key, TextArgs args,
                           std::string shopName, std::string detail)
    : AppError(std::move(key), std::move(args)),
      m_reason(reason),
      m_shopName(std::move(shopName)),
      m_detail(std::move(detail)) {}

CandidateBook inspectCandidate(const fs::path& file) {
    checkHeader(file);
    ReadOnly db(file);
    int rc = SQLITE_OK;
    const auto check = db.column("PRAGMA quick_check", &rc);
    if ((rc & 0xff) == SQLITE_NOTADB) refuse(RestoreReason::NotTarlo, db.message());
    if (rc != SQLITE_OK) refuse(RestoreReason::Damaged, db.message());
    if (check.size() != 1 || check[0] != "ok")
        refuse(RestoreReason::Damaged, check.empty() ? "no check result" : check[0]);

    const auto versions = db.column(R"(
        SELECT version
        FROM schema_migrations)",
                                    &rc);
    if (rc != SQLITE_OK || versions.empty()) refuse(RestoreReason::NotTarlo, "no migrations");
    std::set<std::string, std::less<>> known;
    for (const auto& m : schema::companyMigrations()) known.emplace(m.name);
    for (const auto& v : versions)
        if (!known.contains(v)) refuse(RestoreReason::NewerVersion, v);

    const auto names = db.column(R"(
        SELECT name
        FROM company
        WHERE id = 1)",
                                 &rc);
    if (rc != SQLITE_OK || names.empty()) refuse(RestoreReason::NotTarlo, "no company row");
    const auto practice = db.column(R"(
        SELECT is_practice
        FROM company
        WHERE id = 1)",
                                    &rc);
    return CandidateBook{names[0], rc == SQLITE_OK && !practice.empty() && practice[0] == "1"};
}

RestoreResult restoreBackup(BackupService& service, const std::shared_ptr<db::Book>& book,
                            const fs::path& source, const RestoreOptions& options,
                            const BookHandover& handover) {
    if (!book) refuse(RestoreReason::Failed, "no book is open");
    const Clock& clock = service.clock();
    const std::string file = book->file();
    const bool targetIsPractice = file == books::kPracticeFile;

    const std::string currentName = book->run([&](db::Session& s) {
                                            if (options.actingUserId)
                                                users::requirePermission(s, *options.actingUserId,
                                                                         "backup.restore");
                                            return shopName(s);
                                        })
                                        .get();

    // Cheap refusal first: a text file must not cost a copy of itself.
    checkHeader(source);

    // Checked on a private copy beside the book, not on the source: this is
    // the very file that will become the book, so a copy that came out short
    // (a pendrive pulled mid-way) is caught too, and a rename then puts it in
    // place on the same disk in one step.
    const fs::path live = pathFromUtf8(book->commands().dbPath(book->connectionString()));
    const fs::path staged = withSuffix(live, ".restore");
    removeBook(staged);
    CandidateBook candidate;
    try {
        std::error_code ec;
        fs::copy_file(source, staged, fs::copy_options::overwrite_existing, ec);
        if (ec) refuse(RestoreReason::Failed, "copy failed: " + ec.message());
        std::error_code sourceEc;
        const auto copied = fs::file_size(staged, ec);
        if (ec || copied != fs::file_size(source, sourceEc) || sourceEc)
            refuse(RestoreReason::Failed, "copy is incomplete");
        candidate = inspectCandidate(staged);
        removeSideFiles(staged);
        if (candidate.practice && !targetIsPractice) refuse(RestoreReason::PracticeCopy);
        if (options.otherShop == OtherShop::Refuse && candidate.shopName != currentName)
            throw RestoreError(RestoreReason::OtherShop, "restoreOtherShop",
                               {{"name", candidate.shopName}}, candidate.shopName);
    } catch (...) {
        removeBook(staged);
        throw;
    }

    RestoreResult result;
    result.safety = service.runBackup(book, BackupKind::BeforeRestore);
    if (!result.safety.ok) {
        removeBook(staged);
        refuse(RestoreReason::Failed, "safety backup failed: " + result.safety.error.value_or(""));
    }

    // From here a book is always reopened: the restored one, or the old one.
    if (handover.release) handover.release();
    try {
        book->close().get();
    } catch (...) {
        // Checked below: the files are only touched once the host has let go.
    }
    auto reopen = [&]() -> std::shared_ptr<db::Book> {
        if (handover.reopen) return handover.reopen();
        return books::openCompanyBook(book->commands(), file, clock);
    };

    const fs::path aside = withSuffix(live, ".before-restore");
    auto putBack = [&](const std::string& why) {
        removeBook(live);
        std::error_code ec;
        fs::rename(aside, live, ec);
        fs::rename(withSuffix(aside, "-wal"), withSuffix(live, "-wal"), ec);
        result.restored = false;
        result.error = why;
        result.book = reopen();
    };

    if (book->commands().dbIsOpen(book->connectionString())) {
        removeBook(staged);
        result.error = "the book could not be closed";
        result.book = reopen();
        return result;
    }

    // The old book (and any write-ahead log the close left) is moved aside,
    // not deleted, until the restored one has opened.
    removeBook(aside);
    std::error_code ec;
    fs::rename(live, aside, ec);
    if (ec) {
        removeBook(staged);
        result.error = "could not move the book aside: " + ec.message();
        result.book = reopen();
        return result;
    }
    fs::remove(withSuffix(live, "-shm"), ec);
    fs::rename(withSuffix(live, "-wal"), withSuffix(aside, "-wal"), ec);
    fs::rename(staged, live, ec);
    if (ec) {
        removeBook(staged);
        putBack("could not put the copy in place: " + ec.message());
        return result;
    }

    try {
        result.book = reopen();
        result.restored = true;
    } catch (const std::exception& e) {
        putBack(std::string("the restored book did not open: ") + e.what());
        return result;
    }
    removeBook(aside);

    try {
        const std::string safetyPath =
            result.safety.path ? utf8FromPath(*result.safety.path) : std::string();
        result.book
            ->transaction([&](db::Tx& tx) {
                // The restored book is older than the safety copy; without this
                // row it would not know the copy that can undo the restore.
                tx.execute(R"(
                    INSERT INTO backups (at, kind, path, size_bytes, status, error)
                    VALUES (?, 'before_restore', ?, NULL, 'ok', NULL))",
                           {isoUtc(result.safety.at), safetyPath});
                safety::logActivity(tx,
                                    {options.actingUserId, "backup.restore", "backup", std::nullopt,
                                     options.label, nlohmann::json{{"before", safetyPath}}},
                                    clock);
            })
            .get();
    } catch (...) {
        // The books are back; a missing note of it must not say otherwise.
    }
    return result;
}

}  // namespace app::backup
