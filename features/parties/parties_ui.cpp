/*
 * Text and state-name helpers for the parties screens; both read the interface language from the
 * shared UI context.
 */
#include "features/parties/parties_ui.h"

#include "app/tax/states.h"

namespace features::parties {

QString partyText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args) {
    return ui.text("parties", key, args);
}

QString stateName(const shell::UiContext& ui, std::string_view code) {
    const auto state = app::tax::findState(code);
    if (!state) return {};
    // Hindi shows the state's Hindi name; any other language gets its plain name field.
    const bool hindi = ui.language.get() == app::text::Language::Hi;
    return QString::fromUtf8(hindi ? state->nameHi.data() : state->name.data(),
                             static_cast<qsizetype>(hindi ? state->nameHi.size() : state->name.size()));
}

}  // namespace features::parties
