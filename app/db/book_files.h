#pragma once

#include <filesystem>
#include <string>

#include "app/db/commands.h"
#include "app/db/safe_file.h"

namespace app::db {

// Removes a closed book's file and then its "-wal" and "-shm" files. Refuses
// while the book is registered. When the main file exists but cannot be
// removed, the other two are left alone: without them its last committed
// writes would be lost.
void deleteBookFiles(Commands& cmds, const std::string& file);

// The files a restore keeps beside a book file while it swaps the book.
struct RestoreFiles {
    explicit RestoreFiles(const std::filesystem::path& book);
    std::filesystem::path live;     // the book
    std::filesystem::path staged;   // ".restore": the checked copy, waiting to go in
    std::filesystem::path aside;    // ".before-restore": the old book, until the new one opens
    std::filesystem::path journal;  // ".restoring": which way an interrupted restore goes
};

// Which way a restore cut short by a crash is to be completed at the next
// open: forward keeps the restored book once it is in place, back puts the
// old one back (a restore that was already undoing itself).
enum class RestoreWay { Forward, Back };

// Written (and synced) before the first book file moves, removed after the
// last; while it exists, recoverInterruptedRestore knows what to finish.
void writeRestoreJournal(const FileSteps& steps, const RestoreFiles& files, RestoreWay way);
void clearRestoreJournal(const FileSteps& steps, const RestoreFiles& files);

// Marks a restore running in this process: the book's reopen in the middle
// of it must not take the restore's own files for the leftovers of a crash.
class RestoreInProgress {
public:
    explicit RestoreInProgress(const std::filesystem::path& book);
    ~RestoreInProgress();
    RestoreInProgress(const RestoreInProgress&) = delete;
    RestoreInProgress& operator=(const RestoreInProgress&) = delete;

private:
    std::filesystem::path m_book;
};

// Finishes or rolls back a restore that a crash interrupted, from its
// journal: with the restored book in place (and the journal saying forward)
// the old one is removed; otherwise the old one goes back in place, with its
// write-ahead log. Does nothing without a journal or while a restore of the
// same book runs in this process. Call before opening the book.
void recoverInterruptedRestore(const std::filesystem::path& book,
                               const FileSteps& steps = systemFileSteps());

}  // namespace app::db
