#include "app/backup/restore.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/books/app_book.h"
#include "app/core/fs_path.h"
#include "app/db/book_files.h"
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
        case RestoreReason::Altered: return "restoreAltered";
        case RestoreReason::OwnBook: return "restoreOwnBook";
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
    explicit ReadOnly(const fs::path& file) : ReadOnly(utf8FromPath(file), SQLITE_OPEN_READONLY) {}
    // An empty book in memory, for the reference schema.
    static ReadOnly inMemory() { return ReadOnly(":memory:", SQLITE_OPEN_READWRITE); }

    ReadOnly(const std::string& name, int flags) {
        const int rc = sqlite3_open_v2(name.c_str(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) refuse(RestoreReason::NotTarlo, message());
        // The file is not ours until it is checked: none of its triggers,
        // views or schema functions may run while it is read.
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    }
    ~ReadOnly() { sqlite3_close_v2(m_db); }
    ReadOnly(ReadOnly&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

    // The first column of every row, as text; any SQLite failure throws with
    // its result code so the caller can tell damage from a foreign file.
    std::vector<std::string> column(const char* sql, int* failure,
                                    const std::string* value = nullptr) {
        std::vector<std::string> out;
        for (auto& row : rows(sql, failure, value)) out.push_back(std::move(row.front()));
        return out;
    }
    // Every row as text columns; `value` is bound to the one parameter, if given.
    std::vector<std::vector<std::string>> rows(const char* sql, int* failure,
                                               const std::string* value = nullptr) {
        std::vector<std::vector<std::string>> out;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
        if (rc == SQLITE_OK && value)
            rc = sqlite3_bind_text(stmt, 1, value->data(), static_cast<int>(value->size()),
                                   SQLITE_TRANSIENT);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW) {
                std::vector<std::string> row;
                for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                    const auto* text = sqlite3_column_text(stmt, i);
                    row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
                }
                out.push_back(std::move(row));
            }
        }
        sqlite3_finalize(stmt);
        *failure = rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(m_db);
        return out;
    }
    sqlite3* handle() const { return m_db; }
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

struct SchemaObject {
    std::string type;
    std::string table;
    std::string sql;
};
using Schema = std::map<std::string, SchemaObject, std::less<>>;

Schema schemaOf(ReadOnly& db) {
    int rc = SQLITE_OK;
    Schema out;
    for (auto& r : db.rows(R"(
        SELECT type, name, tbl_name, coalesce(sql, '')
        FROM sqlite_schema
        WHERE name NOT LIKE 'sqlite\_%' ESCAPE '\')",
                           &rc))
        out.emplace(r[1], SchemaObject{r[0], r[2], r[3]});
    if (rc != SQLITE_OK) refuse(RestoreReason::Damaged, db.message());
    return out;
}

std::set<std::string> columnsOf(ReadOnly& db, const std::string& table) {
    int rc = SQLITE_OK;
    const auto names = db.column(R"(
        SELECT name
        FROM pragma_table_info(?))",
                                 &rc, &table);
    return {names.begin(), names.end()};
}

// The schema the same migrations make in a fresh book: what the candidate
// must have.
ReadOnly referenceBook(const std::vector<std::string>& versions) {
    ReadOnly ref = ReadOnly::inMemory();
    const std::set<std::string, std::less<>> applied(versions.begin(), versions.end());
    std::string script = R"(
        CREATE TABLE IF NOT EXISTS schema_migrations (
            version TEXT PRIMARY KEY,
            applied_at TEXT NOT NULL);)";
    // In the runner's order: by name.
    std::vector<EmbeddedFile> list(schema::companyMigrations().begin(),
                                   schema::companyMigrations().end());
    std::sort(list.begin(), list.end(),
              [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.name < b.name; });
    for (const auto& m : list)
        if (applied.contains(m.name)) script.append(m.data).append(";\n");
    char* err = nullptr;
    if (sqlite3_exec(ref.handle(), script.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string why = err ? err : "reference schema failed";
        sqlite3_free(err);
        throw std::runtime_error(why);
    }
    return ref;
}

