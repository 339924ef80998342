#pragma once

#include <cstdint>
#include <string>

#include "app/text/language.h"

namespace app::text {

// The plural category ("one", "other", ...) that `count` takes under the
// plural rules the language follows (ICU's data). The caller decides about
// `zero`: ICU gives it to no language we offer.
std::string pluralCategory(Language language, std::int64_t count);

}  // namespace app::text
