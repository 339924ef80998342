/*
 * Gathers the shell helpers, time texts and safetyText that the safety screens use into one
 * namespace, so those screens can call them without qualification.
 */
#pragma once

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/text/language.h"
#include "app/text/time_text.h"
#include "shell/chips.h"
#include "shell/labels.h"
#include "shell/ui_context.h"

namespace features::safety {

using shell::plainLabel;
using shell::heading;
using shell::card;
using shell::ChipRow;

// args defaults to empty for strings that have no placeholders.
QString safetyText(const shell::UiContext& ui, std::string_view key, const app::TextArgs& args = {});

using app::text::timeText;
using app::text::whenText;
using app::text::calendarDaysBetween;

}  // namespace features::safety
