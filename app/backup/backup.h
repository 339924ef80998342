#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/backup/backup_names.h"
#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/db/safe_file.h"

namespace app::backup {

enum class BackupKind { Auto, Manual, Close, BeforeRestore, DayClose };
// The `backups.kind` code: "auto", "manual", "close", "before_restore", "day_close".
std::string_view kindCode(BackupKind kind);

struct BackupResult {
    bool ok = false;
    Clock::TimePoint at;
    std::optional<std::int64_t> id;  // the `backups` row; none when it could not be written
    std::optional<std::filesystem::path> path;
    std::optional<std::filesystem::path> secondPath;
    std::optional<std::uintmax_t> sizeBytes;
    std::optional<std::string> error;
    // The `errors` text for the user when the main copy failed: "diskFull"
    // for a full disk, else "backupFailed".
    std::optional<std::string> errorKey;
    std::optional<std::string> secondError;
    // Stopped by cancel(): nothing is left under a backup's name, no ".part"
    // file stays and nothing is recorded.
    bool cancelled = false;
};

// Thrown out of a copy that cancel() stopped (saveFullCopy).
class BackupCancelled : public std::runtime_error {
public:
    BackupCancelled() : std::runtime_error("backup cancelled") {}
};

enum class Where { Main, Second };

struct BackupFile {
    std::filesystem::path path;
    std::string name;
    Clock::TimePoint at;
    std::optional<std::uintmax_t> size;
    Where where = Where::Main;
};

// The copies of one book. Backups run one at a time, whoever asks: each waits
// for the one before it. Calls block on the book's worker, so they must not
// run on it (or on the UI thread).
class BackupService {
public:
    // Lets the file service reach a folder the user picked (the second folder).
    using AllowFolder = std::function<void(const std::filesystem::path&)>;

    explicit BackupService(const Clock& clock, AllowFolder allowFolder = {});
    ~BackupService();
    BackupService(const BackupService&) = delete;
    BackupService& operator=(const BackupService&) = delete;

    // Copies the book into the main folder and, when `backup.folder` is set,
    // into the second one; records a `backups` row and an activity line. With
    // no book, gives ok false and "no book is open" and records nothing.
    BackupResult runBackup(const std::shared_ptr<db::Book>& book, BackupKind kind);
    // The same for work the program may ask to stop (closing the window):
    // a stopped copy leaves nothing under its final name.
    BackupResult runBackup(const std::shared_ptr<db::Book>& book, BackupKind kind, std::stop_token stop);

    // "backups/company-3" beside the book file.
    std::filesystem::path mainFolder(const db::Book& book) const;
    // This book's sub-folder of the second folder: shops sharing one pendrive
    // each keep (and prune) only their own copies.
    static std::filesystem::path secondFolder(const std::filesystem::path& chosen,
                                              const std::string& bookFile, std::string_view shopName);

    // One full copy at `destination` (replacing a file there), written as
    // ".part" beside it and renamed once on the disk. Throws on failure: a
    // full disk as the `diskFull` application error, a cancel as
    // BackupCancelled.
    void saveFullCopy(const std::shared_ptr<db::Book>& book,
                      const std::filesystem::path& destination);

    // Stops every copy running or waiting now (backups and full copies)
    // between two of its pieces; copies asked for after this call run as
    // usual. A stopped copy removes its ".part" file. Safe from any thread.
    void cancel();

    // Called between the pieces of every copy, on the copying thread. For
    // tests: a hook that sleeps makes a slow disk.
    void setPieceHook(std::function<void()> hook);
    // The file-system steps every copy and restore goes through; tests
    // replace them to record their order or to fail one.
    void setFileSteps(db::FileSteps steps);
    const db::FileSteps& fileSteps() const;

    const Clock& clock() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Both folders' copies of the book in `bookFile`, newest first, at most 60;
// `mainFolder` is the service's main folder for it. Runs on the book's worker.
std::vector<BackupFile> listBackupFiles(db::Conn& book, const std::string& bookFile,
                                        const std::filesystem::path& mainFolder);

// The newest good backup's start time, if any.
std::optional<Clock::TimePoint> lastBackupAt(db::Conn& book);
// The company row's name, or "shop".
std::string shopName(db::Conn& book);

struct CloseBusiness {
    std::int64_t companyId = 0;  // the app-book row
    std::string typedName;       // must equal the shop name, trimmed, ignoring case
    // The full copy saved first; it must exist.
    std::filesystem::path fullCopy;
    std::optional<std::int64_t> actingUserId;
};

// Hides the company from the picker for good; its book and backups stay.
// Refuses the practice book, a typed name that is not the shop's
// (`closeNameMismatch`) and a missing full copy (`closeNeedsFullCopy`).
void closeBusiness(db::Book& companyBook, db::Book& appBook, const CloseBusiness& request,
                   const Clock& clock);

// Trimmed and case-folded equality, the close dialog's test of the typed name.
bool sameShopName(std::string_view typed, std::string_view shopName);

}  // namespace app::backup
