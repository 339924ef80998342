/*
 * Declares purchaseText, the purchase screens' text lookup by key; args default to empty.
 */
#pragma once

#include <QString>
#include <string_view>

#include "app/core/errors.h"
#include "shell/ui_context.h"

namespace features::purchase {

QString purchaseText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {});

}  // namespace features::purchase
