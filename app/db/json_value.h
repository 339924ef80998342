#pragma once

#include <nlohmann/json_fwd.hpp>

#include "app/db/value.h"

namespace app::db {

// Binds a JSON value by the commands' table: null → NULL, booleans → 1/0,
// numbers → INTEGER or REAL, strings → TEXT, lists and objects → compact JSON text.
Value jsonValue(const nlohmann::json& j);

}  // namespace app::db
