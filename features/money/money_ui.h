#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "app/khata/khata.h"
#include "app/text/texts.h"
#include "app/units/format.h"
#include "app/units/money.h"
#include "shell/theme.h"
#include "shell/ui_context.h"

namespace features::money {

QString moneyUiText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {});

QString amountText(app::Paise amount, app::units::MoneyFormat format = app::units::kInr);
std::string amountArg(app::Paise amount, app::units::MoneyFormat format = app::units::kInr);

// A stored date ("2026-12-14") as "14 Dec"; as it is when it does not read.
QString shortDay(const shell::UiContext& ui, const std::string& date);

// The name of a party or ledger in the interface language.
QString shownName(const shell::UiContext& ui, const std::string& name, const std::string& nameLocal);

// The word of a payment mode code ("cash", "upi", …).
QString modeWord(const shell::UiContext& ui, const std::string& code);

}  // namespace features::money
