#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace app {

// Paths cross our interfaces as UTF-8 text; these convert without the
// platform's narrow code page getting in the way (it is not UTF-8 on Windows).
inline std::filesystem::path pathFromUtf8(std::string_view s) {
    return std::filesystem::path(std::u8string(s.begin(), s.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

}  // namespace app
