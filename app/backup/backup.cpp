#include "app/backup/backup.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/backup/backup_settings.h"
#include "app/books/app_book.h"
#include "app/company/settings.h"
#include "app/core/errors.h"
#include "app/core/fs_path.h"
#include "app/safety/activity_log.h"
#include "app/users/users.h"

namespace app::backup {

namespace fs = std::filesystem;

namespace {

constexpr int kNameAttempts = 5;
constexpr std::size_t kMaxListed = 60;

// A ".part" file of ours that a killed or cut-off copy left behind. Nothing
// else in the folder is touched: only names that would be a backup's once
// the suffix goes.
bool isStalePart(const std::string& name) {
    constexpr std::string_view kPart = ".part";
    return name.size() > kPart.size() && name.ends_with(kPart) &&
           parseBackupName(std::string_view(name).substr(0, name.size() - kPart.size()));
}

void removeStaleParts(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && isStalePart(utf8FromPath(it->path().filename())))
            stale.push_back(it->path());
    }
    for (const auto& p : stale) fs::remove(p, ec);
}

// Makes one copy under a fresh name in `folder`. The copy is written as
// ".part", synced, renamed and its folder synced, so a copy cut short by a
// crash, a full disk or a cancel never carries a backup's name, and a copy
// with a backup's name is on the disk before anyone is told of it.
fs::path makeCopy(db::Book& book, const fs::path& folder, const std::string& shop,
                  Clock::TimePoint at, const db::FileSteps& steps, const db::CopyPieces& pieces) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    removeStaleParts(folder);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path target = folder / pathFromUtf8(backupFileName(shop, at, attempt));
        if (fs::exists(target, ec)) continue;
        const fs::path part = withSuffix(target, ".part");
        fs::remove(part, ec);
        try {
            book.backup(utf8FromPath(part), pieces);
            db::publish(steps, part, target);
        } catch (...) {
            fs::remove(part, ec);
            std::rethrow_exception(db::diskFullOr(std::current_exception()));
        }
        return target;
    }
    throw std::runtime_error("backup file name taken");
}

void prune(const fs::path& folder) {
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) names.push_back(utf8FromPath(it->path().filename()));
    }
    for (const auto& name : pickToPrune(names)) fs::remove(folder / pathFromUtf8(name), ec);
}

void listFolder(const fs::path& folder, Where where, std::vector<BackupFile>& out) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = utf8FromPath(it->path().filename());
        const auto parsed = parseBackupName(name);
        if (!parsed) continue;
        std::error_code sizeEc;
        const auto size = it->file_size(sizeEc);
        out.push_back({it->path(), name, parsed->at,
                       sizeEc ? std::nullopt : std::optional<std::uintmax_t>(size), where});
    }
}

std::string secondFolderSetting(db::Conn& book) { return readBackupSettings(book).folder; }

}  // namespace

std::string_view kindCode(BackupKind kind) {
    switch (kind) {
        case BackupKind::Auto: return "auto";
        case BackupKind::Manual: return "manual";
        case BackupKind::Close: return "close";
        case BackupKind::BeforeRestore: return "before_restore";
        case BackupKind::DayClose: return "day_close";
    }
    return "manual";
}

std::optional<Clock::TimePoint> lastBackupAt(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT at
        FROM backups
        WHERE status = 'ok'
        ORDER BY at DESC, id DESC
        LIMIT 1)");
    if (rows.empty()) return std::nullopt;
    try {
        return parseIsoUtc(rows[0]["at"].toText());
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::string shopName(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT name
        FROM company
        WHERE id = 1)");
    if (rows.empty() || rows[0]["name"].isNull()) return "shop";
    return rows[0]["name"].toText();
}

struct BackupService::State {
    State(const Clock& c, AllowFolder a) : clock(c), allowFolder(std::move(a)) {}

    BackupResult run(const std::shared_ptr<db::Book>& book, BackupKind kind, std::uint64_t ticket);
    std::uint64_t ticket() { return tickets.fetch_add(1); }
    bool cancelled(std::uint64_t ticket) const { return ticket < cancelBelow.load(); }
    // Between two pieces of a copy: the cancel check, then the test hook.
    db::CopyPieces pieces(std::uint64_t ticket) {
        return {[this, ticket](std::uint64_t, std::uint64_t) {
            if (cancelled(ticket)) throw BackupCancelled();
            std::function<void()> hook;
            {
                std::lock_guard lock(hookLock);
                hook = pieceHook;
            }
            if (hook) hook();
            if (cancelled(ticket)) throw BackupCancelled();
        }};
    }
    fs::path mainFolder(const db::Book& book) const {
        const fs::path file = pathFromUtf8(book.commands().dbPath(book.connectionString()));
        return file.parent_path() / "backups" / pathFromUtf8(book.file()).stem();
    }

