#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backup/backup.h"
#include "app/core/errors.h"
#include "app/db/book.h"

namespace app::backup {

enum class RestoreReason {
    NotTarlo,      // not a SQLite file, or not a book of this program
    Damaged,       // a book, but it fails its check (a copy cut short)
    Altered,       // its schema is not this program's: a trigger or view of its own, or a
                   // table, column or index missing
    OwnBook,       // the open book's own file
    NewerVersion,  // made by a newer program: it holds migrations this one does not know
    PracticeCopy,  // a copy of the practice shop, offered for a real shop
    OtherShop,     // a different shop's copy, not yet confirmed
    Failed,        // anything else; the book is as it was
};

// A refusal before anything changed. Its text key names the reason for the
// user; for OtherShop, shopName() is the copy's shop so the screen can ask.
class RestoreError : public AppError {
public:
    RestoreError(RestoreReason reason, std::string key, TextArgs args = {},
                 std::string shopName = {}, std::string detail = {});
    RestoreReason reason() const { return m_reason; }
    const std::string& shopName() const { return m_shopName; }
    const std::string& detail() const { return m_detail; }

private:
    RestoreReason m_reason;
    std::string m_shopName;
    std::string m_detail;
};

struct CandidateBook {
    std::string shopName;
    bool practice = false;
    // Rows that point at a row that is not there (PRAGMA foreign_key_check),
    // and the tables that hold them.
    std::int64_t brokenLinks = 0;
    std::vector<std::string> brokenLinkTables;
};

// Opens a file read-only, with its schema untrusted, and checks it is a whole
// book of this program: SQLite's quick_check passes, its migrations are all
// known here, its schema is the one those migrations make (no trigger or
// view of its own, no table, column or index missing) and it has its
// `company` row. Throws RestoreError otherwise; never writes the file.
// Counting broken links reads every row (seconds on a year's book), so the
// restore itself, which the preview went before, skips it.
enum class BrokenLinks { Count, Skip };
CandidateBook inspectCandidate(const std::filesystem::path& file,
                               BrokenLinks links = BrokenLinks::Count);

// What the screen shows before asking "Bring books back?". Every refusal of
// restoreBackup is thrown here too (RestoreError), except that another shop's
// copy comes back as `otherShop` for the screen to ask about.
struct RestorePreview {
    std::string shopName;  // the copy's shop
    bool otherShop = false;
    std::int64_t brokenLinks = 0;  // > 0: warn (`safety.restoreBrokenLinks`) before asking
    std::vector<std::string> brokenLinkTables;
};
RestorePreview previewRestore(BackupService& service, const std::shared_ptr<db::Book>& book,
                              const std::filesystem::path& source,
                              std::optional<std::int64_t> actingUserId = std::nullopt);

enum class OtherShop { Refuse, Accept };

struct RestoreOptions {
    std::string label;  // for the activity log: the copy's time, or "the backup file"
    OtherShop otherShop = OtherShop::Refuse;
    std::optional<std::int64_t> actingUserId;
};

// How the open book leaves and comes back. `release` takes it out of use
// (the current-book slot set to none), before the restore closes it;
// `reopen` opens the file again through the lifecycle, which migrates it and
// makes it current. Without them the restore only closes the book and opens
// it with openCompanyBook.
struct BookHandover {
    std::function<void()> release;
    std::function<std::shared_ptr<db::Book>()> reopen;
};

struct RestoreResult {
    bool restored = false;            // false: the old book was put back
    std::shared_ptr<db::Book> book;   // the reopened book, always open
    BackupResult safety;              // the backup taken just before
    std::optional<std::string> error; // why it was put back
};

// Brings a copy back over the open book. Everything is checked on a private
// copy of the file first, and a safety backup is taken; any refusal up to
// there throws RestoreError and leaves the book open and untouched. Then the
// book is closed, the old file and its write-ahead log moved aside (if the log
// cannot be moved, the old book stays as it was), the checked copy renamed
// over it and the book reopened; if the reopen fails the old file goes back
// and is reopened instead. A journal beside the book lets the next open finish
// or roll back a restore that a crash cut short.
RestoreResult restoreBackup(BackupService& service, const std::shared_ptr<db::Book>& book,
                            const std::filesystem::path& source, const RestoreOptions& options,
                            const BookHandover& handover = {});

}  // namespace app::backup
