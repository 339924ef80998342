#pragma once

#include <QTimer>
#include <filesystem>
#include <memory>

#include "app/backup/backup.h"
#include "app/books/lifecycle.h"
#include "app/core/background.h"
#include "app/core/clock.h"
#include "app/core/preferences.h"
#include "app/db/current_book.h"
#include "app/text/current_language.h"
#include "app/text/texts.h"
#include "features/safety/services.h"
#include "host/db/db_host.h"
#include "host/folder_allowance.h"
#include "host/main_window.h"
#include "shell/app_shell.h"
#include "shell/auto_backup.h"
#include "shell/navigation.h"
#include "shell/qt_texts.h"

namespace host {

// What differs between the running program and a test of it.
struct ProgramSetup {
    std::filesystem::path folder;  // the app folder holding every book
    app::Preferences& preferences;
    const app::Clock& clock;
};

// The whole program, assembled once: main() and the screen tests build the
// same thing. Members are made in the order they depend on each other: the
// background owner before the database host, the window last, so that the
// window goes first and the background work is joined before anything it
// uses is destroyed.
class Program {
public:
    explicit Program(const ProgramSetup& setup);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the window and begins start-up (the app book opens off the UI thread).
    void start();

    app::Background background;
    app::Preferences& preferences;
    const app::Clock& clock;
    db::DbHost db;
    const app::text::Texts texts;
    app::text::CurrentLanguage language;
    shell::QtTexts qtTexts{language};  // Qt's own buttons and dialogs in the same language
    app::db::CurrentBook current;
    app::books::Lifecycle lifecycle;
    FolderAllowance folders;
    app::backup::BackupService backups;
    shell::AutoBackup autoBackup;
    features::safety::Services safety;
    shell::ScreenRegistry registry;
    MainWindow window;
    shell::AppShell* shell = nullptr;  // owned by the window

private:
    QTimer m_heartbeat;
};

}  // namespace host
