#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "host/application.h"

namespace tarlo::test {

// The one application object of a widget test program. Never destroyed: Qt's
// own objects must not go after the statics they use at exit.
inline QApplication& qtApp() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static auto* app = new host::Application(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds (work on a book's worker posts its
// answer back to the UI thread) or `ms` have passed; says whether it holds.
inline bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Widgets let go with deleteLater() are really gone, as in the running program.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return done();
}

}  // namespace tarlo::test
