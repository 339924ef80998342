#pragma once

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/db/safe_file.h"
#include "app/db/value.h"

namespace host::db {

using Clock = std::chrono::steady_clock;

// One SQLite connection with its prepared statements kept for reuse. Used by
// one thread at a time (the pool hands it out exclusively).
class Connection {
public:
    // Told after each commit how many pages the write-ahead log holds.
    using WalListener = void (*)(void* context, int pages);

    Connection(const std::string& path, std::chrono::milliseconds busyTimeout,
               WalListener onWal = nullptr, void* walContext = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    app::db::Rows select(std::string_view sql, const app::db::Params& values);
    app::db::ExecResult execute(std::string_view sql, const app::db::Params& values);
    void script(std::string_view sql);
    // Runs a statement without values that must succeed or throw (BEGIN, COMMIT, ROLLBACK).
    void exec(std::string_view sql) { execute(sql, {}); }

    // Copies the whole database into `destination` (a new file) from one
    // read snapshot, in pieces that are written out to the disk as it goes;
    // writers on other connections are not held up.
    void backupTo(const std::string& destination, const app::db::CopyPieces& pieces);

    // Healthy and outside any transaction: fit to hand out again.
    bool check();

    Clock::time_point createdAt() const { return m_createdAt; }
    Clock::time_point idleSince() const { return m_idleSince; }
    void markIdle() { m_idleSince = Clock::now(); }
    sqlite3* handle() const { return m_db; }

private:
    struct Cached {
        sqlite3_stmt* stmt;
        std::shared_ptr<const app::db::Rows::Columns> columns;
    };
    Cached& prepare(std::string_view sql);
    void bind(sqlite3_stmt* stmt, const app::db::Params& values);
    [[noreturn]] void fail();
    void execScript(const char* sql);

    sqlite3* m_db = nullptr;
    WalListener m_onWal = nullptr;
    void* m_walContext = nullptr;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, Cached, Hash, std::equal_to<>> m_cache;
    Clock::time_point m_createdAt;
    Clock::time_point m_idleSince;
};

}  // namespace host::db
