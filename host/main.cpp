#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>

#include "app/backup/backup.h"
#include "app/books/lifecycle.h"
#include "app/core/clock.h"
#include "app/core/fs_path.h"
#include "app/db/current_book.h"
#include "app/text/current_language.h"
#include "features/home/routes.h"
#include "features/safety/routes.h"
#include "features/setup/routes.h"
#include "host/app_folder.h"
#include "host/db/db_host.h"
#include "host/folder_allowance.h"
#include "host/main_window.h"
#include "host/preferences_store.h"
#include "shell/app_shell.h"
#include "shell/auto_backup.h"
#include "shell/live_query.h"

namespace {

// Folders the user picked in a folder dialog on this PC, kept across runs: the
// pendrive folder chosen last week stays reachable, while a folder named only
// inside a book (a copy restored from another PC) does not.
constexpr const char* kChosenFolders = "tarlo.folders";

std::vector<std::string> chosenFolders(const app::Preferences& preferences) {
    std::vector<std::string> out;
    const auto stored = preferences.get(kChosenFolders);
    if (!stored) return out;
    const auto list = nlohmann::json::parse(*stored, nullptr, false);
    if (!list.is_array()) return out;
    for (const auto& f : list)
        if (f.is_string()) out.push_back(f.get<std::string>());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Tarlo");
    QApplication::setOrganizationName("");
    // --grab FILE writes a picture of the window once it has been shown, and
    // quits: how screens are checked at each size and language without a display.
    QCommandLineParser options;
    const QCommandLineOption grab("grab", "Save a picture of the window to FILE and quit.", "FILE");
    const QCommandLineOption size("size", "Window size, e.g. 1024x640.", "WxH", "1366x768");
    options.addOptions({grab, size});
    options.process(qapp);
    try {
        host::PreferencesStore preferences;
        host::db::DbHost db(host::appFolder());
        const app::SystemClock clock;
        const app::text::Texts texts;
        app::text::CurrentLanguage language(preferences, texts);
        app::db::CurrentBook current(shell::postToUi);
        app::books::Lifecycle lifecycle(db, current, clock);

        host::FolderAllowance folders;
        for (const auto& f : chosenFolders(preferences)) folders.noteChosen(f);
        app::backup::BackupService backups(
            clock, [&folders](const std::filesystem::path& p) { folders.allow(app::utf8FromPath(p)); });
        shell::AutoBackup autoBackup(current, backups, [&lifecycle] {
            return lifecycle.phase() == app::books::Phase::Pin || lifecycle.phase() == app::books::Phase::Ready;
        });
        features::safety::Services safety{lifecycle, backups, autoBackup, {}, {}};
        safety.folderChosen = [&folders, &preferences](const std::filesystem::path& p) {
            const std::string folder = app::utf8FromPath(p);
            folders.noteChosen(folder);
            auto list = chosenFolders(preferences);
            if (std::find(list.begin(), list.end(), folder) == list.end()) list.push_back(folder);
            preferences.set(kChosenFolders, nlohmann::json(list).dump());
        };

        shell::ScreenRegistry registry;
        features::home::registerRoutes(registry);
        features::safety::registerRoutes(registry, safety);
        features::setup::registerRoutes(registry, lifecycle);

        host::MainWindow window;
        auto* appShell = new shell::AppShell({current, clock, language}, lifecycle, registry, preferences);
        appShell->setSetupWizard(features::setup::newShopWizard);
        window.setCentralWidget(appShell);
        safety.phaseChanged = [appShell] { appShell->refreshPhase(); };
        // The session ends, then the closing backup gets at most 8 seconds and
        // the window goes. Ending the session first: a copy still running after
        // the 8 seconds must not hold the window on the book's queue.
        window.setBeforeClose([&autoBackup, &lifecycle](std::function<void()> proceed) {
            lifecycle.endSession();
            autoBackup.closing(std::move(proceed));
        });
        // The session heartbeat; a session the owner ended locks this screen.
        QTimer heartbeat;
        heartbeat.setInterval(std::chrono::minutes(3));
        QObject::connect(&heartbeat, &QTimer::timeout, appShell, [&lifecycle, appShell] {
            if (!lifecycle.heartbeat()) appShell->refreshPhase();
        });
        heartbeat.start();
        const QStringList wh = options.value(size).split('x');
        if (wh.size() == 2) window.resize(wh[0].toInt(), wh[1].toInt());
        window.show();
        appShell->start();
        if (options.isSet(grab)) {
            // How long the first screen took, for checking start-up on big books.
            QTimer::singleShot(0, &window, [&] {
                std::printf("first screen after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
                std::fflush(stdout);
            });
            QTimer::singleShot(500, &window, [&] {
                window.grab().save(options.value(grab));
                QApplication::quit();
            });
        }
        const int rc = QApplication::exec();
        current.set(nullptr);
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Tarlo: %s\n", e.what());
        return 1;
    }
}
