/*
 * Turns the compiled-in text files of each language into parsed tables. filesOf picks a language's
 * file list, EmbeddedTextSource::load parses each file into the table of its namespace, and
 * embeddedTextSource hands out one shared source.
 */
#include "app/text/embedded_texts.h"

#include <string>

#include "app/text/text_source.h"

namespace app::text {

namespace {

std::span<const embedded::File> filesOf(Language language) {
    using namespace embedded;
    switch (language) {
        case Language::En: return filesEn();
        case Language::Hi: return filesHi();
        case Language::Hinglish: return filesHinglish();
        case Language::Mr: return filesMr();
        case Language::Gu: return filesGu();
        case Language::Bn: return filesBn();
        case Language::Te: return filesTe();
        case Language::Ta: return filesTa();
        case Language::Kn: return filesKn();
        case Language::Ml: return filesMl();
        case Language::Or: return filesOr();
        case Language::Pa: return filesPa();
    }
    // Reached only for a value outside the enum; the empty list makes load return no namespaces
    // instead of failing.
    return {};
}

class EmbeddedTextSource final : public TextSource {
public:
    LanguageTexts load(Language language) const override {
        LanguageTexts texts;
        for (const auto& file : filesOf(language)) {
            try {
                texts.emplace(file.name, parseTextTable(file.data));
            } catch (const TextFileError& e) {
                // Adds the file's path, e.g. "i18n/hi/errors.json: ...", to the parse error; the
                // first bad file ends the whole load.
                throw TextFileError("i18n/" + std::string(languageCode(language)) + "/" +
                                    std::string(file.name) + ".json: " + e.what());
            }
        }
        return texts;
    }
};

}  // namespace

std::shared_ptr<const TextSource> embeddedTextSource() {
    // A function-local static is initialised once, thread-safely, on first call, and every caller
    // shares it.
    static const auto source = std::make_shared<const EmbeddedTextSource>();
    return source;
}

}  // namespace app::text
