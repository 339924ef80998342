/*
 * Adds the stock routes to the registry, each with a factory that builds a new screen from the
 * screen context. Only the item and edit routes read the entry's params, through itemIdOf.
 */
#include "features/stock/routes.h"

#include <optional>

#include "features/stock/item_form_screen.h"
#include "features/stock/item_screen.h"
#include "features/stock/offers_screen.h"
#include "features/stock/rates_screen.h"
#include "features/stock/stock_list_screen.h"

namespace features::stock {

namespace {

// Returns the integer "itemId" param. A missing key or a value that is not an integer gives
// nullopt, so {"itemId": "7"} yields nullopt.
std::optional<std::int64_t> itemIdOf(const shell::NavEntry& entry) {
    const auto it = entry.params.find("itemId");
    if (it == entry.params.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<std::int64_t>();
}

}  // namespace

void registerRoutes(shell::ScreenRegistry& registry) {
    registry.addScreen("stock.list", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new StockListScreen(c);
    });
    registry.addScreen("stock.item", [](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        // A missing id reaches ItemScreen as 0.
        return new ItemScreen(c, itemIdOf(e).value_or(0));
    });
    registry.addScreen("stock.edit", [](const shell::ScreenContext& c, const shell::NavEntry& e) -> QWidget* {
        // The optional passes through as it is, so an entry without an id opens an empty form for
        // a new item.
        return new ItemFormScreen(c, itemIdOf(e));
    });
    registry.addScreen("stock.offers", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new OffersScreen(c);
    });
    registry.addScreen("stock.rates", [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new RatesScreen(c);
    });
}

}  // namespace features::stock
