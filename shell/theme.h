#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include "shell/display_prefs.h"

class QAbstractButton;
class QLayout;
class QWidget;

namespace shell {

// The named colours of the program, one set per palette. Screens take their
// colours from here, never their own.
struct ThemeColours {
    QColor surface;
    QColor raised;
    QColor text;
    QColor muted;
    QColor accent;
    QColor toReceive;  // green: money the shop gets, and "all good"
    QColor toPay;      // red: money the shop gives, and errors
    QColor warning;    // amber
    QColor focus;
    QColor border;
    QColor onAccent;  // text on an accent or danger fill
};

const ThemeColours& themeColours(bool dark);
// The colours of the theme now applied.
const ThemeColours& currentColours();
// Whether the theme shows dark; "system" follows the palette the platform
// gave at start.
bool isDark(Theme theme);
QPalette themePalette(Theme theme);

// The whole look of the application at once: Fusion with the theme's
// palette, the bundled fonts at the text scale, and one stylesheet built
// from the colours, the type scale and the 4 px grid. Calling it again (a new
// theme or scale) restyles every widget on show, layouts included.
void applyLook(Theme theme, double scale);
Theme currentTheme();
double currentScale();

// Base text is 14 px at scale 1; every other size is a step of this scale.
enum class TextRole {
    Body,
    Strong,   // body size, bold: a label in a list of values
    Caption,  // small, muted: hints and secondary lines
    Heading,  // a section or card title
    Title,    // a screen's or page's title
    Display,  // the one big line of a page (shop name on Home, the PIN dots)
    Figure,   // a money or count figure that is the point of a tile
};
// What a text means, shown by its colour, always beside a word that says it too.
enum class Tone {
    Normal,
    Muted,
    Good,     // green: to receive, done, all good
    Bad,      // red: to pay, an error, a refusal
    Warning,  // amber
};
enum class ButtonKind {
    Secondary,  // the default
    Primary,    // the one thing to press next on a screen
    Danger,     // cannot be undone
    Card,       // a big choice with a title line and a body line
    Rail,       // an area button of the rail
    Chip,       // a checkable filter
    Quiet,      // a link-like action inside text
};

// Each sets a property the application stylesheet styles, and restyles the
// widget at once; setting it again with another value is fine.
void setTextRole(QWidget* widget, TextRole role);
void setTone(QWidget* widget, Tone tone);
void setButtonKind(QAbstractButton* button, ButtonKind kind);
// A raised panel with a 1 px border and 8 px corners.
void markCard(QWidget* widget);

// Spacing on the 4 px grid, scaled by the text scale: `units` of 4 px.
int space(int units);
// Margins and spacing of a layout in grid units; kept on the layout and
// applied again whenever the scale changes. -1 leaves the style's default.
void spaceLayout(QLayout* layout, int marginUnits, int spacingUnits = -1);
void spaceLayout(QLayout* layout, int horizontalMarginUnits, int verticalMarginUnits, int spacingUnits);

// A tone's colour as a stylesheet-free palette change, for painting code
// that draws its own text (delegates, charts).
QColor toneColour(Tone tone);

}  // namespace shell
