/*
 * Carries out the file steps behind safekeeping copies on Windows and POSIX: open, write, sync,
 * rename and folder sync. Each failure is thrown as std::system_error, or as DiskFull when the
 * disk is full, and names the file. copyInPieces copies in kCopyPiece pieces, pushing each to disk
 * (through Writeback on POSIX) and calling afterPiece between pieces and once at the end.
 * systemFileSteps bundles the steps into one static FileSteps, and publish runs sync, rename and
 * folder sync in that order.
 */
#include "app/db/safe_file.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/fs_path.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace app::db {

namespace fs = std::filesystem;

namespace {

// Reads errno or GetLastError at once, so it must be called right after the failing call, before
// anything else can overwrite the code.
[[noreturn]] void fail(const std::string& what, const fs::path& file) {
#ifdef _WIN32
    const std::error_code ec(static_cast<int>(GetLastError()), std::system_category());
#else
    const std::error_code ec(errno, std::generic_category());
#endif
    if (isDiskFull(ec)) throw DiskFull(what + " " + utf8FromPath(file) + ": " + ec.message());
    throw std::system_error(ec, what + " " + utf8FromPath(file));
}

// Lower-cases the text first, then matches "disk" and "full" anywhere in it, so "database or disk
// is full" counts.
bool mentionsFullDisk(std::string_view message) {
    std::string m(message);
    std::transform(m.begin(), m.end(), m.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return (m.find("disk") != std::string::npos && m.find("full") != std::string::npos) ||
           m.find("no space left") != std::string::npos;
}

#ifdef _WIN32

HANDLE openFile(const fs::path& file, DWORD access, DWORD disposition) {
    // The share flags let other openers, SQLite included, keep reading, writing or deleting the
    // file while this handle is open.
    HANDLE h =
        CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) fail("cannot open", file);
    return h;
}

struct Handle {
    HANDLE h;
    ~Handle() { CloseHandle(h); }
};

#else

struct Fd {
    int fd;
    // closeChecked sets fd to -1 first, so this destructor never closes the same descriptor twice.
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    // A close that fails may mean an earlier write did not land.
    void closeChecked(const fs::path& file) {
        const int f = std::exchange(fd, -1);
        if (::close(f) != 0) fail("cannot close", file);
    }
};

int openFd(const fs::path& file, int flags) {
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot open", file);
    return fd;
}

// macOS uses fsync; elsewhere fdatasync writes the data without metadata that reading it back does
// not need.
void syncFd(int fd, const fs::path& file) {
#if defined(__APPLE__)
    const int rc = ::fsync(fd);
#else
    const int rc = ::fdatasync(fd);
#endif
    if (rc != 0) fail("cannot sync", file);
}

// write may take fewer bytes than asked, so the loop advances past what landed and retries on
// EINTR.
void writeAll(int fd, const char* data, std::size_t size, const fs::path& file) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", file);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

#endif

}  // namespace

bool isDiskFull(const std::error_code& ec) {
    if (ec == std::errc::no_space_on_device) return true;
#ifdef _WIN32
    return ec.category() == std::system_category() &&
           (ec.value() == ERROR_DISK_FULL || ec.value() == ERROR_HANDLE_DISK_FULL);
#elif defined(EDQUOT)
    return ec.value() == EDQUOT &&
           (ec.category() == std::generic_category() || ec.category() == std::system_category());
#else
    return false;
#endif
}

// Rethrows only to look at the type. DiskFull and other AppErrors come back as they are, an
// out-of-space system_error becomes DiskFull, and any other exception becomes DiskFull only when
// its text mentions a full disk.
std::exception_ptr diskFullOr(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const DiskFull&) {
        return e;
    } catch (const std::system_error& x) {
        if (isDiskFull(x.code())) return std::make_exception_ptr(DiskFull(x.what()));
    } catch (const AppError&) {
        return e;
    } catch (const std::exception& x) {
        if (mentionsFullDisk(x.what())) return std::make_exception_ptr(DiskFull(x.what()));
    } catch (...) {
    }
    return e;
}

Writeback::Writeback(const fs::path& file) {
#ifdef _WIN32
    m_handle = reinterpret_cast<std::intptr_t>(openFile(file, GENERIC_WRITE, OPEN_EXISTING));
#else
    m_handle = openFd(file, O_WRONLY);
#endif
}

Writeback::~Writeback() {
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    ::close(static_cast<int>(m_handle));
#endif
}

void Writeback::reached(std::uint64_t size) {
    // Nothing happens until a whole piece has been added. With 1 MiB pieces, a call at 0.5 MiB
    // returns, while one at 1 MiB goes on.
    if (size < m_started + kCopyPiece) return;
#if defined(_WIN32)
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(m_handle))) fail("cannot sync", "backup copy");
    m_started = m_settled = size;
#elif defined(__linux__)
    // Start writing out the new piece without waiting for it, then wait for
    // the piece before it, which has had a whole piece's time to get there.
    const int fd = static_cast<int>(m_handle);
    // Example on Linux: at 1 MiB it starts writing [0,1M), finds nothing older to wait for, and
    // sets started to 1M. At 2M it starts [1M,2M), waits for [0,1M), and sets settled to 1M and
    // started to 2M.
    const auto off = static_cast<off64_t>(m_started);
    if (sync_file_range(fd, off, static_cast<off64_t>(size - m_started), SYNC_FILE_RANGE_WRITE) !=
        0)
        fail("cannot write out", "backup copy");
    if (m_started > m_settled) {
        const auto from = static_cast<off64_t>(m_settled);
        const auto len = static_cast<off64_t>(m_started - m_settled);
        if (sync_file_range(fd, from, len,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                                SYNC_FILE_RANGE_WAIT_AFTER) != 0)
            fail("cannot write out", "backup copy");
        // A copy is not read again soon: its pages need not push the books
        // themselves out of the cache.
        posix_fadvise(fd, from, len, POSIX_FADV_DONTNEED);
        m_settled = m_started;
    }
    m_started = size;
