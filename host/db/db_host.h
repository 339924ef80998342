#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "app/db/commands.h"
#include "host/db/pool.h"

namespace host::db {

// The host's database commands over the books in the app folder: a registry
// of pools behind a read-write lock, and the open transactions behind one
// mutex that is held while a transaction's statement runs but never while
// BEGIN, COMMIT or ROLLBACK waits for the file's write lock.
class DbHost final : public app::db::Commands {
public:
    explicit DbHost(std::filesystem::path appFolder, PoolSettings settings = {});
    ~DbHost() override;

    void dbOpen(const std::string& db) override;
    std::uint64_t txBegin(const std::string& db) override;
    app::db::Rows txSelect(std::uint64_t id, std::string_view query,
                           const app::db::Params& values) override;
    app::db::ExecResult txExecute(std::uint64_t id, std::string_view query,
                                  const app::db::Params& values) override;
    void txScript(std::uint64_t id, std::string_view script) override;
    void txFinish(std::uint64_t id, app::db::Finish finish) override;
    std::string dbPath(const std::string& db) override;
    bool dbIsOpen(const std::string& db) override;

    app::db::ExecResult execute(const std::string& db, std::string_view query,
                                const app::db::Params& values) override;
    app::db::Rows select(const std::string& db, std::string_view query,
                         const app::db::Params& values) override;
    void close(const std::string& db) override;
    void backup(const std::string& db, const std::string& destination,
                const app::db::CopyPieces& pieces) override;
    using app::db::Commands::backup;

    const std::filesystem::path& appFolder() const { return m_appFolder; }

private:
    std::shared_ptr<Pool> pool(const std::string& db);
    std::filesystem::path resolve(const std::string& db) const;
    template <class F>
    auto withTx(std::uint64_t id, F&& f);

    const std::filesystem::path m_appFolder;
    const PoolSettings m_settings;

    std::shared_mutex m_registryLock;
    std::map<std::string, std::shared_ptr<Pool>, std::less<>> m_registry;

    std::mutex m_txLock;
    std::map<std::uint64_t, Pool::Lease> m_open;
    std::atomic<std::uint64_t> m_lastId{0};
};

}  // namespace host::db
