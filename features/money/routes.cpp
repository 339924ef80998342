/*
 * Registers the three money screens with the screen registry under their route names. Only
 * money.inout reads its navigation entry, turning tab "out" into money out and an integer partyId
 * into the starting party.
 */
#include "features/money/routes.h"

#include "features/money/cheques_screen.h"
#include "features/money/contra_screen.h"
#include "features/money/money_screen.h"

namespace features::money {

namespace {

MoneyScreen::Params moneyParams(const shell::NavEntry& entry) {
    MoneyScreen::Params p;
    // A missing tab, or any value other than the string "out", keeps the default money in; a
    // partyId that is not an integer is ignored.
    if (const auto it = entry.params.find("tab"); it != entry.params.end() && it->is_string() && *it == "out")
        p.direction = app::money::Direction::Out;
    if (const auto it = entry.params.find("partyId"); it != entry.params.end() && it->is_number_integer())
        p.partyId = it->get<std::int64_t>();
    return p;
}

}  // namespace

void registerRoutes(shell::ScreenRegistry& registry) {
    registry.addScreen("money.inout", [](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        return new MoneyScreen(c, moneyParams(e));
    });
    registry.addScreen("money.cheques", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new ChequesScreen(c);
    });
    registry.addScreen("money.contra", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new ContraScreen(c);
    });
}

}  // namespace features::money
