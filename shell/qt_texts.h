#pragma once

#include <QTranslator>
#include <functional>
#include <span>

#include "app/text/current_language.h"

namespace shell {

// Qt's own words in the user's language. Qt ships no Indian translations, so
// the standard buttons (OK, Cancel, Yes, No, Save …), the file dialog, the
// edit menu of a text field and the other texts Qt makes itself would stay
// English; this maps each (context, source text) Qt asks for to a key of the
// `qt` text namespace and answers from the current language.
//
// Made once at start by whoever owns the language (host::Program); it
// installs itself, removes itself when destroyed, and when the language
// changes tells every window to take Qt's words again (open dialogs and
// buttons change at once; menus are built when opened).
//
// It also makes Qt use its own dialogs rather than the platform's: a native
// file dialog speaks the language of Windows, never ours.
class QtTexts final : public QTranslator {
public:
    explicit QtTexts(app::text::CurrentLanguage& language);
    ~QtTexts() override;
    QtTexts(const QtTexts&) = delete;
    QtTexts& operator=(const QtTexts&) = delete;

    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    // Never empty: Qt skips the language change notice for an empty translator.
    bool isEmpty() const override { return false; }

    // Sends the language change notice again, so that widgets take Qt's
    // words anew. Done on every change of the language already.
    static void refresh();

    struct Source {
        const char* context;
        const char* text;
        const char* key;
    };
    // Every Qt text this translates, for checks.
    static std::span<const Source> sources();

private:
    app::text::CurrentLanguage& m_language;
    std::function<void()> m_stopListening;
};

}  // namespace shell