#else
    syncFd(static_cast<int>(m_handle), "backup copy");
    m_started = m_settled = size;
#endif
}

void copyInPieces(const fs::path& from, const fs::path& to, const CopyPieces& pieces) {
    constexpr std::size_t kBuffer = std::size_t{1} << 20;
    std::vector<char> buffer(kBuffer);
    std::uint64_t written = 0;
    std::uint64_t total = 0;
#ifdef _WIN32
    Handle in{openFile(from, GENERIC_READ, OPEN_EXISTING)};
    Handle out{openFile(to, GENERIC_WRITE, CREATE_ALWAYS)};
    LARGE_INTEGER size;
    if (GetFileSizeEx(in.h, &size)) total = static_cast<std::uint64_t>(size.QuadPart);
    // Windows flushes each time the running total passes pieceEnd, which then moves one piece past
    // the total.
    std::uint64_t pieceEnd = kCopyPiece;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.h, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            fail("cannot read", from);
        if (got == 0) break;
        DWORD put = 0;
        if (!WriteFile(out.h, buffer.data(), got, &put, nullptr) || put != got)
            fail("cannot write", to);
        written += got;
        if (written >= pieceEnd) {
            if (!FlushFileBuffers(out.h)) fail("cannot sync", to);
            pieceEnd = written + kCopyPiece;
            if (pieces.afterPiece) pieces.afterPiece(written, total);
        }
    }
    if (!FlushFileBuffers(out.h)) fail("cannot sync", to);
#else
    Fd in{openFd(from, O_RDONLY)};
    Fd out{openFd(to, O_WRONLY | O_CREAT | O_TRUNC)};
    struct stat st {};
    if (::fstat(in.fd, &st) == 0) total = static_cast<std::uint64_t>(st.st_size);
    // Hints that the input is read front to back, which favours readahead.
    posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Writeback writeback(to);
#ifdef __linux__
    bool kernelCopy = true;
#endif
    for (;;) {
        std::uint64_t piece = 0;
        // Short reads or copies keep filling the same piece until it is full or the input ends.
        while (piece < kCopyPiece) {
            ssize_t n = -1;
#ifdef __linux__
            if (kernelCopy) {
                n = copy_file_range(in.fd, nullptr, out.fd, nullptr,
                                    static_cast<std::size_t>(kCopyPiece - piece), 0);
                // Not between these two file systems (or kernels): read and write instead.
                if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                              errno == EOPNOTSUPP || errno == EPERM)) {
                    // The failed call copied nothing, so the same pass retries with read and write
                    // from the same offsets.
                    kernelCopy = false;
                    continue;
                }
                // On EINTR, n stays negative, so the loop neither breaks nor counts it and simply
                // tries again.
                if (n < 0 && errno != EINTR) fail("cannot copy to", to);
            } else
#endif
            {
                n = ::read(in.fd, buffer.data(), buffer.size());
                if (n < 0 && errno != EINTR) fail("cannot read", from);
                if (n > 0) writeAll(out.fd, buffer.data(), static_cast<std::size_t>(n), to);
            }
            if (n == 0) break;
            if (n > 0) piece += static_cast<std::uint64_t>(n);
        }
        written += piece;
        // Example: a 2 MiB file fills two whole pieces, and a third pass reads 0 bytes and stops
        // here with written still 2 MiB.
        if (piece < kCopyPiece) break;  // the end of the file
        writeback.reached(written);
        if (pieces.afterPiece) pieces.afterPiece(written, total);
    }
    // Closed checked after the final sync, because a failing close may mean a write did not land.
    syncFd(out.fd, to);
    out.closeChecked(to);
#endif
    // Always called at the end, so even an empty file reports once. A 2 MiB copy reports (1M,2M),
    // (2M,2M) and (2M,2M) again.
    if (pieces.afterPiece) pieces.afterPiece(written, total);
}

const FileSteps& systemFileSteps() {
    // A function-local static, built once on first use; C++ makes that first initialisation
    // thread-safe.
    static const FileSteps steps{
        copyInPieces,
        [](const fs::path& file) {
#ifdef _WIN32
            Handle h{openFile(file, GENERIC_WRITE, OPEN_EXISTING)};
            if (!FlushFileBuffers(h.h)) fail("cannot sync", file);
#else
            Fd f{openFd(file, O_RDONLY)};
            syncFd(f.fd, file);
#endif
        },
        [](const fs::path& from, const fs::path& to) {
#ifdef _WIN32
            if (!MoveFileExW(from.c_str(), to.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
                fail("cannot rename", from);
#else
            if (::rename(from.c_str(), to.c_str()) != 0) fail("cannot rename", from);
#endif
        },
        [](const fs::path& folder) {
#ifdef _WIN32
            // Folders cannot be synced here; MOVEFILE_WRITE_THROUGH has already
            // waited for the rename to reach the disk.
            (void)folder;
#else
            // A bare file name has an empty parent, which means the current folder.
            Fd f{openFd(folder.empty() ? fs::path(".") : folder, O_RDONLY | O_DIRECTORY)};
            if (::fsync(f.fd) != 0) fail("cannot sync", folder);
#endif
        }};
    return steps;
}

void publish(const FileSteps& steps, const fs::path& part, const fs::path& target) {
    // The data reaches disk before the rename, so after a crash the target name never points at
    // unsynced bytes. The folder sync then makes the rename itself last.
    steps.sync(part);
    steps.rename(part, target);
    steps.syncFolder(target.parent_path());
}

}  // namespace app::db
