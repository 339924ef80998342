#include <QApplication>
#include <cstdio>
#include <exception>

#include "app/books/lifecycle.h"
#include "app/core/clock.h"
#include "app/db/current_book.h"
#include "app/text/current_language.h"
#include "features/home/routes.h"
#include "host/app_folder.h"
#include "host/db/db_host.h"
#include "host/main_window.h"
#include "host/preferences_store.h"
#include "shell/app_shell.h"
#include "shell/live_query.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Tarlo");
    QApplication::setOrganizationName("");
    try {
        host::PreferencesStore preferences;
        host::db::DbHost db(host::appFolder());
        const app::SystemClock clock;
        const app::text::Texts texts;
        app::text::CurrentLanguage language(preferences, texts);
        app::db::CurrentBook current(shell::postToUi);
        app::books::Lifecycle lifecycle(db, current, clock);

        shell::ScreenRegistry registry;
        features::home::registerRoutes(registry);

        host::MainWindow window;
        auto* appShell = new shell::AppShell({current, clock, language}, lifecycle, registry, preferences);
        window.setCentralWidget(appShell);
        window.show();
        appShell->start();
        const int rc = QApplication::exec();
        current.set(nullptr);
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Tarlo: %s\n", e.what());
        return 1;
    }
}
