#pragma once

#include <QString>
#include <string_view>

#include "app/text/texts.h"
#include "shell/ui_context.h"

namespace features::parties {

QString partyText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {});

// A state of the GST table by its name in the interface language; empty for
// an empty or unknown code.
QString stateName(const shell::UiContext& ui, std::string_view code);

}  // namespace features::parties
