#include "app/db/book_files.h"

#include <filesystem>
#include <system_error>

#include "app/core/fs_path.h"
#include "app/db/db_error.h"

namespace app::db {

void deleteBookFiles(Commands& cmds, const std::string& file) {
    const std::string db = "sqlite:" + file;
    if (cmds.dbIsOpen(db)) throw DbError("the book is still open: " + file);
    const std::string main = cmds.dbPath(db);

    std::error_code ec;
    std::filesystem::remove(pathFromUtf8(main), ec);
    if (ec) throw DbError("could not remove " + main + ": " + ec.message());

    std::string failed;
    for (const char* suffix : {"-wal", "-shm"}) {
        std::filesystem::remove(pathFromUtf8(main + suffix), ec);
        if (ec) failed += (failed.empty() ? "" : ", ") + main + suffix + ": " + ec.message();
    }
    // A stale -wal beside a new book of the same name would be replayed into it.
    if (!failed.empty()) throw DbError("could not remove " + failed);
}

}  // namespace app::db
