#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/db/connection.h"

namespace host::db {

struct PoolSettings {
    std::size_t maxConnections = 4;
    std::chrono::milliseconds busyTimeout = std::chrono::seconds(15);
    std::chrono::milliseconds acquireTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(600);
    std::chrono::milliseconds maxLifetime = std::chrono::seconds(1800);
    // Write-ahead log pages after a commit that start a background checkpoint.
    int checkpointPages = 1000;
};

// Connections to one book file. At most maxConnections exist at once; a
// connection idle too long or too old is closed rather than reused, and every
// reused one is checked first.
class Pool : public std::enable_shared_from_this<Pool> {
public:
    // Opens the first connection at once, which creates the file and applies the pragmas.
    static std::shared_ptr<Pool> open(std::string path, PoolSettings settings);

    class Lease {
    public:
        Lease() = default;
        Lease(std::shared_ptr<Pool> pool, std::unique_ptr<Connection> conn)
            : m_pool(std::move(pool)), m_conn(std::move(conn)) {}
        Lease(Lease&&) = default;
        Lease& operator=(Lease&& o) noexcept {
            if (this != &o) {
                giveBack();
                m_pool = std::move(o.m_pool);
                m_conn = std::move(o.m_conn);
            }
            return *this;
        }
        ~Lease() { giveBack(); }
        Connection* operator->() const { return m_conn.get(); }
        Connection& operator*() const { return *m_conn; }

    private:
        void giveBack() {
            if (m_pool && m_conn) m_pool->release(std::move(m_conn));
        }
        std::shared_ptr<Pool> m_pool;
        std::unique_ptr<Connection> m_conn;
    };

    Lease acquire();
    // Closes idle connections now; connections still leased close when given back.
    void close();
    ~Pool();

    // Copies the book into a new file at `destination` on a connection of its
    // own, written out to the disk piece by piece.
    void backup(const std::string& destination, const app::db::CopyPieces& pieces);

private:
    Pool(std::string path, PoolSettings settings)
        : m_path(std::move(path)), m_settings(settings) {}
    std::unique_ptr<Connection> connect();
    void release(std::unique_ptr<Connection> conn);
    bool expired(const Connection& c, Clock::time_point now) const;
    static void walGrew(void* pool, int pages);
    void checkpointLoop();
    void stopCheckpoints();

    const std::string m_path;
    const PoolSettings m_settings;
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::vector<std::unique_ptr<Connection>> m_idle;  // most recently used last
    std::size_t m_count = 0;                          // idle + leased + being opened
    bool m_closed = false;

    // Background checkpoints: saves never wait for the database file's sync.
    std::mutex m_checkpointMutex;
    std::condition_variable m_checkpointWanted;
    bool m_checkpointDue = false;
    int m_walAtCheckpoint = 0;  // log pages when the last checkpoint was asked for
    bool m_checkpointStop = false;
    std::thread m_checkpointer;
};

}  // namespace host::db
