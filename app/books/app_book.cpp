/*
 * Keeps the app book, a database of companies and app-wide settings, and opens, creates and
 * removes the company book files it lists. Every open goes through openMigrated, which brings the
 * book to the current schema and closes it again if a migration fails. addCompany inserts the row,
 * derives the file name from the new id, then opens the company book with creation allowed.
 * setUpCompany builds on addCompany by filling the new book in one transaction and then closing
 * it. On any failure, both functions delete the row and the files before rethrowing the original
 * exception, so the list and the disk stay in step.
 */
#include "app/books/app_book.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/core/errors.h"
#include "app/core/fs_path.h"
#include "app/core/json.h"
#include "app/core/utf8.h"
#include "app/db/book_files.h"
#include "app/schema/migrations.h"

namespace app::books {

namespace fs = std::filesystem;

namespace {

// Migrations run synchronously on the book. If they throw, the close is awaited before the
// exception is rethrown, so a caller never receives a book that failed to migrate.
std::shared_ptr<db::Book> openMigrated(db::Commands& cmds, const std::string& file,
                                       std::span<const EmbeddedFile> migrations,
                                       const Clock& clock) {
    auto book = db::Book::open(cmds, file);
    try {
        book->run([&](db::Session& s) { schema::runMigrations(s, migrations, clock); }).get();
    } catch (...) {
        book->close().wait();
        throw;
    }
    return book;
}

// Reads the five columns by name, so every query that feeds this must select id, name, file,
// created_at and last_opened_at. last_opened_at may be NULL, which is why it is read as optional
// text.
CompanyRow rowOf(const db::Row& r) {
    return {r["id"].toInt(), r["name"].toText(), r["file"].toText(), r["created_at"].toText(),
            r["last_opened_at"].optText()};
}


}  // namespace

std::string companyFileName(std::int64_t id) { return "company-" + std::to_string(id) + ".db"; }

std::shared_ptr<db::Book> openAppBook(db::Commands& cmds, const Clock& clock) {
    return openMigrated(cmds, kAppBookFile, schema::appMigrations(), clock);
}

std::shared_ptr<db::Book> openCompanyBook(db::Commands& cmds, const std::string& file,
                                          const Clock& clock, IfMissing ifMissing) {
    // The "sqlite:" prefix forms the key that dbIsOpen and dbPath take for this book.
    const std::string db = "sqlite:" + file;
    // An already open book is left alone on disk: restore recovery and the presence check run only
    // when no connection holds it.
    if (!cmds.dbIsOpen(db)) {
        const fs::path path = pathFromUtf8(cmds.dbPath(db));
        db::recoverInterruptedRestore(path);
        // Opening would make a new, empty book under the shop's name: no
        // company, no owner, and the real books (if they come back) hidden.
        std::error_code ec;
        // The error_code overloads keep a missing file from throwing. If is_regular_file fails, it
        // returns false. If file_size fails, it returns -1, which compares greater than zero, so
        // the trailing !ec is what rejects that case. A zero-byte file also counts as absent.
        const bool present = fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
        if (!present && ifMissing == IfMissing::Refuse)
            throw AppError("bookMissing", {{"file", file}});
    }
    return openMigrated(cmds, file, schema::companyMigrations(), clock);
}

// Practice shops and closed ones are left out. Any non-NULL closed_at counts as closed.
std::vector<CompanyRow> listCompanies(db::Conn& app) {
    std::vector<CompanyRow> out;
    // "DESC" puts NULLs last in SQLite, so never-opened rows follow, by id.
    for (const auto& r : app.select(R"(
        SELECT id, name, file, created_at, last_opened_at
        FROM companies
        WHERE is_practice = 0
          AND closed_at IS NULL
        ORDER BY last_opened_at DESC, id)"))
        out.push_back(rowOf(r));
    return out;
}

// Has no practice or closed filter, so it also finds rows that listCompanies hides. An unknown id
// gives nullopt.
std::optional<CompanyRow> findCompany(db::Conn& app, std::int64_t id) {
    const auto rows = app.select(
        "SELECT id, name, file, created_at, last_opened_at FROM companies WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return rowOf(rows[0]);
}

void stampOpened(db::Conn& app, std::int64_t id, const Clock& clock) {
    // An unknown id updates no row and is not reported.
    app.execute("UPDATE companies SET last_opened_at = ? WHERE id = ?", {nowIso(clock), id});
}

void renameCompany(db::Conn& app, std::int64_t id, const std::string& name) {
    // Trimmed the same way as in addCompany, so "  A " is stored as "A".
    app.execute("UPDATE companies SET name = ? WHERE id = ?", {utf8::trimmed(name), id});
}

// A missing key returns the fallback without decoding. A stored value is decoded with the fallback
// as its default, so a value that is not JSON also yields the fallback.
nlohmann::json readAppSetting(db::Conn& app, const std::string& key, nlohmann::json fallback) {
    const auto rows = app.select("SELECT value FROM app_settings WHERE key = ?", {key});
    if (rows.empty()) return fallback;
    return decodeJson(rows[0]["value"].optText(), std::move(fallback));
}

void writeAppSetting(db::Conn& app, const std::string& key, const nlohmann::json& value,
                     const Clock& clock) {
    // An upsert on key: a second write replaces both value and updated_at. The value is stored as
    // the JSON text from dump().
    app.execute(R"(
        INSERT INTO app_settings (key, value, updated_at)
        VALUES (?, ?, ?)
        ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at)",
                {key, value.dump(), nowIso(clock)});
}

AddedCompany addCompany(db::Commands& cmds, db::Book& app, const std::string& name,
                        const Clock& clock) {
    // The insert needs a file value before the id exists, so a temporary "pending-<milliseconds>"
    // name goes in first and is replaced by companyFileName(id) in the same transaction. For
    // example, id 3 ends with "company-3.db". The row is then read back, so the returned name and
    // created_at are the stored ones.
    const CompanyRow row = app.transaction([&](db::Tx& tx) {
                                  const auto now = clock.now();
                                  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      now.time_since_epoch())
                                                      .count();
                                  const auto id = tx.execute(R"(
                                      INSERT INTO companies (name, file, is_practice, created_at)
                                      VALUES (?, ?, 0, ?))",
                                                             {utf8::trimmed(name), "pending-" + std::to_string(ms),
                                                              isoUtc(now)})
                                                      .lastInsertId;
                                  tx.execute("UPDATE companies SET file = ? WHERE id = ?",
                                             {companyFileName(id), id});
                                  return rowOf(tx.select(R"(
                                      SELECT id, name, file, created_at, last_opened_at
                                      FROM companies WHERE id = ?)",
                                                         {id})[0]);
                              })
                              .get();
    // Create lets the open make the new file. If the open throws, the row and any files already
    // made are removed before rethrowing.
    try {
        return {row, openCompanyBook(cmds, row.file, clock, IfMissing::Create)};
    } catch (...) {
        // wait() rather than get(): a failed delete of the row is not raised, so the open's
        // exception is the one that propagates.
        app.execute("DELETE FROM companies WHERE id = ?", {row.id}).wait();
        try {
            db::deleteBookFiles(cmds, row.file);
        } catch (...) {
            // The open's own failure is the one to report.
        }
        throw;
    }
}

