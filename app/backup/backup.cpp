#include "app/backup/backup.h"

#include <unicode/unistr.h>

#include <algorithm>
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

std::string describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "unknown failure";
    }
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    fs::path out = p;
    out += pathFromUtf8(suffix);
    return out;
}

// Makes one copy under a fresh name in `folder`. The copy is written as
// ".part" and renamed only once complete, so a copy cut short by a crash or
// a full disk never carries a backup's name.
fs::path makeCopy(db::Book& book, const fs::path& folder, const std::string& shop,
                  Clock::TimePoint at) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const fs::path target = folder / pathFromUtf8(backupFileName(shop, at, attempt));
        if (fs::exists(target, ec)) continue;
        const fs::path part = withSuffix(target, ".part");
        fs::remove(part, ec);
        try {
            book.backup(utf8FromPath(part));
        } catch (...) {
            fs::remove(part, ec);
            throw;
        }
        fs::rename(part, target, ec);
        if (ec) {
            const std::string why = ec.message();
            fs::remove(part, ec);
            throw std::runtime_error("could not name the backup " + utf8FromPath(target) + ": " + why);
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

    BackupResult run(const std::shared_ptr<db::Book>& book, BackupKind kind);
    fs::path mainFolder(const db::Book& book) const {
        const fs::path file = pathFromUtf8(book.commands().dbPath(book.connectionString()));
        return file.parent_path() / "backups" / pathFromUtf8(book.file()).stem();
    }

    const Clock& clock;
    AllowFolder allowFolder;
    std::mutex chain;  // held for a whole backup: one at a time, whoever asks
    std::mutex allowedLock;
    std::set<fs::path> allowed;
};

BackupResult BackupService::State::run(const std::shared_ptr<db::Book>& book, BackupKind kind) {
    std::lock_guard hold(chain);
    BackupResult result;
    result.at = clock.now();
    if (!book) {
        result.error = "no book is open";
        return result;
    }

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
        result.path = makeCopy(*book, folder, shop, result.at);
        std::error_code ec;
        const auto size = fs::file_size(*result.path, ec);
        if (!ec) result.sizeBytes = size;
        prune(folder);
        result.ok = true;
    } catch (...) {
        result.error = describe(std::current_exception());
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
            result.secondPath = makeCopy(*book, folder, shop, result.at);
            prune(folder);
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
    return m_state->run(book, kind);
}

BackupResult BackupService::runBackup(const std::shared_ptr<db::Book>& book, BackupKind kind, std::stop_token) {
    return runBackup(book, kind);
}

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
    std::lock_guard hold(m_state->chain);
    const Clock& clock = m_state->clock;
    const fs::path folder = m_state->mainFolder(*book);
    std::error_code ec;
    fs::create_directories(folder, ec);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        clock.now().time_since_epoch())
                        .count();
    const fs::path temp = folder / ("full-" + std::to_string(ms) + ".tmp");
    const fs::path part = withSuffix(destination, ".part");
    try {
        book->backup(utf8FromPath(temp));
        // Through a ".part" beside the destination, so a pulled pendrive
        // leaves no half file under the name the user chose.
        fs::copy_file(temp, part, fs::copy_options::overwrite_existing);
        if (fs::file_size(part) != fs::file_size(temp))
            throw std::runtime_error("the copy on " + utf8FromPath(destination) + " is incomplete");
        fs::rename(part, destination);
    } catch (...) {
        fs::remove(temp, ec);
        fs::remove(part, ec);
        throw;
    }
    fs::remove(temp, ec);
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
