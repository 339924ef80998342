#pragma once

#include <optional>
#include <string>

#include "app/text/texts.h"

namespace app::safety {

// The line the activity log shows for one of its rows, in the reader's language.
std::string describeActivity(const std::string& action, const std::optional<std::string>& summary,
                             text::Language language, const text::Texts& texts);

}  // namespace app::safety