void deleteCompany(db::Commands& cmds, db::Book& app, std::int64_t id) {
    // The file name comes from the stored row. An unknown id returns without doing anything.
    const auto row = app.run([id](db::Session& s) { return findCompany(s, id); }).get();
    if (!row) return;
    db::deleteBookFiles(cmds, row->file);  // refuses while the book is open
    // The row goes only after the files are deleted. If deleteBookFiles throws, the row stays and
    // the company is still listed.
    app.execute("DELETE FROM companies WHERE id = ?", {id}).get();
}

CompanyRow setUpCompany(db::Commands& cmds, db::Book& app, const company::CompanyDetails& details,
                        const ApplySetup& apply, const Clock& clock) {
    // addCompany hands back the book open and empty. createCompany and apply then share one
    // transaction on it, so a throw from apply rolls back createCompany as well.
    AddedCompany added = addCompany(cmds, app, details.name, clock);
    try {
        added.book
            ->transaction([&](db::Tx& tx) {
                company::createCompany(tx, details, clock);
                if (apply) apply(tx);
            })
            .get();
        // get() makes a failing close take the cleanup path too.
        added.book->close().get();
    } catch (...) {
        // wait() lets the cleanup go on whatever the close or the delete report. The cleanup then
        // mirrors addCompany's failure path.
        added.book->close().wait();
        app.execute("DELETE FROM companies WHERE id = ?", {added.row.id}).wait();
        try {
            db::deleteBookFiles(cmds, added.row.file);
        } catch (...) {
            // The setup's own failure is the one to report.
        }
        throw;
    }
    return added.row;
}

}  // namespace app::books
