#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "app/core/errors.h"
#include "app/core/preferences.h"
#include "app/text/language.h"
#include "app/text/texts.h"

namespace app::text {

inline constexpr std::string_view kLanguagePreference = "tarlo.lang";

// The language stored under `tarlo.lang`; English when nothing is stored or
// the stored value is not one of the twelve codes.
Language storedLanguage(const Preferences& preferences);

// The language the user reads the program in. Read from the preferences at
// start and written back on every change. `get` and `text` may be called from
// any thread; `set` and `listen` belong to the screen thread.
class CurrentLanguage {
public:
    using Listener = std::function<void(Language)>;

    CurrentLanguage(Preferences& preferences, const Texts& texts);

    Language get() const;
    const LanguageInfo& info() const { return languageInfo(get()); }
    std::string_view documentTag() const { return info().documentTag; }

    // Reads the language's texts first, so that no screen redraws half in
    // the old language; then stores the choice and tells the listeners.
    // Choosing the current language again does nothing.
    void set(Language language);

    // The listener is told the new language after each change; the returned
    // function removes it.
    std::function<void()> listen(Listener listener);

    std::string text(std::string_view nameSpace, std::string_view key,
                     const TextArgs& values = {}) const;
    const Texts& texts() const { return m_texts; }

private:
    Preferences& m_preferences;
    const Texts& m_texts;
    std::atomic<Language> m_language;
    std::mutex m_listenersMutex;
    std::map<std::uint64_t, Listener> m_listeners;
    std::uint64_t m_nextListener = 0;
};

}  // namespace app::text
