/*
 * Registers the three bill screens with the screen registry, each under its route, built from the
 * screen context and, for the bill view, the navigation parameters.
 */
#include "features/bills/routes.h"

#include "features/bills/bill_list_screen.h"
#include "features/bills/bill_view_screen.h"
#include "features/bills/repeat_bills_screen.h"

namespace features::bills {

void registerRoutes(shell::ScreenRegistry& registry) {
    registry.addScreen("sale.list", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new BillListScreen(c);
    });
    registry.addScreen("sale.view", [](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        const auto it = e.params.find("voucherId");
        // voucherId must be an integer in the JSON parameters; when it is missing or of another
        // type, the view is built with id 0.
        const std::int64_t id = it != e.params.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
        return new BillViewScreen(c, id);
    });
    registry.addScreen("sale.repeat", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new RepeatBillsScreen(c);
    });
}

}  // namespace features::bills
