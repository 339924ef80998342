#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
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

        shell::ScreenRegistry registry;
        features::home::registerRoutes(registry);

        host::MainWindow window;
        auto* appShell = new shell::AppShell({current, clock, language}, lifecycle, registry, preferences);
        window.setCentralWidget(appShell);
        const QStringList wh = options.value(size).split('x');
        if (wh.size() == 2) window.resize(wh[0].toInt(), wh[1].toInt());
        window.show();
        appShell->start();
        if (options.isSet(grab)) {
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
