#pragma once

#include <memory>

#include "app/text/language.h"
#include "app/text/text_table.h"

namespace app::text {

// Where a language's texts come from: the files embedded in the program, or a
// small fixture in tests.
class TextSource {
public:
    virtual ~TextSource() = default;
    // Every namespace of the language at once; throws TextFileError when a
    // file cannot be read.
    virtual LanguageTexts load(Language language) const = 0;
};

// The i18n/<lang>/<namespace>.json files built into the program.
std::shared_ptr<const TextSource> embeddedTextSource();

}  // namespace app::text
