#pragma once

#include <QColor>
#include <QPalette>

#include "shell/display_prefs.h"

namespace shell {

// The named colours of the program, one set per palette. Screens take their
// colours from here, never their own.
struct ThemeColours {
    QColor surface;
    QColor raised;
    QColor text;
    QColor muted;
    QColor accent;
    QColor toReceive;  // green: money the shop gets
    QColor toPay;      // red: money the shop gives
    QColor warning;    // amber
    QColor focus;
};

const ThemeColours& themeColours(bool dark);
// Whether the theme shows dark; "system" follows the palette the platform
// gave at start.
bool isDark(Theme theme);
QPalette themePalette(Theme theme);
// Fusion with the theme's palette, for the whole application.
void applyTheme(Theme theme);

}  // namespace shell
