#pragma once

#include <string>

#include "app/db/commands.h"

namespace app::db {

// Removes a closed book's file and then its "-wal" and "-shm" files. Refuses
// while the book is registered. When the main file exists but cannot be
// removed, the other two are left alone: without them its last committed
// writes would be lost.
void deleteBookFiles(Commands& cmds, const std::string& file);

}  // namespace app::db
