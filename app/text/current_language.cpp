/*
 * Keeps the user's language in an atomic so that get and text can read it without a lock, loads
 * that language's texts before switching, and saves every change to the preferences. Listeners sit
 * in a mutex-guarded map keyed by an increasing id, and that id is what the removal function
 * returned by listen erases.
 */
#include "app/text/current_language.h"

#include <vector>

namespace app::text {

Language storedLanguage(const Preferences& preferences) {
    const auto stored = preferences.get(kLanguagePreference);
    if (!stored) return kDefaultLanguage;
    return languageFromCode(*stored).value_or(kDefaultLanguage);
}

CurrentLanguage::CurrentLanguage(Preferences& preferences, const Texts& texts)
    : m_preferences(preferences), m_texts(texts), m_language(storedLanguage(preferences)) {}

Language CurrentLanguage::get() const { return m_language.load(); }

void CurrentLanguage::set(Language language) {
    // Returning early means that choosing the same language again reloads nothing, rewrites no
    // preference and notifies no listener.
    if (language == get()) return;
    m_texts.load(language);
    m_language.store(language);
    m_preferences.set(kLanguagePreference, std::string(languageCode(language)));
    // Listeners are copied under the lock and called after it is released, so a listener may call
    // listen or a removal function without blocking on the non-recursive mutex.
    std::vector<Listener> listeners;
    {
        const std::lock_guard lock(m_listenersMutex);
        for (const auto& [id, listener] : m_listeners) listeners.push_back(listener);
    }
    for (const auto& listener : listeners) listener(language);
}

std::function<void()> CurrentLanguage::listen(Listener listener) {
    const std::lock_guard lock(m_listenersMutex);
    const std::uint64_t id = m_nextListener++;
    m_listeners.emplace(id, std::move(listener));
    // The remover captures this, so it must run while the CurrentLanguage is still alive. Calling
    // it twice only erases an id that is already gone.
    return [this, id] {
        const std::lock_guard removing(m_listenersMutex);
        m_listeners.erase(id);
    };
}

std::string CurrentLanguage::text(std::string_view nameSpace, std::string_view key,
                                  const TextArgs& values) const {
    return m_texts.text(get(), nameSpace, key, values);
}

}  // namespace app::text
