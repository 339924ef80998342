#pragma once

#include <QString>
#include <string>

#include "app/core/background.h"
#include "app/core/clock.h"
#include "app/db/current_book.h"
#include "app/text/current_language.h"
#include "app/users/users.h"

namespace shell {

// What every screen is handed: the open book, the clock, the user's words and
// the owner of work that runs beside the books (shell/async.h).
struct UiContext {
    app::db::CurrentBook& current;
    const app::Clock& clock;
    app::text::CurrentLanguage& language;
    app::Background& background;

    QString text(std::string_view nameSpace, std::string_view key, const app::TextArgs& args = {}) const {
        return QString::fromStdString(language.text(nameSpace, key, args));
    }
    QString errorText(const std::exception_ptr& e) const;
};

class KeyDispatcher;
class Navigator;
class ScreenRegistry;
class UndoToast;

// Handed to a screen when it is built; the screen copies what it keeps.
struct ScreenContext {
    UiContext ui;
    Navigator& nav;
    const ScreenRegistry& registry;
    std::string shopName;
    // Who is signed in: core operations take this user's id and check the
    // right themselves.
    std::optional<app::users::User> user;
    // The window's one undo notice; absent where a screen is built alone (tests).
    UndoToast* undo = nullptr;
    // The window's keys, for a screen's own (addScreenKey); absent likewise.
    KeyDispatcher* keys = nullptr;
};

}  // namespace shell
