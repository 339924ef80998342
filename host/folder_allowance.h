#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace host {

// The folders the file service may read and write, for the life of the
// process. A folder is allowed only after the user chose it in a folder dialog
// (noteChosen), never a filesystem root, and paths are compared by canonical
// path components, so "/media/usb2" is not inside "/media/usb".
class FolderAllowance {
public:
    // Recorded by the folder dialog for each folder it returns.
    void noteChosen(const std::string& folder);
    // fs_allow_dir. Throws with "folder must be an absolute path" or a scope error text.
    void allow(const std::string& folder);
    bool isAllowed(const std::string& path) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::filesystem::path> m_chosen;
    std::vector<std::filesystem::path> m_allowed;
};

}  // namespace host
