/*
 * Registers four parties screens by route name in the shell's registry. Each factory builds a new
 * widget from the screen context and, where it needs them, the navigation entry's parameters. Only
 * the edit route receives the PIN lookup, which its lambda captures by value.
 */
#include "features/parties/routes.h"

#include <optional>

#include "features/parties/dues_screen.h"
#include "features/parties/khata_list_screen.h"
#include "features/parties/khata_page_screen.h"

namespace features::parties {

namespace {

// Reads the optional partyId and kind from the entry's params. A key that is absent or of the
// wrong type leaves that field unset instead of failing; for example, a partyId sent as the string
// "12" is ignored.
PartyFormScreen::Params formParams(const shell::NavEntry& entry) {
    PartyFormScreen::Params p;
    if (const auto it = entry.params.find("partyId"); it != entry.params.end() && it->is_number_integer())
        p.partyId = it->get<std::int64_t>();
    if (const auto it = entry.params.find("kind"); it != entry.params.end() && it->is_string())
        p.kind = app::parties::partyKindFromCode(it->get<std::string>());
    return p;
}

}  // namespace

void registerRoutes(shell::ScreenRegistry& registry, PinLookup lookup) {
    registry.addScreen("parties.edit", [lookup](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        return new PartyFormScreen(c, formParams(e), lookup);
    });
    registry.addScreen("parties.list", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new KhataListScreen(c);
    });
    registry.addScreen("parties.dues", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new DuesScreen(c);
    });
    registry.addScreen("parties.page", [](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        // The page route reuses the form parser only for partyId, so a missing or non-integer id
        // opens the page with id 0.
        return new KhataPageScreen(c, formParams(e).partyId.value_or(0));
    });
}

}  // namespace features::parties
