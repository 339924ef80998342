#include "host/main_window.h"

#include <QCloseEvent>
#include <QPointer>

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
    event->ignore();
    if (m_closing == Closing::Waiting) return;
    m_closing = Closing::Waiting;
    QPointer<MainWindow> self(this);
    m_beforeClose([self] {
        // Through data(): optimised builds warn on QPointer's own operator->.
        if (MainWindow* window = self.data()) {
            window->m_closing = Closing::Done;
            window->close();
        }
    });
}

}  // namespace host
