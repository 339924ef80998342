#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/backup/backup.h"
#include "app/backup/backup_settings.h"
#include "app/backup/restore.h"
#include "features/safety/services.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

namespace features::safety {

// The copies of the open book: their state, taking one now, the evening
// switch, the pendrive folder, the list with restore, and closing the shop.
class BackupScreen : public QWidget {
    Q_OBJECT
public:
    BackupScreen(const shell::ScreenContext& context, Services& services, QWidget* parent = nullptr);
    ~BackupScreen() override;

private:
    void showStatus();
    void reloadFiles();
    void showFiles();
    void backupNow();
    void setAuto(bool on);
    void setFolder(const std::string& folder);
    void saveSetting(std::function<void(app::db::Tx&, std::int64_t userId, const app::Clock&)> write,
                     std::function<void()> after);
    void chooseFolder();
    void askRestore(const std::filesystem::path& source, const std::string& when);
    void restore(const std::filesystem::path& source, const std::string& label,
                 app::backup::OtherShop otherShop);
    void restoreFromFile();
    // Asks where, then saves; `saved` runs with the destination on success.
    void saveFullCopy(QWidget* dialogParent, std::function<void(const std::filesystem::path&)> saved);
    void closeBusiness();
    void startPracticeFresh();
    void say(const QString& text);

    shell::ScreenContext m_ctx;
    Services& m_services;
    shell::LiveQuery<app::backup::BackupStatus> m_status;
    std::function<void()> m_unlisten;
    std::vector<app::backup::BackupFile> m_files;
    bool m_running = false;
    // The copy "Backup now" just made: selected once the list shows it, so
    // Restore never acts on an older copy that happened to be selected.
    QString m_select;
    std::optional<std::filesystem::path> m_fullCopy;

    QLabel* m_last;
    QLabel* m_health;
    QLabel* m_where;
    QPushButton* m_backupNow;
    QProgressBar* m_busy;
    QLabel* m_message;
    QCheckBox* m_auto;
    QLabel* m_autoLine;
    QLabel* m_folder;
    QPushButton* m_choose;
    QPushButton* m_remove;
    QLabel* m_count;
    QListWidget* m_list;
    QLabel* m_noFiles;
    QPushButton* m_restore;
    QPushButton* m_restoreFile;
    QWidget* m_practiceCard;
    QWidget* m_closeCard;
    QPushButton* m_saveCopy;
};

}  // namespace features::safety
