#include "host/application.h"

#include <cstdio>
#include <exception>

namespace host {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tarlo: stopped an error in event %d: %s\n", static_cast<int>(event->type()), e.what());
    } catch (...) {
        std::fprintf(stderr, "Tarlo: stopped an unknown error in event %d\n", static_cast<int>(event->type()));
    }
    return false;
}

}  // namespace host
