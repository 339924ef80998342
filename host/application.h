#pragma once

#include <QApplication>

namespace host {

// The program's application object. Qt may not be unwound by an exception
// (a slot, a timer or a posted function that throws would leave its event
// dispatch half done), so the last line of defence is here: an exception
// that escapes a handler is stopped at the event it came from, written to
// the error output, and the program goes on. Handlers still catch their
// own errors and show them in the user's words; this only keeps a missed one
// from ending the program with the books open.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace host
