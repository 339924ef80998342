/*
 * Small helpers shared by the sale screens. They give localized text from the "sale" group, money
 * with paise or in whole rupees, and quantities and unit names worded as the stock pages word
 * them.
 */
#include "features/sale/sale_ui.h"

#include "app/units/format.h"
#include "features/stock/stock_ui.h"

namespace features::sale {

QString saleText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args) {
    return ui.text("sale", key, args);
}

QString money(app::Paise amount) { return QString::fromStdString(app::units::formatMoney(amount, app::units::kInr2)); }

QString wholeRupees(app::Paise amount) {
    return QString::fromStdString(app::units::formatMoney(amount, app::units::kInr0));
}

// Delegates to the stock page so that units read the same on both screens.
QString quantity(const shell::UiContext& ui, app::MilliQty qty, int decimals, const std::string& unit) {
    return stock::quantityText(ui, qty, decimals, unit);
}

QString unitName(const shell::UiContext& ui, const std::string& unit) { return stock::unitLabel(ui, unit); }

}  // namespace features::sale
