#include "host/main_window.h"

namespace host {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("main");
    setWindowTitle("Tarlo");
    setMinimumSize(1024, 640);
    resize(1366, 768);
}

}  // namespace host
