#include "app/db/book_files.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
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

namespace fs = std::filesystem;

namespace {

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += pathFromUtf8(suffix);
    return out;
}

std::mutex& runningLock() {
    static std::mutex m;
    return m;
}

std::set<fs::path>& running() {
    static std::set<fs::path> s;
    return s;
}

// Removes a file if it is there; a file that stays is a failure, since what
// comes next would be built on top of it.
void removeIfThere(const fs::path& file) {
    std::error_code ec;
    fs::remove(file, ec);
    if (ec) throw DbError("could not remove " + utf8FromPath(file) + ": " + ec.message());
}

}  // namespace

RestoreFiles::RestoreFiles(const fs::path& book)
    : live(book),
      staged(withSuffix(book, ".restore")),
      aside(withSuffix(book, ".before-restore")),
      journal(withSuffix(book, ".restoring")) {}

void writeRestoreJournal(const FileSteps& steps, const RestoreFiles& files, RestoreWay way) {
    // Replaced whole by a rename: a torn journal must never read as the
    // other way.
    const fs::path part = withSuffix(files.journal, ".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << (way == RestoreWay::Forward ? "forward\n" : "back\n");
        out.flush();
        if (!out) throw DbError("could not write " + utf8FromPath(part));
    }
    publish(steps, part, files.journal);
}

void clearRestoreJournal(const FileSteps& steps, const RestoreFiles& files) {
    removeIfThere(files.journal);
    steps.syncFolder(files.journal.parent_path());
}

RestoreInProgress::RestoreInProgress(const fs::path& book) : m_book(book) {
    std::lock_guard lock(runningLock());
    running().insert(m_book);
}

RestoreInProgress::~RestoreInProgress() {
    std::lock_guard lock(runningLock());
    running().erase(m_book);
}

void recoverInterruptedRestore(const fs::path& book, const FileSteps& steps) {
    const RestoreFiles f(book);
    std::error_code ec;
    if (!fs::exists(f.journal, ec)) return;
    {
        std::lock_guard lock(runningLock());
        if (running().contains(book)) return;
    }
    std::string way;
    std::ifstream(f.journal, std::ios::binary) >> way;
    const bool back = way == "back";
    const bool haveLive = fs::exists(f.live, ec);
    const bool haveAside = fs::exists(f.aside, ec);

    if (haveAside && (back || !haveLive)) {
        // The old book goes back, and its write-ahead log with it: its last
        // saves may be only there.
        for (const char* side : {"", "-wal", "-shm"}) removeIfThere(withSuffix(f.live, side));
        steps.rename(f.aside, f.live);
        if (fs::exists(withSuffix(f.aside, "-wal"), ec))
            steps.rename(withSuffix(f.aside, "-wal"), withSuffix(f.live, "-wal"));
        removeIfThere(withSuffix(f.aside, "-shm"));
    } else if (haveAside) {
        // The restored book was in place: the restore is finished.
        for (const char* side : {"", "-wal", "-shm"}) removeIfThere(withSuffix(f.aside, side));
    } else if (!haveLive && fs::exists(f.staged, ec)) {
        // Only the checked copy is left: better it than an empty book.
        steps.rename(f.staged, f.live);
    }
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        removeIfThere(withSuffix(f.staged, side));
    steps.syncFolder(book.parent_path());
    clearRestoreJournal(steps, f);
}

}  // namespace app::db
