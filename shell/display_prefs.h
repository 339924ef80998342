#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "app/core/preferences.h"

namespace shell {

enum class ViewMode { Simple, Detailed };
enum class Theme { System, Light, Dark };

struct DisplayPrefs {
    ViewMode mode = ViewMode::Simple;
    double scale = 1.0;
    bool operator==(const DisplayPrefs&) const = default;
};

std::span<const double> scaleSteps();
// Unknown modes read as simple, unknown scales as 1.
DisplayPrefs prefsFromJson(const nlohmann::json& j);
nlohmann::json prefsToJson(const DisplayPrefs& p);
// One step up (+1) or down (-1), staying within the list.
double stepScale(double scale, int step);

DisplayPrefs readDisplayPrefs(const app::Preferences& store);
void writeDisplayPrefs(app::Preferences& store, const DisplayPrefs& prefs);
Theme readTheme(const app::Preferences& store);
void writeTheme(app::Preferences& store, Theme theme);

}  // namespace shell
