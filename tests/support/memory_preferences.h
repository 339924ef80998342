/*
 * Keeps preferences in a std::map for the life of the object.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/preferences.h"

namespace tarlo::test {

// A preference store that forgets everything when the test ends.
class MemoryPreferences final : public app::Preferences {
public:
    std::optional<std::string> get(std::string_view key) const override {
        const auto it = values.find(std::string(key));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void set(std::string_view key, const std::string& value) override { values[std::string(key)] = value; }

    // Public so a test can seed or read values directly.
    std::map<std::string, std::string> values;
};

}  // namespace tarlo::test
