#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "app/core/errors.h"
#include "app/text/language.h"
#include "app/text/text_source.h"
#include "app/text/text_table.h"

namespace app::text {

// The texts of every language, read from their source on first use of the
// language (all namespaces at once) and kept for the life of the object.
// Safe to use from any thread: a worker may word an error while the screen
// thread reads other texts.
class Texts {
public:
    Texts();  // the texts built into the program
    explicit Texts(std::shared_ptr<const TextSource> source);
    Texts(const Texts&) = delete;
    Texts& operator=(const Texts&) = delete;

    // The text of `key`, from the first language along the fallback chain that
    // has it, its plural form chosen by `values["count"]` and its placeholders
    // filled. With no language having it, the key itself.
    std::string text(Language language, std::string_view nameSpace, std::string_view key,
                     const TextArgs& values = {}) const;
    // Whether the language itself (no fallback) has the key.
    bool hasText(Language language, std::string_view nameSpace, std::string_view key) const;

    // Reads the language's texts unless they are in memory already.
    void load(Language language) const;
    bool isLoaded(Language language) const;

private:
    const LanguageTexts& tables(Language language) const;

    std::shared_ptr<const TextSource> m_source;
    mutable std::array<std::once_flag, kLanguageCount> m_once;
    mutable std::array<LanguageTexts, kLanguageCount> m_tables;
    mutable std::array<std::atomic<bool>, kLanguageCount> m_loaded{};
};

// Fills `{name}` and `{name:format}` from `values`: integers by the format
// (`inr`, `inr0`, `inr2` take paise, `qty` milli-units, `num` and a bare
// `{count}` get Indian grouping, anything else the plain number), text values
// as they are. A placeholder without a value stays as written.
std::string fillPlaceholders(std::string_view text, const TextArgs& values);

}  // namespace app::text
