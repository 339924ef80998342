#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/db/safe_file.h"
#include "app/db/value.h"

namespace app::db {

enum class Finish { Commit, Rollback };

// The database commands of the host process, as the core sees them. Every
// failure throws DbError with the command's exact text or SQLite's own text.
// All members are safe to call from any thread.
class Commands {
public:
    virtual ~Commands() = default;

    // Registers "sqlite:<relative file>" in the app folder; a second open is a no-op.
    virtual void dbOpen(const std::string& db) = 0;
    virtual std::uint64_t txBegin(const std::string& db) = 0;
    virtual Rows txSelect(std::uint64_t id, std::string_view query, const Params& values) = 0;
    virtual ExecResult txExecute(std::uint64_t id, std::string_view query,
                                 const Params& values) = 0;
    virtual void txScript(std::uint64_t id, std::string_view script) = 0;
    virtual void txFinish(std::uint64_t id, Finish finish) = 0;
    virtual std::string dbPath(const std::string& db) = 0;
    // Whether the connection string is registered; deleting files needs it closed.
    virtual bool dbIsOpen(const std::string& db) = 0;

    // The generic SQL service: one auto-commit statement on any free connection.
    virtual ExecResult execute(const std::string& db, std::string_view query,
                               const Params& values) = 0;
    virtual Rows select(const std::string& db, std::string_view query, const Params& values) = 0;
    virtual void close(const std::string& db) = 0;
    // Copies the book into a new file at `destination` from one consistent
    // snapshot, on a connection of its own: writers carry on meanwhile. The
    // copy is written out to the disk piece by piece as it goes (the caller
    // still syncs it once at the end) and `pieces` may stop it between pieces.
    virtual void backup(const std::string& db, const std::string& destination,
                        const CopyPieces& pieces) = 0;
    void backup(const std::string& db, const std::string& destination) {
        backup(db, destination, CopyPieces{});
    }
};

}  // namespace app::db
