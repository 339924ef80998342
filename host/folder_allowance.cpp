/*
 * Holds, under one mutex, the canonical folders returned by a dialog and the subset the caller has
 * allowed, and answers whether a path lies inside an allowed folder. Both sides pass through
 * weakly_canonical, so links and ".." steps are resolved before any comparison.
 */
#include "host/folder_allowance.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "app/core/fs_path.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// Canonical form of an existing folder, or of the nearest existing parent with
// the rest appended, so a file about to be created can be checked too.
fs::path canonicalOrEmpty(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    // On failure the empty path is returned, and every caller treats empty as a refusal.
    if (ec) return {};
    return c.lexically_normal();
}

// True when every component of folder matches the same position in path; "/media/usb2/a.db"
// against "/media/usb" fails at "usb2" versus "usb".
bool within(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

}  // namespace

void FolderAllowance::noteChosen(const std::string& folder) {
    const fs::path c = canonicalOrEmpty(app::pathFromUtf8(folder));
    if (c.empty()) return;
    std::lock_guard lock(m_mutex);
    m_chosen.insert(c);
}

void FolderAllowance::allow(const std::string& folder) {
    const fs::path p = app::pathFromUtf8(folder);
    if (!p.is_absolute()) throw std::runtime_error("folder must be an absolute path");
    const fs::path c = canonicalOrEmpty(p);
    // Comparing with root_path refuses a bare root such as "/" even after the user chose it.
    if (c.empty() || c == c.root_path())
        throw std::runtime_error("folder is not allowed: " + folder);
    std::lock_guard lock(m_mutex);
    if (!m_chosen.contains(c))
        throw std::runtime_error("folder was not chosen by the user: " + folder);
    // An already allowed folder is skipped, so calling allow twice leaves one entry.
    if (std::find(m_allowed.begin(), m_allowed.end(), c) == m_allowed.end())
        m_allowed.push_back(c);
}

bool FolderAllowance::isAllowed(const std::string& path) const {
    const fs::path p = app::pathFromUtf8(path);
    if (!p.is_absolute()) return false;
    const fs::path c = canonicalOrEmpty(p);
    if (c.empty()) return false;
    std::lock_guard lock(m_mutex);
    return std::any_of(m_allowed.begin(), m_allowed.end(),
                       [&](const fs::path& f) { return within(c, f); });
}

}  // namespace host
