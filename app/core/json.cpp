/*
 * Turns JSON values into text and back for storage, with the absent, malformed and non-UTF-8 cases
 * given fixed outcomes.
 */
#include "app/core/json.h"

namespace app {

std::string encodeJson(const std::optional<nlohmann::json>& value) {
    return value ? value->dump() : "null";
}

std::string encodeRowJson(const nlohmann::json& value) {
    // Compact output with non-ASCII kept as is; the replace handler writes U+FFFD for bad UTF-8
    // instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json decodeJson(const std::optional<std::string>& text, nlohmann::json fallback) {
    if (!text) return fallback;
    // With exceptions off, malformed or empty text gives a discarded value, which becomes the
    // fallback.
    auto parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    return parsed.is_discarded() ? fallback : parsed;
}

}  // namespace app
