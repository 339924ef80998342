/*
 * Serves database commands for books stored as files under the app folder. Each book is named by a
 * "sqlite:" string and backed by a Pool that dbOpen must create before any other call on that
 * name. One-off select and execute lease a connection for a single statement. A transaction leases
 * one connection from txBegin to txFinish and is kept under a numeric id; its statements run while
 * m_txLock is held, so statements of different transactions never run at the same time.
 */
#include "host/db/db_host.h"

#include "app/core/fs_path.h"
#include "app/db/db_error.h"

namespace host::db {

using app::db::DbError;

namespace {

constexpr std::string_view kPrefix = "sqlite:";

// A book's name must stay inside the app folder: no absolute path, drive,
// stream or parent step.
std::string fileName(const std::string& db) {
    // Only a relative file name is kept: "sqlite:books/a.db" passes, while "sqlite:../a.db",
    // "sqlite:/a.db" and "sqlite:C:a.db" throw.
    if (!db.starts_with(kPrefix)) throw DbError("expected a sqlite: connection string");
    std::string name = db.substr(kPrefix.size());
    if (name.empty() || name.front() == '/' || name.front() == '\\' ||
        name.find(':') != std::string::npos || name.find("..") != std::string::npos ||
        name.find('\0') != std::string::npos)
        throw DbError("database file must be a plain relative name");
    return name;
}

}  // namespace

DbHost::DbHost(std::filesystem::path appFolder, PoolSettings settings)
    : m_appFolder(std::move(appFolder)), m_settings(settings) {}

DbHost::~DbHost() {
    {
        // Open transactions are dropped before any pool closes, so no lease outlives its pool's
        // close.
        std::lock_guard lock(m_txLock);
        m_open.clear();  // leases roll back as their connections close
    }
    std::unique_lock lock(m_registryLock);
    for (auto& [db, p] : m_registry) p->close();
}

std::filesystem::path DbHost::resolve(const std::string& db) const {
    return m_appFolder / app::pathFromUtf8(fileName(db));
}

void DbHost::dbOpen(const std::string& db) {
    {
        std::shared_lock lock(m_registryLock);
        // A book that is already open makes this a no-op, checked under the shared lock only.
        if (m_registry.contains(db)) return;
    }
    const auto path = resolve(db);
    std::error_code ec;
    // A name with a subfolder needs that folder created first.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) throw DbError(ec.message());
    // The pool is opened without holding the registry lock, so other books stay usable while the
    // file opens.
    auto p = Pool::open(app::utf8FromPath(path), m_settings);
    std::unique_lock lock(m_registryLock);
    m_registry.try_emplace(db, std::move(p));  // a racing open of the same file keeps the first
}

std::shared_ptr<Pool> DbHost::pool(const std::string& db) {
    std::shared_lock lock(m_registryLock);
    auto it = m_registry.find(db);
    if (it == m_registry.end()) throw DbError("database not loaded: " + db);
    return it->second;
}

bool DbHost::dbIsOpen(const std::string& db) {
    std::shared_lock lock(m_registryLock);
    return m_registry.contains(db);
}

std::uint64_t DbHost::txBegin(const std::string& db) {
    auto lease = pool(db)->acquire();
    // The wait for the write lock happens before m_txLock is taken, so a blocked BEGIN holds up no
    // other transaction.
    lease->exec("BEGIN IMMEDIATE");  // takes the write reservation now, or waits for it
    // Ids come from an atomic counter and start at 1.
    const std::uint64_t id = ++m_lastId;
    std::lock_guard lock(m_txLock);
    m_open.emplace(id, std::move(lease));
    return id;
}

template <class F>
auto DbHost::withTx(std::uint64_t id, F&& f) {
    // The lock stays held while f runs, which serializes statements across all open transactions.
    std::lock_guard lock(m_txLock);
    auto it = m_open.find(id);
    if (it == m_open.end()) throw DbError("transaction is not open");
    return f(*it->second);
}

app::db::Rows DbHost::txSelect(std::uint64_t id, std::string_view query,
                               const app::db::Params& values) {
    return withTx(id, [&](Connection& c) { return c.select(query, values); });
}

app::db::ExecResult DbHost::txExecute(std::uint64_t id, std::string_view query,
                                      const app::db::Params& values) {
    return withTx(id, [&](Connection& c) { return c.execute(query, values); });
}

void DbHost::txScript(std::uint64_t id, std::string_view script) {
    withTx(id, [&](Connection& c) { c.script(script); });
}

void DbHost::txFinish(std::uint64_t id, app::db::Finish finish) {
    Pool::Lease lease;
    {
        std::lock_guard lock(m_txLock);
        auto it = m_open.find(id);
        if (it == m_open.end()) throw DbError("transaction is not open");
        // The lease leaves the map before COMMIT or ROLLBACK runs. The id is therefore no longer
        // open whatever the outcome, and the wait on the file happens outside the lock.
        lease = std::move(it->second);
        m_open.erase(it);
    }
    if (finish == app::db::Finish::Rollback) {
        lease->exec("ROLLBACK");
        return;
    }
    try {
        lease->exec("COMMIT");
    } catch (const DbError&) {
        try {
            lease->exec("ROLLBACK");
        } catch (const DbError&) {
            // SQLite may have rolled back already; the COMMIT error is the one to report.
        }
        throw;
    }
}

std::string DbHost::dbPath(const std::string& db) { return app::utf8FromPath(resolve(db)); }

app::db::ExecResult DbHost::execute(const std::string& db, std::string_view query,
                                    const app::db::Params& values) {
    auto lease = pool(db)->acquire();
    return lease->execute(query, values);
}

app::db::Rows DbHost::select(const std::string& db, std::string_view query,
                             const app::db::Params& values) {
    auto lease = pool(db)->acquire();
    return lease->select(query, values);
}

void DbHost::backup(const std::string& db, const std::string& destination,
                    const app::db::CopyPieces& pieces) {
    // An empty destination is refused before the pool is looked up.
    if (destination.empty()) throw DbError("backup needs a destination path on desktop");
    pool(db)->backup(destination, pieces);
}

void DbHost::close(const std::string& db) {
    std::shared_ptr<Pool> p;
    {
        // The pool leaves the registry under the exclusive lock and is closed only after that lock
        // is released.
        std::unique_lock lock(m_registryLock);
        auto it = m_registry.find(db);
        if (it == m_registry.end()) return;
        p = std::move(it->second);
        m_registry.erase(it);
    }
    p->close();
}

}  // namespace host::db
