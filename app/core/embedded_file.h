#pragma once

#include <span>
#include <string_view>

namespace app {

// A file compiled into the program: its name without extension and its bytes.
struct EmbeddedFile {
    std::string_view name;
    std::string_view data;
};

}  // namespace app