// A trigger that zeroes every new ledger entry, or a missing table that a
// later cancel needs, would pass every other check; the candidate's schema
// must be exactly the program's own, give or take extra tables and columns.
void compareSchema(ReadOnly& candidate, const std::vector<std::string>& versions) {
    ReadOnly ref = referenceBook(versions);
    const Schema want = schemaOf(ref);
    const Schema have = schemaOf(candidate);
    for (const auto& [name, obj] : have) {
        if (obj.type != "trigger" && obj.type != "view") continue;
        const auto it = want.find(name);
        if (it == want.end() || it->second.type != obj.type || it->second.sql != obj.sql)
            refuse(RestoreReason::Altered, obj.type + " of its own: " + name);
    }
    for (const auto& [name, obj] : want) {
        const auto it = have.find(name);
        if (it == have.end() || it->second.type != obj.type)
            refuse(RestoreReason::Altered, obj.type + " missing: " + name);
        if (obj.type == "table") {
            const auto got = columnsOf(candidate, name);
            for (const auto& column : columnsOf(ref, name))
                if (!got.contains(column))
                    refuse(RestoreReason::Altered, "column missing: " + name + "." + column);
        } else if (it->second.sql != obj.sql || it->second.table != obj.table) {
            refuse(RestoreReason::Altered, obj.type + " changed: " + name);
        }
    }
}

}  // namespace

RestoreError::RestoreError(RestoreReason reason, std::string key, TextArgs args,
                           std::string shopName, std::string detail)
    : AppError(std::move(key), std::move(args)),
      m_reason(reason),
      m_shopName(std::move(shopName)),
      m_detail(std::move(detail)) {}

CandidateBook inspectCandidate(const fs::path& file, BrokenLinks links) {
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
    compareSchema(db, versions);

    const auto practice = db.column(R"(
        SELECT is_practice
        FROM company
        WHERE id = 1)",
                                    &rc);
    CandidateBook out{names[0], rc == SQLITE_OK && !practice.empty() && practice[0] == "1", 0, {}};
    if (links == BrokenLinks::Skip) return out;
    std::set<std::string> tables;
    for (const auto& table : db.column("PRAGMA foreign_key_check", &rc)) {
        ++out.brokenLinks;
        tables.insert(table);
    }
    out.brokenLinkTables.assign(tables.begin(), tables.end());
    return out;
}

namespace {

struct Staged {
    fs::path live;
    fs::path staged;
    std::string currentName;
    CandidateBook candidate;
};

// Every check of a restore, on a private copy beside the book: this is the
// very file that will become the book, so a copy that came out short (a
// pendrive pulled mid-way) is caught too, and a rename then puts it in place
// on the same disk in one step. Throws RestoreError; on success the staged
// copy is left for the caller.
Staged stage(BackupService& service, const std::shared_ptr<db::Book>& book, const fs::path& source,
             std::optional<std::int64_t> actingUserId, BrokenLinks links) {
    if (!book) refuse(RestoreReason::Failed, "no book is open");
    const bool targetIsPractice = book->file() == books::kPracticeFile;
    Staged out;
    out.currentName = book->run([&](db::Session& s) {
                              if (actingUserId)
                                  users::requirePermission(s, *actingUserId, "backup.restore");
                              return shopName(s);
                          })
                          .get();

    // Cheap refusal first: a text file must not cost a copy of itself.
    checkHeader(source);
    out.live = pathFromUtf8(book->commands().dbPath(book->connectionString()));
    std::error_code ec;
    if (fs::equivalent(source, out.live, ec)) refuse(RestoreReason::OwnBook);
    out.staged = db::RestoreFiles(out.live).staged;
    removeBook(out.staged);
    try {
        try {
            service.fileSteps().copy(source, out.staged, {});
        } catch (const RestoreError&) {
            throw;
        } catch (...) {
            const auto failure = db::diskFullOr(std::current_exception());
            const std::string why = describe(failure);
            if (errorText(failure).key == "diskFull")
                throw RestoreError(RestoreReason::Failed, "diskFull", {}, {}, why);
            refuse(RestoreReason::Failed, "copy failed: " + why);
        }
        std::error_code sourceEc;
        const auto copied = fs::file_size(out.staged, ec);
        if (ec || copied != fs::file_size(source, sourceEc) || sourceEc)
            refuse(RestoreReason::Failed, "copy is incomplete");
        out.candidate = inspectCandidate(out.staged, links);
        removeSideFiles(out.staged);
        if (out.candidate.practice && !targetIsPractice) refuse(RestoreReason::PracticeCopy);
    } catch (...) {
        removeBook(out.staged);
        throw;
    }
    return out;
}

}  // namespace

RestorePreview previewRestore(BackupService& service, const std::shared_ptr<db::Book>& book,
                              const fs::path& source, std::optional<std::int64_t> actingUserId) {
    const Staged s = stage(service, book, source, actingUserId, BrokenLinks::Count);
    removeBook(s.staged);
    return {s.candidate.shopName, s.candidate.shopName != s.currentName, s.candidate.brokenLinks,
            s.candidate.brokenLinkTables};
}