    const Clock& clock;
    AllowFolder allowFolder;
    std::mutex chain;  // held for a whole backup: one at a time, whoever asks
    std::mutex allowedLock;
    std::set<fs::path> allowed;
    db::FileSteps steps = db::systemFileSteps();
    std::mutex hookLock;
    std::function<void()> pieceHook;
    // Each copy asked for takes the next ticket; cancel() stops every ticket
    // below the next one, so later copies are not affected.
    std::atomic<std::uint64_t> tickets{0};
    std::atomic<std::uint64_t> cancelBelow{0};
};

BackupResult BackupService::State::run(const std::shared_ptr<db::Book>& book, BackupKind kind,
                                       std::uint64_t ticket) {
    std::lock_guard hold(chain);
    BackupResult result;
    result.at = clock.now();
    if (!book) {
        result.error = "no book is open";
        return result;
    }
    if (cancelled(ticket)) {
        result.cancelled = true;
        result.error = "cancelled";
        return result;
    }
    const db::CopyPieces between = pieces(ticket);

    std::string shop = "shop";
    std::string second;
    try {
        std::tie(shop, second) =
            book->run([](db::Session& s) { return std::pair(shopName(s), secondFolderSetting(s)); })
                .get();
    } catch (...) {
        // A book that cannot even be read still gets its copy attempted; the
        // copy's own failure is the one worth reporting.
    }

    try {
        const fs::path folder = mainFolder(*book);
        result.path = makeCopy(*book, folder, shop, result.at, steps, between);
        std::error_code ec;
        const auto size = fs::file_size(*result.path, ec);
        if (!ec) result.sizeBytes = size;
        prune(folder);
        result.ok = true;
    } catch (const BackupCancelled&) {
        // Nothing was made, so nothing is recorded.
        result.cancelled = true;
        result.error = "cancelled";
        return result;
    } catch (...) {
        const auto failure = std::current_exception();
        result.error = describe(failure);
        const auto key = errorText(failure).key;
        result.errorKey = key == "generic" ? "backupFailed" : key;
    }

    if (!second.empty()) {
        try {
            const fs::path chosen = pathFromUtf8(second);
            if (allowFolder) {
                std::lock_guard lock(allowedLock);
                if (!allowed.contains(chosen)) {
                    allowFolder(chosen);
                    allowed.insert(chosen);
                }
            }
            // A pendrive that is not plugged in must not be created as an
            // empty folder on the PC's own disk.
            if (!fs::is_directory(chosen)) throw std::runtime_error("folder not found: " + second);
            const fs::path folder = BackupService::secondFolder(chosen, book->file(), shop);
            result.secondPath = makeCopy(*book, folder, shop, result.at, steps, between);
            prune(folder);
        } catch (const BackupCancelled&) {
            // The main copy is whole and is recorded; only the pendrive's is missing.
            result.cancelled = true;
            result.secondError = "cancelled";
        } catch (...) {
            result.secondError = describe(std::current_exception());
        }
    }

    try {
        const std::string at = isoUtc(result.at);
        const std::string code(kindCode(kind));
        const db::Value path = result.path ? db::Value(utf8FromPath(*result.path)) : db::Value();
        const db::Value size =
            result.sizeBytes ? db::Value(static_cast<std::int64_t>(*result.sizeBytes)) : db::Value();
        const std::optional<std::string> error = result.error ? result.error : result.secondError;
        nlohmann::json details = {
            {"path", result.path ? nlohmann::json(utf8FromPath(*result.path)) : nlohmann::json()},
            {"second", result.secondPath ? nlohmann::json(utf8FromPath(*result.secondPath))
                                         : nlohmann::json()},
            {"error", error ? nlohmann::json(*error) : nlohmann::json()}};
        const bool ok = result.ok;
        const Clock& c = clock;
        result.id = book->transaction([&, ok](db::Tx& tx) {
                            const auto id = tx.execute(R"(
                                INSERT INTO backups (at, kind, path, size_bytes, status, error)
                                VALUES (?, ?, ?, ?, ?, ?))",
                                                       {at, code, path, size, ok ? "ok" : "failed",
                                                        error ? db::Value(*error) : db::Value()})
                                                .lastInsertId;
                            safety::logActivity(tx,
                                                {std::nullopt, ok ? "backup.run" : "backup.failed",
                                                 "backup", id, code, details},
                                                c);
                            return id;
                        })
                        .get();
    } catch (...) {
        // The copy exists whether or not the book could note it; a full disk
        // that stopped the copy may well stop this write too.
    }
    return result;
}

BackupService::BackupService(const Clock& clock, AllowFolder allowFolder)
    : m_state(std::make_shared<State>(clock, std::move(allowFolder))) {}

BackupService::~BackupService() = default;

const Clock& BackupService::clock() const { return m_state->clock; }

BackupResult BackupService::runBackup(const std::shared_ptr<db::Book>& book, BackupKind kind) {
    return m_state->run(book, kind, m_state->ticket());
}

