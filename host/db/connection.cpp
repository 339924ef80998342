/*
 * Wraps one SQLite handle: it opens it in WAL mode, keeps prepared statements keyed by their SQL
 * text, binds Value parameters, and steps statements into Rows or an ExecResult. Each select or
 * execute runs prepare, then bind, then step, with a ResetGuard that resets the statement and
 * drops its bindings however the call ends. An optional write-ahead-log listener receives the page
 * count after each commit. backupTo copies the database from one read snapshot through SQLite's
 * backup API.
 */
#include "host/db/connection.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/core/fs_path.h"
#include "app/db/db_error.h"

namespace host::db {

using app::db::DbError;
using app::db::ExecResult;
using app::db::Params;
using app::db::Rows;
using app::db::Value;

namespace {

// When the cache reaches this many statements, all of them are finalized and the cache starts
// empty, rather than one being evicted.
constexpr std::size_t kMaxCachedStatements = 256;

// Resets a statement on every way out so the next use starts clean and no
// read transaction stays open behind a half-stepped SELECT.
struct ResetGuard {
    sqlite3_stmt* stmt;
    // Text and blobs are bound without copying, pointing into the caller's Params, so the bindings
    // are cleared before those buffers go away.
    ~ResetGuard() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// Decodes by the value's stored class, not the column's declared type. SQL NULL, unmatched classes
// and non-finite reals all become an empty Value.
Value column(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            return Value(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
        case SQLITE_FLOAT: {
            const double d = sqlite3_column_double(stmt, i);
            return std::isfinite(d) ? Value(d) : Value();
        }
        case SQLITE_TEXT: {
            // The text is fetched before its byte count, so the length is that of the UTF-8 form,
            // and embedded zero bytes are kept.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            return Value(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
            return Value(app::db::Blob{std::vector<std::uint8_t>(p, p + n)});
        }
        default:
            return {};
    }
}

}  // namespace

Connection::Connection(const std::string& path, std::chrono::milliseconds busyTimeout,
                       WalListener onWal, void* walContext)
    : m_createdAt(Clock::now()), m_idleSince(m_createdAt) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    // SQLite may hand back a handle even when opening fails, so it is closed here before throwing;
    // with no handle the message is "out of memory".
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw DbError(msg);
    }
    // The destructor does not run for a constructor that throws, so any setup failure closes the
    // handle here before rethrowing.
    try {
        sqlite3_busy_timeout(m_db, static_cast<int>(busyTimeout.count()));
        // A year's book runs to hundreds of megabytes; SQLite's default 2 MB
        // page cache would read the hot index pages from the file on every save.
        execScript(
            "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON; "
            "PRAGMA cache_size = -16384;");
        // A listener replaces SQLite's own checkpoint after commit, which would
        // make whichever save crosses the threshold also sync the whole
        // database file; the pool checkpoints on a thread of its own instead.
        if (onWal) {
            m_onWal = onWal;
            m_walContext = walContext;
            // The captureless lambda receives this Connection as its context, which is why the
            // listener and its context are stored before the hook is set.
            sqlite3_wal_hook(
                m_db,
                [](void* self, sqlite3*, const char*, int pages) {
                    auto* c = static_cast<Connection*>(self);
                    c->m_onWal(c->m_walContext, pages);
                    return SQLITE_OK;
                },
                this);
        }
    } catch (...) {
        sqlite3_close_v2(m_db);
        throw;
    }
}

Connection::~Connection() {
    for (auto& [sql, c] : m_cache) sqlite3_finalize(c.stmt);
    sqlite3_close_v2(m_db);
}

void Connection::fail() { throw DbError(sqlite3_errmsg(m_db)); }

void Connection::execScript(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(m_db);
        sqlite3_free(err);
        throw DbError(msg);
    }
}

