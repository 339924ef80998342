#include "host/application.h"

#include <cstdio>

#include "print/fonts/bundled_fonts.h"

namespace host {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // Before any widget exists, so that the first screen already measures its
    // text in the fonts it will be drawn with; the tests build this same
    // object and so see the same fonts.
    print::loadBundledFonts();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    std::exception_ptr error;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tarlo: stopped an error in event %d: %s\n", static_cast<int>(event->type()), e.what());
        error = std::current_exception();
    } catch (...) {
        std::fprintf(stderr, "Tarlo: stopped an unknown error in event %d\n", static_cast<int>(event->type()));
        error = std::current_exception();
    }
    if (m_onFailure) {
        try {
            m_onFailure(receiver, error);
        } catch (...) {
            // Reporting must not fail the same way.
        }
    }
    return false;
}

}  // namespace host
