#pragma once

#include <cstdint>
#include <string>

#include "app/text/language.h"

namespace app::text {

// The plural category ("zero", "one", "other", ...) that `count` takes: a
// count of exactly 0 is `zero` in every language ("No bills yet" reads better
// than "0 bills"); any other count follows the plural rules of the language
// (ICU's data). A text without the category's form uses its `other` form, so
// 0 never borrows the `one` form ICU gives it in Hindi and others.
std::string pluralCategory(Language language, std::int64_t count);

}  // namespace app::text