Connection::Cached& Connection::prepare(std::string_view sql) {
    // The transparent hash finds a cached statement by string_view, so a hit builds no
    // std::string.
    if (auto it = m_cache.find(sql); it != m_cache.end()) return it->second;
    if (m_cache.size() >= kMaxCachedStatements) {
        for (auto& [text, c] : m_cache) sqlite3_finalize(c.stmt);
        m_cache.clear();
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK)
        fail();
    // SQL that holds only whitespace or comments prepares successfully to no statement at all.
    if (!stmt) throw DbError("no SQL statement given");
    // A second statement would be silently ignored; refuse it instead.
    sqlite3_stmt* extra = nullptr;
    const char* end = sql.data() + sql.size();
    // For "SELECT 1; SELECT 2" the tail " SELECT 2" prepares to a statement, so the call is
    // refused. A tail of only ";" or spaces prepares to none and is accepted.
    if (tail && tail < end &&
        sqlite3_prepare_v2(m_db, tail, static_cast<int>(end - tail), &extra, nullptr) ==
            SQLITE_OK &&
        extra) {
        sqlite3_finalize(extra);
        sqlite3_finalize(stmt);
        throw DbError("expected exactly one SQL statement");
    }
    // Column names are read once here and shared with every Rows this statement produces.
    const int n = sqlite3_column_count(stmt);
    auto columns = std::make_shared<Rows::Columns>();
    columns->reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) columns->emplace_back(sqlite3_column_name(stmt, i));
    auto [it, inserted] = m_cache.emplace(std::string(sql), Cached{stmt, std::move(columns)});
    return it->second;
}

void Connection::bind(sqlite3_stmt* stmt, const Params& values) {
    const int expected = sqlite3_bind_parameter_count(stmt);
    // The count must match exactly: two placeholders with one value throw "statement expects 2
    // values, got 1".
    if (static_cast<std::size_t>(expected) != values.size()) {
        throw DbError("statement expects " + std::to_string(expected) + " values, got " +
                      std::to_string(values.size()));
    }
    for (int i = 0; i < expected; ++i) {
        const int rc = std::visit(
            [&](const auto& v) -> int {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    return sqlite3_bind_null(stmt, i + 1);
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    return sqlite3_bind_int64(stmt, i + 1, v);
                else if constexpr (std::is_same_v<T, double>)
                    return sqlite3_bind_double(stmt, i + 1, v);
                else if constexpr (std::is_same_v<T, std::string>)
                    return sqlite3_bind_text64(stmt, i + 1, v.data(), v.size(), SQLITE_STATIC,
                                               SQLITE_UTF8);
                else
                    return sqlite3_bind_blob64(stmt, i + 1, v.bytes.data(), v.bytes.size(),
                                               SQLITE_STATIC);
            },
            values[static_cast<std::size_t>(i)].storage());
        if (rc != SQLITE_OK) fail();
    }
}

