#pragma once

#include <QApplication>
#include <exception>
#include <functional>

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
    // Told of an error stopped here, with the object whose event raised it.
    using OnFailure = std::function<void(QObject* receiver, std::exception_ptr error)>;

    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    void setOnFailure(OnFailure onFailure) { m_onFailure = std::move(onFailure); }

private:
    OnFailure m_onFailure;
};

}  // namespace host
