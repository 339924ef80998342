#pragma once

#include <filesystem>
#include <functional>

#include "app/backup/backup.h"
#include "app/books/lifecycle.h"

namespace shell {
class AutoBackup;
}

namespace features::safety {

// What the safety and settings screens need beyond a screen's context: the
// books' life (who is signed in, reopening after a restore), the backups,
// and two hooks into the window. Owned by the program; outlives every screen.
struct Services {
    app::books::Lifecycle& lifecycle;
    app::backup::BackupService& backups;
    shell::AutoBackup& autoBackup;
    // The pendrive folder the user has just picked in the folder dialog: the
    // backups may write there from now on, in this run and later ones.
    std::function<void(const std::filesystem::path&)> folderChosen;
    // The open book or the sign-in changed under the shell (restore, closing
    // the business, the practice shop): it shows the picker or the PIN screen.
    std::function<void()> phaseChanged;
};

}  // namespace features::safety
