#include "host/db/pool.h"

#include <filesystem>

#include "app/core/fs_path.h"
#include "app/db/db_error.h"

namespace host::db {

std::shared_ptr<Pool> Pool::open(std::string path, PoolSettings settings) {
    std::shared_ptr<Pool> pool(new Pool(std::move(path), settings));
    pool->m_idle.push_back(pool->connect());
    pool->m_count = 1;
    return pool;
}

Pool::~Pool() { stopCheckpoints(); }

std::unique_ptr<Connection> Pool::connect() {
    return std::make_unique<Connection>(m_path, m_settings.busyTimeout, &Pool::walGrew, this);
}

void Pool::walGrew(void* context, int pages) {
    auto* pool = static_cast<Pool*>(context);
    // `pages` counts the whole log, copied or not; a log that was not reset
    // (saves back to back never leave it a moment to restart) would otherwise
    // ask for a checkpoint, and a sync of the database file, after every save.
    std::lock_guard lock(pool->m_checkpointMutex);
    if (pages < pool->m_walAtCheckpoint) pool->m_walAtCheckpoint = 0;  // restarted
    if (pages - pool->m_walAtCheckpoint < pool->m_settings.checkpointPages) return;
    pool->m_walAtCheckpoint = pages;
    if (pool->m_checkpointStop) return;
    pool->m_checkpointDue = true;
    if (!pool->m_checkpointer.joinable())
        pool->m_checkpointer = std::thread([pool] { pool->checkpointLoop(); });
    pool->m_checkpointWanted.notify_one();
}

// Runs on its own connection, not a pooled one, so that it never holds a
// lease (and with it the pool) from inside the pool's own thread.
void Pool::checkpointLoop() {
    sqlite3* db = nullptr;
    // A first read makes the connection see the log; until then it checkpoints nothing.
    if (sqlite3_open_v2(m_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
            SQLITE_OK) {
        sqlite3_close_v2(db);
        return;  // the next commit's own checkpoint need is only delayed, not lost
    }
    std::unique_lock lock(m_checkpointMutex);
    for (;;) {
        m_checkpointWanted.wait(lock, [this] { return m_checkpointDue || m_checkpointStop; });
        if (m_checkpointStop) break;
        m_checkpointDue = false;
        lock.unlock();
        // PASSIVE never waits for readers or writers; what it cannot copy
        // now is copied by the next round.
        sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
    }
    lock.unlock();
    sqlite3_close_v2(db);
}

void Pool::stopCheckpoints() {
    {
        std::lock_guard lock(m_checkpointMutex);
        m_checkpointStop = true;
    }
    m_checkpointWanted.notify_all();
    if (m_checkpointer.joinable()) m_checkpointer.join();
}

namespace {

constexpr std::chrono::milliseconds kPauseWait{250};

// Checkpoints what it can now; true when the whole log is in the database file.
bool checkpointAll(Connection& c) {
    int log = 0;
    int done = 0;
    const int rc = sqlite3_wal_checkpoint_v2(c.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, &log,
                                             &done);
    return rc == SQLITE_OK && log == done;
}

}  // namespace

// The fast way copies the database file as it lies on disk while a read
// transaction pins it. That is sound only when the reader started with the
// whole log already checkpointed: a checkpoint never copies frames past an
// active reader's snapshot, so nothing writes to the file until the reader
// ends, while saves go on into the log. To start the reader at such a moment,
// writers are paused (a held write lock) just for one checkpoint and a BEGIN.
// When that cannot be had (an old reader keeps frames from being copied),
// SQLite's page-by-page online backup does the job instead.
void Pool::backup(const std::string& destination, const app::db::CopyPieces& pieces) {
    auto reader = acquire();
    bool pinned = false;
    checkpointAll(*reader);  // the bulk of the work, with writers still running
    {
        auto pause = acquire();
        // Writes that follow each other without a gap (an import) could keep
        // the pause waiting for its whole busy time; after a short wait the
        // page-by-page copy, which needs no pause, does the job instead.
        sqlite3_busy_timeout(pause->handle(), static_cast<int>(kPauseWait.count()));
        bool paused = true;
        try {
            pause->exec("BEGIN IMMEDIATE");
        } catch (const app::db::DbError&) {
            paused = false;
        }
        sqlite3_busy_timeout(pause->handle(), static_cast<int>(m_settings.busyTimeout.count()));
        try {
            if (paused && checkpointAll(*reader)) {
                reader->exec("BEGIN");
                reader->select("SELECT count(*) FROM sqlite_schema", {});
                pinned = true;
            }
        } catch (...) {
            if (paused) pause->exec("ROLLBACK");
            throw;
        }
        if (paused) pause->exec("ROLLBACK");
    }
    if (!pinned) {
        reader->backupTo(destination, pieces);
        return;
    }
    // A stop asked for between pieces (a cancel) must not turn into the slow
    // copy below; neither must a full disk.
    bool stopped = false;
    const app::db::CopyPieces watched{[&](std::uint64_t written, std::uint64_t total) {
        if (!pieces.afterPiece) return;
        try {
            pieces.afterPiece(written, total);
        } catch (...) {
            stopped = true;
            throw;
        }
    }};
    std::exception_ptr failed;
    try {
        app::db::copyInPieces(app::pathFromUtf8(m_path), app::pathFromUtf8(destination), watched);
    } catch (...) {
        failed = app::db::diskFullOr(std::current_exception());
    }
    reader->exec("COMMIT");
    if (!failed) return;
    std::error_code ignored;
    std::filesystem::remove(app::pathFromUtf8(destination), ignored);
    if (stopped) std::rethrow_exception(failed);
    try {
        std::rethrow_exception(failed);
    } catch (const app::db::DiskFull&) {
        throw;
    } catch (...) {
        // Some platforms refuse to read a file another handle has locked; the
        // slower copy goes through SQLite itself.
    }
    reader->backupTo(destination, pieces);
}

bool Pool::expired(const Connection& c, Clock::time_point now) const {
    return now - c.idleSince() > m_settings.idleTimeout ||
           now - c.createdAt() > m_settings.maxLifetime;
}

Pool::Lease Pool::acquire() {
    const auto deadline = Clock::now() + m_settings.acquireTimeout;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_closed) throw app::db::DbError("database is closed");
        while (!m_idle.empty()) {
            auto conn = std::move(m_idle.back());
            m_idle.pop_back();
            if (!expired(*conn, Clock::now())) {
                lock.unlock();
                if (conn->check()) return Lease(shared_from_this(), std::move(conn));
                lock.lock();
            }
            --m_count;  // retired: closed when `conn` goes
        }
        if (m_count < m_settings.maxConnections) {
            ++m_count;
            lock.unlock();
            try {
                return Lease(shared_from_this(), connect());
            } catch (...) {
                lock.lock();
                --m_count;
                m_freed.notify_one();
                throw;
            }
        }
        if (m_freed.wait_until(lock, deadline) == std::cv_status::timeout && m_idle.empty() &&
            m_count >= m_settings.maxConnections)
            throw app::db::DbError("pool timed out while waiting for an open connection");
    }
}

void Pool::release(std::unique_ptr<Connection> conn) {
    std::unique_lock lock(m_mutex);
    if (m_closed) {
        --m_count;
        lock.unlock();
        conn.reset();
        return;
    }
    conn->markIdle();
    m_idle.push_back(std::move(conn));
    lock.unlock();
    m_freed.notify_one();
}

void Pool::close() {
    stopCheckpoints();
    std::vector<std::unique_ptr<Connection>> idle;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        idle.swap(m_idle);
        m_count -= idle.size();
    }
    m_freed.notify_all();
}

}  // namespace host::db
