#include "host/main_window.h"

#include <QCloseEvent>
#include <QPointer>
#include <memory>

namespace host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("main");
    setWindowTitle("Tarlo");
    setMinimumSize(1024, 640);
    resize(1366, 768);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_closing == Closing::Done || !m_beforeClose) {
        QMainWindow::closeEvent(event);
        return;
    }
    if (m_closing == Closing::Waiting) {
        event->ignore();
        return;
    }
    m_closing = Closing::Waiting;
    // Work that ends at once lets this very close go ahead: a close started
    // from inside it would be a second one the first then cancels, and
    // quitting would hang on the window that refused.
    auto waiting = std::make_shared<bool>(false);
    QPointer<MainWindow> self(this);
    m_beforeClose([self, waiting] {
        // Through data(): optimised builds warn on QPointer's own operator->.
        if (MainWindow* window = self.data()) {
            window->m_closing = Closing::Done;
            if (*waiting) window->close();
        }
    });
    if (m_closing == Closing::Done) {
        QMainWindow::closeEvent(event);
        return;
    }
    *waiting = true;
    event->ignore();
}

}  // namespace host
