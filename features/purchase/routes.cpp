/*
 * Registers the three purchase screens with the screen registry under their route names. Each
 * factory builds a new widget from the screen context and, where it needs one, the navigation
 * entry.
 */
#include "features/purchase/routes.h"

#include "features/purchase/expenses_screen.h"
#include "features/purchase/purchase_bills_screen.h"
#include "features/purchase/purchase_entry_screen.h"

namespace features::purchase {

void registerRoutes(shell::ScreenRegistry& registry) {
    registry.addScreen("purchase.bills", [](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        const auto it = e.params.find("partyId");
        std::optional<std::int64_t> partyId;
        // partyId is read only when present and an integer; any other value leaves it empty.
        if (it != e.params.end() && it->is_number_integer()) partyId = it->get<std::int64_t>();
        return new PurchaseBillsScreen(c, partyId);
    });
    registry.addScreen("purchase.entry", [](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        return new PurchaseEntryScreen(c, e);
    });
    registry.addScreen("purchase.expenses", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new ExpensesScreen(c);
    });
}

}  // namespace features::purchase
