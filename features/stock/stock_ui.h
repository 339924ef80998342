#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "app/stock/stock_list.h"
#include "app/units/format.h"
#include "app/units/money.h"
#include "shell/ui_context.h"

namespace features::stock {

QString stockText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {});

// A unit as the screens name it ("kg", "litre", "sq ft"); a code this
// program does not know is shown as it is.
QString unitLabel(const shell::UiContext& ui, const std::string& code);
// "10.5 kg": at most the unit's decimals, Indian grouping.
QString quantityText(const shell::UiContext& ui, app::MilliQty qty, int decimals, const std::string& unitCode);
QString moneyText(app::Paise amount, app::units::MoneyFormat format = app::units::kInr);
QString percentText(app::BasisPoints rate);

// A stored date ("2026-12-14") as "14 Dec 2026"; as it is when it does not read.
QString dayText(const shell::UiContext& ui, const std::string& date);

// The names of an item, party, category or godown in the interface language.
struct Names {
    QString main, second;
};
Names shownNames(const shell::UiContext& ui, const std::string& name, const std::string& nameLocal);

// The decimals a quantity in this unit is typed and shown with.
int unitDecimals(const app::stock::ItemMasters& masters, std::int64_t unitId);

// Whether the signed-in user holds a right (the core checks it again).
bool userMay(const shell::ScreenContext& ctx, std::string_view permission);

}  // namespace features::stock