BackupResult BackupService::runBackup(const std::shared_ptr<db::Book>& book, BackupKind kind,
                                      std::stop_token stop) {
    const auto ticket = m_state->ticket();
    // Asked to stop (the program is closing): every copy running now stops
    // between two pieces and leaves nothing under its final name.
    std::stop_callback onStop(stop, [this] { cancel(); });
    return m_state->run(book, kind, ticket);
}

void BackupService::cancel() { m_state->cancelBelow.store(m_state->tickets.load()); }

void BackupService::setPieceHook(std::function<void()> hook) {
    std::lock_guard lock(m_state->hookLock);
    m_state->pieceHook = std::move(hook);
}

void BackupService::setFileSteps(db::FileSteps steps) { m_state->steps = std::move(steps); }

const db::FileSteps& BackupService::fileSteps() const { return m_state->steps; }

fs::path BackupService::mainFolder(const db::Book& book) const { return m_state->mainFolder(book); }

fs::path BackupService::secondFolder(const fs::path& chosen, const std::string& bookFile,
                                     std::string_view shop) {
    // The book's file name alone is not enough: two PCs each have a company-1.
    return chosen / pathFromUtf8(pathFromUtf8(bookFile).stem().string() + "-" + shopSlug(shop));
}

std::vector<BackupFile> listBackupFiles(db::Conn& book, const std::string& bookFile, const fs::path& mainFolder) {
    std::vector<BackupFile> files;
    listFolder(mainFolder, Where::Main, files);
    const std::string second = secondFolderSetting(book);
    if (!second.empty())
        listFolder(BackupService::secondFolder(pathFromUtf8(second), bookFile, shopName(book)), Where::Second, files);
    std::sort(files.begin(), files.end(), [](const BackupFile& a, const BackupFile& b) {
        return std::tie(a.at, a.name) > std::tie(b.at, b.name);
    });
    if (files.size() > kMaxListed) files.resize(kMaxListed);
    return files;
}

void BackupService::saveFullCopy(const std::shared_ptr<db::Book>& book, const fs::path& destination) {
    if (!book) throw std::runtime_error("no book is open");
    const std::uint64_t ticket = m_state->ticket();
    std::lock_guard hold(m_state->chain);
    if (m_state->cancelled(ticket)) throw BackupCancelled();
    const Clock& clock = m_state->clock;
    // Straight into a ".part" beside the destination, so a pulled pendrive
    // or a full disk leaves no half file under the name the user chose.
    const fs::path part = withSuffix(destination, ".part");
    std::error_code ec;
    try {
        book->backup(utf8FromPath(part), m_state->pieces(ticket));
        db::publish(m_state->steps, part, destination);
    } catch (...) {
        fs::remove(part, ec);
        std::rethrow_exception(db::diskFullOr(std::current_exception()));
    }
    try {
        book->transaction([&](db::Tx& tx) {
                safety::logActivity(tx, {std::nullopt, "backup.full", "", std::nullopt,
                                         utf8FromPath(destination), std::nullopt},
                                    clock);
            })
            .get();
    } catch (...) {
        // The copy is saved; a missing log line must not make it look failed.
    }
}

bool sameShopName(std::string_view typed, std::string_view shop) {
    auto fold = [](std::string_view s) {
        icu::UnicodeString u =
            icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
        u.trim();
        u.foldCase();
        return u;
    };
    const icu::UnicodeString want = fold(shop);
    return !want.isEmpty() && fold(typed) == want;
}

void closeBusiness(db::Book& companyBook, db::Book& appBook, const CloseBusiness& request,
                   const Clock& clock) {
    if (companyBook.file() == books::kPracticeFile)
        throw std::logic_error("the practice shop cannot be closed");
    const std::string name = companyBook
                                 .run([&](db::Session& s) {
                                     if (request.actingUserId)
                                         users::requirePermission(s, *request.actingUserId,
                                                                  "backup.restore");
                                     return shopName(s);
                                 })
                                 .get();
    if (!sameShopName(request.typedName, name)) throw AppError("closeNameMismatch", {{"name", name}});
    std::error_code ec;
    if (request.fullCopy.empty() || !fs::is_regular_file(request.fullCopy, ec))
        throw AppError("closeNeedsFullCopy");

    try {
        companyBook
            .transaction([&](db::Tx& tx) {
                safety::logActivity(
                    tx, {request.actingUserId, "company.close", "", std::nullopt, name, std::nullopt},
                    clock);
            })
            .get();
    } catch (...) {
        // Closing must not hinge on the log of a book that is about to be hidden.
    }
    appBook
        .execute(R"(
            UPDATE companies
            SET closed_at = ?
            WHERE id = ?)",
                 {nowIso(clock), request.companyId})
        .get();
}

}  // namespace app::backup
