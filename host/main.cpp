#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <exception>

#include "app/core/clock.h"
#include "host/app_folder.h"
#include "host/application.h"
#include "host/preferences_store.h"
#include "host/program.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    host::Application qapp(argc, argv);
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
        const app::SystemClock clock;
        host::Program program({host::appFolder(), preferences, clock});
        const QStringList wh = options.value(size).split('x');
        if (wh.size() == 2) program.window.resize(wh[0].toInt(), wh[1].toInt());
        program.start();
        if (options.isSet(grab)) {
            // How long the first screen took, for checking start-up on big books.
            QTimer::singleShot(0, &program.window, [&] {
                std::printf("first screen after %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
                std::fflush(stdout);
            });
            QTimer::singleShot(500, &program.window, [&] {
                program.window.grab().save(options.value(grab));
                QApplication::quit();
            });
        }
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Tarlo: %s\n", e.what());
        return 1;
    }
}
