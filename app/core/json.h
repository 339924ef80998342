#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace app {

// JSON text of a value; an absent value is "null".
std::string encodeJson(const std::optional<nlohmann::json>& value);
// JSON text of values copied from rows of the book (a bill's kept version,
// a trashed record, the activity log). A row saved before texts were checked
// on writing may hold bytes that are not UTF-8; those become U+FFFD instead
// of failing the change that keeps the copy, so such a bill can still be
// changed, cancelled and undone.
std::string encodeRowJson(const nlohmann::json& value);
// The value in `text`, or `fallback` when there is no text or it is not valid JSON.
nlohmann::json decodeJson(const std::optional<std::string>& text, nlohmann::json fallback);

}  // namespace app
