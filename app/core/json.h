#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace app {

// JSON text of a value; an absent value is "null".
std::string encodeJson(const std::optional<nlohmann::json>& value);
// The value in `text`, or `fallback` when there is no text or it is not valid JSON.
nlohmann::json decodeJson(const std::optional<std::string>& text, nlohmann::json fallback);

}  // namespace app
