#include "host/db/pool.h"

#include "app/db/db_error.h"

namespace host::db {

std::shared_ptr<Pool> Pool::open(std::string path, PoolSettings settings) {
    std::shared_ptr<Pool> pool(new Pool(std::move(path), settings));
    auto first = std::make_unique<Connection>(pool->m_path, settings.busyTimeout);
    pool->m_idle.push_back(std::move(first));
    pool->m_count = 1;
    return pool;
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
                return Lease(shared_from_this(),
                             std::make_unique<Connection>(m_path, m_settings.busyTimeout));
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
