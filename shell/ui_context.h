#pragma once

#include <QString>
#include <string>

#include "app/core/clock.h"
#include "app/db/current_book.h"
#include "app/text/current_language.h"

namespace shell {

// What every screen is handed: the open book, the clock and the user's words.
struct UiContext {
    app::db::CurrentBook& current;
    const app::Clock& clock;
    app::text::CurrentLanguage& language;

    QString text(std::string_view nameSpace, std::string_view key, const app::TextArgs& args = {}) const {
        return QString::fromStdString(language.text(nameSpace, key, args));
    }
    QString errorText(const std::exception_ptr& e) const;
};

class Navigator;
class ScreenRegistry;
class UndoToast;

// Handed to a screen when it is built; the screen copies what it keeps.
struct ScreenContext {
    UiContext ui;
    Navigator& nav;
    const ScreenRegistry& registry;
    std::string shopName;
    // The window's one undo notice; absent where a screen is built alone (tests).
    UndoToast* undo = nullptr;
};

}  // namespace shell
