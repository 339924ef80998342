#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "app/core/errors.h"
#include "app/units/money.h"
#include "shell/ui_context.h"

namespace features::sale {

QString saleText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {});
// "₹1,250.00"
QString money(app::Paise amount);
// "₹1,250": the udhaar limit line speaks in whole rupees.
QString wholeRupees(app::Paise amount);
// "1.5 kg"
QString quantity(const shell::UiContext& ui, app::MilliQty qty, int decimals, const std::string& unit);
// The unit as the screens name it.
QString unitName(const shell::UiContext& ui, const std::string& unit);

}  // namespace features::sale
