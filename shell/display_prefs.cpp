/*
 * Reads and writes the view mode, text scale and theme in the preference store under tarlo.prefs
 * and tarlo.theme, snapping any stored scale to a fixed list of steps.
 */
#include "shell/display_prefs.h"

#include <algorithm>
#include <cmath>

#include "app/core/json.h"

namespace shell {

namespace {
constexpr double kScales[] = {0.875, 1.0, 1.125, 1.25, 1.375, 1.5};

// Matches exactly within 1e-9; any other value, say 1.1, maps to index 1, which is scale 1.0.
std::size_t scaleIndex(double scale) {
    for (std::size_t i = 0; i < std::size(kScales); ++i)
        if (std::abs(kScales[i] - scale) < 1e-9) return i;
    return 1;
}
}  // namespace

std::span<const double> scaleSteps() { return kScales; }

DisplayPrefs prefsFromJson(const nlohmann::json& j) {
    DisplayPrefs p;
    if (!j.is_object()) return p;
    if (j.contains("mode") && j["mode"] == "detailed") p.mode = ViewMode::Detailed;
    // A number off the list reads as 1.0; a scale that is not a number, or a missing key, keeps
    // the default.
    if (j.contains("scale") && j["scale"].is_number()) p.scale = kScales[scaleIndex(j["scale"].get<double>())];
    return p;
}

nlohmann::json prefsToJson(const DisplayPrefs& p) {
    return {{"mode", p.mode == ViewMode::Detailed ? "detailed" : "simple"}, {"scale", p.scale}};
}

// From 1.375 a step of +1 gives index 5 (1.5); +1 again clamps to 1.5; an off-list scale steps
// from 1.0.
double stepScale(double scale, int step) {
    const auto i = static_cast<int>(scaleIndex(scale)) + step;
    return kScales[static_cast<std::size_t>(std::clamp(i, 0, static_cast<int>(std::size(kScales)) - 1))];
}

DisplayPrefs readDisplayPrefs(const app::Preferences& store) {
    return prefsFromJson(app::decodeJson(store.get("tarlo.prefs"), nullptr));
}

void writeDisplayPrefs(app::Preferences& store, const DisplayPrefs& prefs) {
    store.set("tarlo.prefs", prefsToJson(prefs).dump());
}

Theme readTheme(const app::Preferences& store) {
    const auto v = store.get("tarlo.theme");
    if (v == "light") return Theme::Light;
    if (v == "dark") return Theme::Dark;
    return Theme::System;
}

void writeTheme(app::Preferences& store, Theme theme) {
    store.set("tarlo.theme", theme == Theme::Light ? "light" : theme == Theme::Dark ? "dark" : "system");
}

}  // namespace shell
