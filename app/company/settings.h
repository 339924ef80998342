#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::company {

// The stored value of a company setting; a missing row or unreadable JSON gives
// `fallback`, or the built-in default when none is given, or nothing.
std::optional<nlohmann::json> readSetting(db::Conn& book, std::string_view key,
                                          std::optional<nlohmann::json> fallback = std::nullopt);
void writeSetting(db::Conn& book, std::string_view key, const nlohmann::json& value,
                  const Clock& clock);
// The built-in default of a key, or nothing when it has none.
std::optional<nlohmann::json> settingDefault(std::string_view key);

struct FeatureSwitch {
    std::string_view code;  // "SW-01"
    std::string_view key;   // "billing_counter"
};
std::span<const FeatureSwitch> featureSwitches();
// Keys on in every new book, before the shop type's group adds its own.
std::span<const std::string_view> baseSwitches();

std::map<std::string, bool> readSwitches(db::Conn& book);
// Throws when the key is not a known switch.
void setSwitch(db::Conn& book, std::string_view key, bool on, const Clock& clock);

}  // namespace app::company
