#pragma once

#include <QString>
#include <string>

#include "app/khata/khata.h"
#include "app/units/format.h"
#include "shell/theme.h"
#include "shell/ui_context.h"

namespace features::parties {

// The word of a balance ("To receive", "Advance", "To pay", "Settled") and
// the tone it is shown in: green to receive, red to pay, plain otherwise.
struct BalanceLook {
    QString word;
    shell::Tone tone = shell::Tone::Muted;
};
BalanceLook balanceLook(const shell::UiContext& ui, app::Paise balance, app::parties::PartyKind kind);

// "₹1,500": the balance without its sign.
QString unsignedMoney(app::Paise amount, app::units::MoneyFormat format = app::units::kInr);

QString shownPartyName(const shell::UiContext& ui, const std::string& name, const std::string& nameLocal);
QString otherPartyName(const shell::UiContext& ui, const std::string& name, const std::string& nameLocal);

// "14 Dec 2026"; as stored when it does not read as a date.
QString khataDay(const shell::UiContext& ui, const std::string& date);

}  // namespace features::parties