Rows Connection::select(std::string_view sql, const Params& values) {
    Cached& c = prepare(sql);
    ResetGuard guard{c.stmt};
    bind(c.stmt, values);
    Rows rows(c.columns);
    const int n = static_cast<int>(c.columns->size());
    for (;;) {
        const int rc = sqlite3_step(c.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail();
        // Cells are appended row after row in column order, n to a row.
        for (int i = 0; i < n; ++i) rows.appendCell(column(c.stmt, i));
    }
    return rows;
}

ExecResult Connection::execute(std::string_view sql, const Params& values) {
    Cached& c = prepare(sql);
    ResetGuard guard{c.stmt};
    bind(c.stmt, values);
    int rc;
    // Any rows the statement returns are stepped past and dropped, so it still runs to completion.
    while ((rc = sqlite3_step(c.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail();
    // The last insert rowid belongs to the connection, so after a statement that inserted nothing
    // it still reports an earlier insert.
    return {static_cast<std::uint64_t>(sqlite3_changes64(m_db)), sqlite3_last_insert_rowid(m_db)};
}

void Connection::script(std::string_view sql) { execScript(std::string(sql).c_str()); }

void Connection::backupTo(const std::string& destination, const app::db::CopyPieces& pieces) {
    sqlite3* dest = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int opened = sqlite3_open_v2(destination.c_str(), &dest, flags, nullptr);
    struct Close {
        sqlite3* db;
        ~Close() { sqlite3_close_v2(db); }
    } closeDest{dest};
    // closeDest is built before this check, so a handle that SQLite returns on a failed open is
    // still closed.
    if (opened != SQLITE_OK) throw DbError(dest ? sqlite3_errmsg(dest) : "out of memory");
    // Nobody reads the new file before it is complete, so it needs no journal
    // and no sync of its own: the caller syncs it once it is whole.
    char* err = nullptr;
    if (sqlite3_exec(dest, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;", nullptr,
                     nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(dest);
        sqlite3_free(err);
        throw DbError(msg);
    }

    // One read transaction across all the pieces: one consistent snapshot,
    // while WAL lets writers carry on (and the copy never restarts).
    const bool ownRead = sqlite3_get_autocommit(m_db) != 0;
    // This begins a transaction only when none is open. The read of the schema starts the snapshot
    // now, since BEGIN alone takes no read lock.
    if (ownRead) {
        exec("BEGIN");
        select("SELECT count(*) FROM sqlite_schema", {});
    }
    struct EndRead {
        Connection* c;
        bool own;
        ~EndRead() {
            // Only a read that this call began is ended, which leaves a caller's own transaction
            // open.
            if (own) sqlite3_exec(c->handle(), "COMMIT", nullptr, nullptr, nullptr);
        }
    } endRead{this, ownRead};

    sqlite3_backup* b = sqlite3_backup_init(dest, "main", m_db, "main");
    if (!b) throw DbError(sqlite3_errmsg(dest));
    struct Finish {
        sqlite3_backup* b;
        ~Finish() {
            if (b) sqlite3_backup_finish(b);
        }
    } finish{b};

    const int pageSize = static_cast<int>(select("PRAGMA page_size", {})[0].at(0).toInt());
    // Each step copies as many pages as fit in one piece of kCopyPiece bytes.
    const int pagesPerStep =
        static_cast<int>(app::db::kCopyPiece / static_cast<std::uint64_t>(pageSize));
    const auto file = app::pathFromUtf8(destination);
    std::optional<app::db::Writeback> writeback;
    for (;;) {
        const int stepped = sqlite3_backup_step(b, pagesPerStep);
        // A busy or locked step is retried after 10 ms rather than failing the copy.
        if (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) {
            sqlite3_sleep(10);
            continue;
        }
        if (stepped != SQLITE_OK && stepped != SQLITE_DONE) {
            // Finishing first gives the destination's error if it has one; the exchange keeps the
            // guard from finishing the backup a second time.
            const int finished = sqlite3_backup_finish(std::exchange(finish.b, nullptr));
            throw DbError(finished != SQLITE_OK ? sqlite3_errmsg(dest) : sqlite3_errstr(stepped));
        }
        if (stepped == SQLITE_DONE) break;
        const auto total = static_cast<std::uint64_t>(sqlite3_backup_pagecount(b));
        const auto done = total - static_cast<std::uint64_t>(sqlite3_backup_remaining(b));
        std::error_code ec;
        // Once the destination's size can be read, the writeback is created and told how far the
        // file has grown; while the size cannot be read, the piece skips it.
        const auto size = std::filesystem::file_size(file, ec);
        if (!ec) {
            if (!writeback) writeback.emplace(file);
            writeback->reached(size);
        }
        // Progress is reported in bytes: copied pages and total pages, each times the page size.
        if (pieces.afterPiece)
            pieces.afterPiece(done * static_cast<std::uint64_t>(pageSize),
                              total * static_cast<std::uint64_t>(pageSize));
    }
    const int finished = sqlite3_backup_finish(std::exchange(finish.b, nullptr));
    if (finished != SQLITE_OK) throw DbError(sqlite3_errmsg(dest));
    if (pieces.afterPiece) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        // The final report gives the finished file's size as both done and total, or 0 and 0 when
        // the size cannot be read.
        pieces.afterPiece(ec ? 0 : size, ec ? 0 : size);
    }
}

bool Connection::check() {
    // A connection inside a transaction is unfit to hand out; otherwise a trivial query proves the
    // handle still works.
    if (!sqlite3_get_autocommit(m_db)) return false;
    try {
        exec("SELECT 1");
        return true;
    } catch (const DbError&) {
        return false;
    }
}

}  // namespace host::db
