#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::backup {

// A shop's backup settings, each read with its default.
struct BackupSettings {
    bool autoOn = true;           // `backup.auto`: the evening backup
    std::string time = "20:00";   // `backup.time`
    std::string folder;           // `backup.folder`: the pendrive folder, empty for none
    bool operator==(const BackupSettings&) const;
};
BackupSettings readBackupSettings(db::Conn& book);

// Whether the evening backup is due now, from the settings and the newest good backup.
bool autoBackupDue(db::Conn& book, Clock::TimePoint now);

// What the backup screen shows at its top.
struct BackupStatus {
    std::optional<Clock::TimePoint> lastAt;
    BackupSettings settings;
    bool practice = false;
    bool operator==(const BackupStatus&) const = default;
};
BackupStatus readBackupStatus(db::Conn& book);

// The two settings a user changes on the backup screen. Each needs the
// `backup.restore` right of the acting user and is logged as `settings.save`.
void setAutoBackup(db::Tx& tx, std::int64_t userId, bool on, const Clock& clock);
// An empty folder removes the pendrive folder.
void setBackupFolder(db::Tx& tx, std::int64_t userId, const std::string& folder, const Clock& clock);

}  // namespace app::backup
