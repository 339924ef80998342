#include <QApplication>
#include <cstdio>
#include <exception>

#include "host/app_folder.h"
#include "host/db/db_host.h"
#include "host/main_window.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName("Tarlo");
    QApplication::setOrganizationName("");
    try {
        host::db::DbHost db(host::appFolder());
        host::MainWindow window;
        window.show();
        return QApplication::exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error while running Tarlo: %s\n", e.what());
        return 1;
    }
}
