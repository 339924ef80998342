/*
 * Turns a parsed JSON value into a bound Value by its JSON type. Null and discarded become an
 * empty Value, scalars keep their own kind, and binary, arrays and objects become their compact
 * dump() text.
 */
#include "app/db/json_value.h"

#include <nlohmann/json.hpp>

namespace app::db {

Value jsonValue(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
            return {};
        case nlohmann::json::value_t::boolean:
            return Value(j.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return Value(j.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            // Kept as uint64_t rather than narrowed to int64_t.
            return Value(j.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return Value(j.get<double>());
        case nlohmann::json::value_t::string:
            return Value(j.get_ref<const std::string&>());
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object:
            return Value(j.dump());
    }
    // Reached only for a type outside the listed cases, which then binds as an empty Value.
    return {};
}

}  // namespace app::db
