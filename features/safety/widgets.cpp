/*
 * Fetches strings by key from the "safety" text section, filling in args.
 */
#include "features/safety/widgets.h"

namespace features::safety {

QString safetyText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args) {
    return ui.text("safety", key, args);
}

}  // namespace features::safety
