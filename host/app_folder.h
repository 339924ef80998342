#pragma once

#include <filesystem>

namespace host {

// The per-user application-data folder of the program (roaming AppData on
// Windows, XDG data home elsewhere). Needs the application name set first.
std::filesystem::path appFolder();

}  // namespace host
