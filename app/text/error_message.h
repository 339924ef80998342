#pragma once

#include <exception>
#include <string>

#include "app/text/language.h"
#include "app/text/texts.h"

namespace app::text {

inline constexpr std::string_view kErrorsNamespace = "errors";

// What the user reads for any failure: the `errors` text that errorText
// chooses, in the user's language, with its values filled.
std::string errorMessage(const std::exception& error, Language language, const Texts& texts);
std::string errorMessage(const std::exception_ptr& error, Language language, const Texts& texts);

}  // namespace app::text
