#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app::text {

// An integer placeholder value as its format asks (see fillPlaceholders).
std::string formatValue(std::int64_t value, std::string_view name, std::string_view format);

}  // namespace app::text
