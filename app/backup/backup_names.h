#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"

namespace app::backup {

inline constexpr std::size_t kKeepBackups = 30;

// "sharma-general-store": the shop name folded to a–z, 0–9 and "-", at most
// 40 characters; "shop" when nothing of it survives (a name only in Devanagari).
std::string shopSlug(std::string_view shopName);

// "20261214-113000" in local time.
std::string stamp(Clock::TimePoint at);
// Reads a stamp as local time; nothing when it is not a real date and time.
std::optional<Clock::TimePoint> parseStamp(std::string_view text);

// "tarlo-<slug>-<stamp>.db"; attempt 1 and later add "-2", "-3", … so that
// a second backup within the same second gets a name of its own.
std::string backupFileName(std::string_view shopName, Clock::TimePoint at, int attempt = 0);

struct BackupName {
    Clock::TimePoint at;
    int counter = 1;  // 1 when the name carries none
};
// Only names this program makes parse; every other file is left alone.
std::optional<BackupName> parseBackupName(std::string_view fileName);

// The names to delete so that the newest `keep` backups stay. Names that do
// not parse are never in the result.
std::vector<std::string> pickToPrune(const std::vector<std::string>& names,
                                     std::size_t keep = kKeepBackups);

// At least 100 bytes beginning "SQLite format 3\0": worth opening at all.
bool looksLikeSqlite(std::string_view firstBytes);

enum class AutoBackup { Off, On };

// Minutes after midnight of "H:MM" or "HH:MM"; anything else (including
// "7:5" and "24:00") is 20:00.
int backupTimeMinutes(std::string_view text);

// The evening rule: never twice on one local day; at once when the last
// backup is two or more calendar days old or there is none; otherwise once
// the local clock reaches `time`.
bool eveningBackupDue(Clock::TimePoint now, std::optional<Clock::TimePoint> last,
                      std::string_view time, AutoBackup autoBackup);

// "shop.db" + ".part": a name beside the file, for its temporary copy or its side files.
std::filesystem::path withSuffix(const std::filesystem::path& p, std::string_view suffix);
// The failure's own words, for the log and the `backups` row (never shown as is).
std::string describe(const std::exception_ptr& e);

}  // namespace app::backup
