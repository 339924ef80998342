#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "app/core/errors.h"

namespace app::db {

// How a long copy is paced. `afterPiece` is told after each piece (and at
// least once, at the end) how many bytes are written and the total (0 when
// not known); throwing from it stops the copy there, leaving the partial file
// for the caller to remove. A backup's cancel and a test's slow disk both
// come in here.
struct CopyPieces {
    std::function<void(std::uint64_t written, std::uint64_t total)> afterPiece;
};

// Size of one piece of a copy. Each piece is pushed to the disk while the
// next is written, so the copy never leaves more than about two pieces of
// dirty pages behind: one sync at the end of a copy of a whole book holds the
// disk long enough to stall the bills saved meanwhile (each save syncs its
// log). Measured on a year's book copied back to back beside bill saves,
// the saves' 99th percentile: one sync at the end 188 ms, pieces of 8 MB
// 124 ms, 2 MB 100 ms, 1 MB 60-70 ms, 256 KB 81 ms; no sync at all 52-56 ms.
inline constexpr std::uint64_t kCopyPiece = std::uint64_t{1} << 20;

// The disk (or the user's quota) is full. The user reads the `diskFull`
// text; what() keeps the system's own words for the log.
class DiskFull : public AppError {
public:
    explicit DiskFull(std::string detail) : AppError("diskFull"), m_detail(std::move(detail)) {}
    const char* what() const noexcept override { return m_detail.c_str(); }

private:
    std::string m_detail;
};

bool isDiskFull(const std::error_code& ec);
// The same failure, as DiskFull when it is a full disk: an out-of-space
// system error or SQLite's "database or disk is full". Anything else is
// given back unchanged.
std::exception_ptr diskFullOr(std::exception_ptr e);

// The file-system steps of writing a file for safekeeping, as one seam: the
// program uses systemFileSteps(); a test records the order of the steps or
// makes one fail. Each throws std::system_error (or DiskFull) on failure.
struct FileSteps {
    // A whole new file at `to`, written and pushed to disk piece by piece.
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to,
                       const CopyPieces& pieces)>
        copy;
    // The file's data reaches the disk.
    std::function<void(const std::filesystem::path& file)> sync;
    // Atomically replaces `to` (if any) by `from`, on the same disk.
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
    // The folder's entries (a rename, a new or removed file) reach the disk.
    std::function<void(const std::filesystem::path& folder)> syncFolder;
};

const FileSteps& systemFileSteps();

// Syncs `part`, renames it to `target` and syncs the folder: only after this
// may the file be reported or recorded as saved.
void publish(const FileSteps& steps, const std::filesystem::path& part,
             const std::filesystem::path& target);

// Keeps a file that is being written from piling up dirty pages: each call
// starts writing out what was added since the last one and waits for the
// piece before it, so at most about two pieces wait in memory. Used by copies
// whose bytes another writer (SQLite) puts in the file.
class Writeback {
public:
    explicit Writeback(const std::filesystem::path& file);
    ~Writeback();
    Writeback(const Writeback&) = delete;
    Writeback& operator=(const Writeback&) = delete;

    // The file now holds `size` bytes.
    void reached(std::uint64_t size);

private:
    std::intptr_t m_handle;       // a descriptor of its own, or a Windows handle
    std::uint64_t m_started = 0;  // written out up to here
    std::uint64_t m_settled = 0;  // on the disk up to here
};

// The plain copy behind systemFileSteps().copy: `to` is created or
// truncated, written in pieces of kCopyPiece, and synced when done.
void copyInPieces(const std::filesystem::path& from, const std::filesystem::path& to,
                  const CopyPieces& pieces);

}  // namespace app::db
