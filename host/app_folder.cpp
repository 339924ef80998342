/*
 * Asks Qt for the per-user writable data folder and converts it through UTF-16 into a path.
 */
#include "host/app_folder.h"

#include <QStandardPaths>
#include <QString>

namespace host {

std::filesystem::path appFolder() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return std::filesystem::path(dir.toStdU16String());
}

}  // namespace host