RestoreResult restoreBackup(BackupService& service, const std::shared_ptr<db::Book>& book,
                            const fs::path& source, const RestoreOptions& options,
                            const BookHandover& handover) {
    const Clock& clock = service.clock();
    const db::FileSteps& steps = service.fileSteps();
    const Staged staged = stage(service, book, source, options.actingUserId, BrokenLinks::Skip);
    const std::string file = book->file();
    const db::RestoreFiles files(staged.live);
    if (options.otherShop == OtherShop::Refuse && staged.candidate.shopName != staged.currentName) {
        removeBook(files.staged);
        throw RestoreError(RestoreReason::OtherShop, "restoreOtherShop",
                           {{"name", staged.candidate.shopName}}, staged.candidate.shopName);
    }

    RestoreResult result;
    result.safety = service.runBackup(book, BackupKind::BeforeRestore);
    if (!result.safety.ok) {
        removeBook(files.staged);
        const std::string why = "safety backup failed: " + result.safety.error.value_or("");
        if (result.safety.errorKey == "diskFull")
            throw RestoreError(RestoreReason::Failed, "diskFull", {}, {}, why);
        refuse(RestoreReason::Failed, why);
    }

    // From here a book is always reopened: the restored one, or the old one.
    // Reopening goes through the open that recovers interrupted restores;
    // this one is not interrupted, so its files are left alone meanwhile.
    const db::RestoreInProgress running(files.live);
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
    auto giveUp = [&](const std::string& why) {
        removeBook(files.staged);
        try {
            db::clearRestoreJournal(steps, files);
        } catch (...) {
            // Nothing moved: a journal left behind only makes the next open tidy up.
        }
        result.restored = false;
        result.error = why;
        result.book = reopen();
        return result;
    };
    std::error_code ec;
    const fs::path liveWal = withSuffix(files.live, "-wal");
    const fs::path liveShm = withSuffix(files.live, "-shm");
    const fs::path asideWal = withSuffix(files.aside, "-wal");

    if (book->commands().dbIsOpen(book->connectionString()))
        return giveUp("the book could not be closed");

    // The old book (and any write-ahead log the close left) is moved aside,
    // not deleted, until the restored one has opened.
    removeBook(files.aside);
    try {
        db::writeRestoreJournal(steps, files, db::RestoreWay::Forward);
        steps.rename(files.live, files.aside);
    } catch (const std::exception& e) {
        return giveUp(std::string("could not move the book aside: ") + e.what());
    }
    // A log left beside the restored book would be replayed into it and spoil
    // it: if the old log cannot go with the old book, the old book stays.
    try {
        if (fs::exists(liveWal, ec)) steps.rename(liveWal, asideWal);
        fs::remove(liveShm, ec);
        if (fs::exists(liveWal, ec) || fs::exists(liveShm, ec))
            throw std::runtime_error("the old log is still there");
    } catch (const std::exception& e) {
        try {
            if (fs::exists(asideWal, ec) && !fs::exists(liveWal, ec))
                steps.rename(asideWal, liveWal);
            steps.rename(files.aside, files.live);
            steps.syncFolder(files.live.parent_path());
        } catch (...) {
            // The journal still says forward with the old book aside and no
            // book in place: the next open puts it back.
            result.restored = false;
            result.error = std::string("could not move the old log aside: ") + e.what();
            return result;
        }
        return giveUp(std::string("could not move the old log aside: ") + e.what());
    }

    auto putBack = [&](const std::string& why) {
        try {
            db::writeRestoreJournal(steps, files, db::RestoreWay::Back);
            removeBook(files.live);
            steps.rename(files.aside, files.live);
            if (fs::exists(asideWal, ec)) steps.rename(asideWal, liveWal);
            steps.syncFolder(files.live.parent_path());
            db::clearRestoreJournal(steps, files);
        } catch (...) {
            // The journal says back: the next open finishes putting it back.
        }
        result.restored = false;
        result.error = why;
        result.book = reopen();
    };

    try {
        steps.rename(files.staged, files.live);
        steps.syncFolder(files.live.parent_path());
    } catch (const std::exception& e) {
        removeBook(files.staged);
        putBack(std::string("could not put the copy in place: ") + e.what());
        return result;
    }

    try {
        result.book = reopen();
        result.restored = true;
    } catch (const std::exception& e) {
        putBack(std::string("the restored book did not open: ") + e.what());
        return result;
    }
    removeBook(files.aside);
    try {
        db::clearRestoreJournal(steps, files);
    } catch (...) {
        // The restored book is open; the next open only tidies up.
    }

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
