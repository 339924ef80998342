#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/navigation.h"

namespace shell {

// One screen the program may have: where it sits, what it is called, who may
// open it and how it shows. A route module only hands over the component; the
// rest comes from here, so two modules can never disagree about a screen.
struct RouteRow {
    std::string_view id;
    Area area = Area::Home;
    std::string_view titleKey;  // in the `shell` texts
    std::string_view permission;
    DetailedOnly detailedOnly = DetailedOnly::No;
    InPalette inPalette = InPalette::No;
    FullScreen fullScreen = FullScreen::No;
    // Offered by Go-to only while this feature switch is on.
    std::string_view paletteSwitch;
    // Words the Go-to palette also matches, "|" between them: English,
    // Hindi in Devanagari and Hinglish.
    std::string_view keywords;
};

std::span<const RouteRow> routeTable();
const RouteRow* findRoute(std::string_view id);
std::vector<std::string> routeKeywords(const RouteRow& row);

}  // namespace shell
