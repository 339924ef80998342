#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The per-user, per-machine key-value store (`tarlo.lang`, `tarlo.theme`,
// `tarlo.prefs`). The host keeps it in the platform's settings store.
class Preferences {
public:
    virtual ~Preferences() = default;
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    virtual void set(std::string_view key, const std::string& value) = 0;
};

}  // namespace app
