/*
 * Reads the three backup settings with their defaults, decides from them and the newest backup
 * whether the evening backup is due, and gathers the status the backup screen shows. Both setters
 * go through one helper that checks the user's right, writes the setting and logs it, all inside
 * the caller's transaction.
 */
#include "app/backup/backup_settings.h"

#include "app/backup/backup.h"
#include "app/backup/backup_names.h"
#include "app/company/settings.h"
#include "app/safety/activity_log.h"
#include "app/users/users.h"

namespace app::backup {

bool BackupSettings::operator==(const BackupSettings&) const = default;

BackupSettings readBackupSettings(db::Conn& book) {
    BackupSettings s;
    const auto on = company::readSetting(book, "backup.auto", true);
    // The evening backup stays on unless the stored value is exactly boolean false; a missing
    // value or another JSON type leaves it on.
    s.autoOn = !(on && on->is_boolean() && !on->get<bool>());
    const auto time = company::readSetting(book, "backup.time", "20:00");
    // A stored value that is not a string keeps the struct's default.
    if (time && time->is_string()) s.time = time->get<std::string>();
    const auto folder = company::readSetting(book, "backup.folder", "");
    if (folder && folder->is_string()) s.folder = folder->get<std::string>();
    return s;
}

bool autoBackupDue(db::Conn& book, Clock::TimePoint now) {
    const auto s = readBackupSettings(book);
    return eveningBackupDue(now, lastBackupAt(book), s.time, s.autoOn ? AutoBackup::On : AutoBackup::Off);
}

BackupStatus readBackupStatus(db::Conn& book) {
    BackupStatus st;
    st.lastAt = lastBackupAt(book);
    st.settings = readBackupSettings(book);
    const auto practice = book.select(R"(
        SELECT is_practice
        FROM company
        WHERE id = 1)");
    // No company row with id 1, or any is_practice other than 1, reads as not practice.
    st.practice = !practice.empty() && practice[0]["is_practice"].toInt() == 1;
    return st;
}

namespace {

void saveSetting(db::Tx& tx, std::int64_t userId, std::string_view key, const nlohmann::json& value,
                 const std::string& summary, const Clock& clock) {
    // This runs first, so a user without the right throws before anything is written or logged.
    users::requirePermission(tx, userId, "backup.restore");
    company::writeSetting(tx, key, value, clock);
    safety::logActivity(
        tx, {userId, "settings.save", "setting", std::nullopt, summary, nlohmann::json{{"keys", {key}}}}, clock);
}

}  // namespace

void setAutoBackup(db::Tx& tx, std::int64_t userId, bool on, const Clock& clock) {
    saveSetting(tx, userId, "backup.auto", on, on ? "Turned on evening backup" : "Turned off evening backup", clock);
}

void setBackupFolder(db::Tx& tx, std::int64_t userId, const std::string& folder, const Clock& clock) {
    saveSetting(tx, userId, "backup.folder", folder,
                folder.empty() ? "Removed pendrive folder" : "Pendrive folder set to " + folder, clock);
}

}  // namespace app::backup
