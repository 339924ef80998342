#pragma once

#include <QComboBox>
#include <functional>
#include <optional>

#include "app/text/language.h"
#include "app/users/users.h"
#include "shell/ui_context.h"

namespace shell {

// Switches the whole program to `language` at once and writes the change to
// the open book's activity log for `user`. Choosing the language already in
// use does nothing.
void chooseLanguage(const UiContext& ui, const std::optional<app::users::User>& user, app::text::Language language);

// The twelve languages by their own names, the current one chosen; choosing
// another switches the program for whoever `who` names then.
using WhoActs = std::function<std::optional<app::users::User>()>;
QComboBox* languageBox(const UiContext& ui, WhoActs who, QWidget* parent);

}  // namespace shell
