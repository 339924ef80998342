/*
 * Registers the two sale routes. "sale.bill" opens a CounterScreen when its params hold counter as
 * boolean true, and a BillScreen otherwise; "sale.counter" always opens a CounterScreen.
 */
#include "features/sale/routes.h"

#include "features/sale/bill_screen.h"
#include "features/sale/counter_screen.h"

namespace features::sale {

void registerRoutes(shell::ScreenRegistry& registry) {
    registry.addScreen("sale.bill", [](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        const auto counter = e.params.find("counter");
        // A counter param that is missing, not a boolean (e.g. the string "true"), or false falls
        // through to BillScreen.
        if (counter != e.params.end() && counter->is_boolean() && counter->get<bool>())
            return new CounterScreen(c, e);
        return new BillScreen(c, e);
    });
    registry.addScreen("sale.counter", [](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        return new CounterScreen(c, e);
    });
}

}  // namespace features::sale
