/*
 * Builds and applies the program's whole look from two fixed colour sets, with the current theme
 * and scale kept in file globals. applyLook records the theme and scale, switches to Fusion, then
 * sets the palette and a pixel-sized font. It installs one stylesheet in which every size goes
 * through px, so all sizes follow the scale, and it re-applies layout spacing stored on each
 * layout as grid units. The set* helpers and markCard tag a widget with a property that the
 * stylesheet selects on, then re-polish it at once. platformPalette must capture the palette
 * before the first change, so that System can still tell light from dark.
 */
#include "shell/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLayout>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>
#include <cmath>

#include "print/fonts/bundled_fonts.h"

namespace shell {

namespace {

const ThemeColours kLight{
    .surface = QColor(0xf4, 0xf5, 0xf7),
    .raised = QColor(0xff, 0xff, 0xff),
    .text = QColor(0x1d, 0x23, 0x2b),
    .muted = QColor(0x5b, 0x66, 0x75),
    .accent = QColor(0x1f, 0x6f, 0xd1),
    .toReceive = QColor(0x1b, 0x7f, 0x3b),
    .toPay = QColor(0xc6, 0x28, 0x28),
    .warning = QColor(0x9a, 0x5b, 0x00),
    .focus = QColor(0xe8, 0x8a, 0x00),
    .border = QColor(0xd5, 0xd9, 0xe0),
    .onAccent = QColor(0xff, 0xff, 0xff),
};
const ThemeColours kDark{
    .surface = QColor(0x17, 0x1a, 0x1f),
    .raised = QColor(0x22, 0x26, 0x2d),
    .text = QColor(0xe8, 0xea, 0xed),
    .muted = QColor(0x9d, 0xa7, 0xb4),
    .accent = QColor(0x4d, 0x94, 0xec),
    .toReceive = QColor(0x4c, 0xc0, 0x6f),
    .toPay = QColor(0xf2, 0x6b, 0x6b),
    .warning = QColor(0xf0, 0xb0, 0x40),
    .focus = QColor(0xff, 0xb3, 0x3b),
    .border = QColor(0x3a, 0x40, 0x4a),
    .onAccent = QColor(0xff, 0xff, 0xff),
};

// Changed only by applyLook. Until it runs, currentColours follows the System theme and px works
// at scale 1.
Theme g_theme = Theme::System;
double g_scale = 1.0;

// The platform's own palette, taken before the program changes anything.
const QPalette& platformPalette() {
    // A function-local static is initialised on the first call only, so the palette the
    // application has at that moment is kept for good.
    static const QPalette palette = QApplication::palette();
    return palette;
}

// Starts from a default QPalette, so roles not set here keep Qt's defaults. Disabled text in the
// three text roles turns muted.
QPalette fromColours(const ThemeColours& c) {
    QPalette p;
    p.setColor(QPalette::Window, c.surface);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.raised);
    p.setColor(QPalette::AlternateBase, c.surface);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.raised);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::ToolTipBase, c.raised);
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::PlaceholderText, c.muted);
    p.setColor(QPalette::Highlight, c.accent);
    p.setColor(QPalette::HighlightedText, c.onAccent);
    p.setColor(QPalette::Link, c.accent);
    p.setColor(QPalette::Mid, c.border);
    p.setColor(QPalette::Disabled, QPalette::Text, c.muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.muted);
    return p;
}

// Pixels at the current scale, whole and never below one.
int px(double base) { return std::max(1, int(std::lround(base * g_scale))); }

// Gives #rrggbb with the alpha dropped. rgba passes its alpha through as given on Qt's 0–255
// stylesheet scale, for example 40 for a faint accent fill.
QString rgb(const QColor& c) { return c.name(QColor::HexRgb); }

QString rgba(const QColor& c, int alpha) {
    return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// One stylesheet for the whole program. Widgets say what they are through
// the properties set by setTextRole, setTone, setButtonKind and markCard;
// nothing else sets a colour or a size.
QString styleSheet(const ThemeColours& c) {
    // At scale 1.5, px(2) is 3, which gives "3px solid" plus the focus colour. Every :focus rule
    // below uses this string.
    const QString focus = QString("%1px solid %2").arg(px(2)).arg(rgb(c.focus));
    QString s;
    // The base size for every widget, so that none keeps the size it was
    // polished with when the scale changes.
    s += QString("QWidget { font-size: %1px; }\n").arg(px(14));
    // QString::arg always fills the lowest-numbered placeholder left. A multi-argument arg fills
    // several in one pass, so the order of the calls must follow the %n numbers. In the button
    // block, for example, the last arg, px(18), fills %14, the icon size.
    s += QString(R"(
QToolTip { color: %1; background: %2; border: 1px solid %3; padding: %4px; }
QLabel[role="strong"] { font-weight: 600; }
QLabel[role="caption"] { font-size: %5px; color: %6; }
QLabel[role="heading"], QWidget[role="heading"] { font-size: %7px; font-weight: 600; }
QLabel[role="title"] { font-size: %8px; font-weight: 600; }
QLabel[role="display"] { font-size: %9px; font-weight: 600; }
QLabel[role="figure"] { font-size: %10px; font-weight: 600; }
)")
             .arg(rgb(c.text), rgb(c.raised), rgb(c.border))
             .arg(px(4))
             .arg(px(12))
             .arg(rgb(c.muted))
             .arg(px(16))
             .arg(px(20))
             .arg(px(26))
             .arg(px(22));
    // The * selector lets any widget type, labels and line edits alike, take the colour of its
    // tone property.
    s += QString(R"(
*[tone="muted"] { color: %1; }
*[tone="good"] { color: %2; }
*[tone="bad"] { color: %3; }
*[tone="warning"] { color: %4; }
)")
             .arg(rgb(c.muted), rgb(c.toReceive), rgb(c.toPay), rgb(c.warning));
    // Buttons: a visible ring wherever focus is, on every kind.
    s += QString(R"(
QPushButton, QToolButton {
  color: %1; background: %2; border: 1px solid %3; border-radius: %4px;
  padding: %5px %6px; min-height: %7px; qproperty-iconSize: %14px %14px;
}
QPushButton:hover, QToolButton:hover { border-color: %8; }
QPushButton:pressed, QToolButton:pressed { background: %9; }
QPushButton:disabled, QToolButton:disabled { color: %10; background: %11; border-color: %3; }
QPushButton:focus, QToolButton:focus { border: %12; }
QPushButton:checked { background: %13; border-color: %8; }
)")
             .arg(rgb(c.text), rgb(c.raised), rgb(c.border))
             .arg(px(6))
             .arg(px(6))
             .arg(px(14))
             .arg(px(20))
             .arg(rgb(c.accent), rgb(c.surface), rgb(c.muted), rgb(c.surface))
             .arg(focus, rgba(c.accent, 40))
             .arg(px(18));
    // Here %1 is onAccent and %7 is toPay: a danger button has a red text and border, and on hover
    // it fills red with onAccent text. The eight-argument arg fills %1 to %8, then px(2) fills %9.
    s += QString(R"(
QPushButton[kind="primary"] { color: %1; background: %2; border-color: %2; font-weight: 600; }
QPushButton[kind="primary"]:hover { background: %3; }
QPushButton[kind="primary"]:disabled { color: %4; background: %5; border-color: %6; }
QPushButton[kind="danger"] { color: %7; border-color: %7; }
QPushButton[kind="danger"]:hover { color: %1; background: %7; }
QPushButton[kind="primary"]:focus, QPushButton[kind="danger"]:focus { border: %8; }
QPushButton[kind="quiet"] { color: %2; background: transparent; border: 1px solid transparent; padding: %9px %9px; }
QPushButton[kind="quiet"]:focus { border: %8; }
)")
             .arg(rgb(c.onAccent), rgb(c.accent), rgb(c.accent.darker(115)), rgb(c.muted), rgb(c.surface),
                  rgb(c.border), rgb(c.toPay), focus)
             .arg(px(2));
    // The rail's chosen button is marked by its fill and border, not a bolder
    // weight: the rail is as wide as its labels in the plain weight, and a
    // bold one ran past the edge.
    s += QString(R"(
QPushButton[kind="card"] {
  text-align: left; padding: %1px %2px; border-radius: %3px; min-height: %4px; font-weight: 400;
}
QPushButton[kind="rail"] {
  text-align: left; padding: %5px %6px; border: 1px solid transparent; background: transparent; min-height: %7px;
}
QPushButton[kind="rail"]:checked { background: %8; color: %9; border-color: %9; }
QPushButton[kind="rail"]:hover { border-color: %10; }
QPushButton[kind="rail"]:focus { border: %11; }
QPushButton[kind="chip"] { border-radius: %12px; padding: %13px %14px; min-height: %15px; }
QPushButton[kind="chip"]:checked { color: %16; background: %9; border-color: %9; }
QPushButton[kind="chip"]:focus { border: %11; }
)")
             .arg(px(12))
             .arg(px(16))
             .arg(px(8))
             .arg(px(64))
             .arg(px(6))
             .arg(px(10))
             .arg(px(24))
             .arg(rgba(c.accent, 40), rgb(c.accent), rgb(c.border), focus)
             .arg(px(14))
             .arg(px(4))
             .arg(px(12))
             .arg(px(20))
             .arg(rgb(c.onAccent));
    // Inputs and lists.
    s += QString(R"(
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QPlainTextEdit, QTextEdit {
  color: %1; background: %2; border: 1px solid %3; border-radius: %4px; padding: %5px %6px;
  selection-background-color: %7; selection-color: %8;
}
QLineEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit { min-height: %9px; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus,
QPlainTextEdit:focus, QTextEdit:focus { border: %10; }
QLineEdit[tone="bad"], QComboBox[tone="bad"] { border-color: %11; }
QLineEdit:disabled, QComboBox:disabled { color: %12; background: %13; }
QComboBox QAbstractItemView { background: %2; selection-background-color: %7; selection-color: %8; }
QListView, QListWidget, QTreeView, QTableView {
  background: %2; border: 1px solid %3; border-radius: %4px; alternate-background-color: %13;
  selection-background-color: %7; selection-color: %8; outline: 0;
}
QListView:focus, QListWidget:focus, QTreeView:focus, QTableView:focus { border: %10; }
QListView::item, QListWidget::item, QTreeView::item { min-height: %14px; padding: 0px %5px; }
QListView::item:focus, QListWidget::item:focus, QTreeView::item:focus { border: 1px dashed %15; }
QHeaderView::section { background: %13; color: %12; border: 0px; border-bottom: 1px solid %3; padding: %5px %6px; }
QCheckBox, QRadioButton { spacing: %5px; padding: %16px; border: 1px solid transparent; border-radius: %4px; }
QCheckBox:focus, QRadioButton:focus { border: %10; }
)")
             .arg(rgb(c.text), rgb(c.raised), rgb(c.border))
             .arg(px(6))
             .arg(px(6))
             .arg(px(8))
             .arg(rgb(c.accent), rgb(c.onAccent))
             .arg(px(24))
             .arg(focus, rgb(c.toPay), rgb(c.muted), rgb(c.surface))
             .arg(px(32))
             .arg(rgb(c.focus))
             .arg(px(2));
    // A card's labels get no background or border, so the card's frame is not drawn again around
    // each label. The scroll area's viewport and content widget are transparent, so the surface
    // behind shows through.
    s += QString(R"(
QWidget[card="true"] { background: %1; border: 1px solid %2; border-radius: %3px; }
QWidget[card="true"] QLabel { background: transparent; border: 0px; }
QWidget#rail { background: %1; border-right: 1px solid %2; }
QWidget#header { background: %1; border-bottom: 1px solid %2; }
QWidget#practiceBanner { background: %4; }
QScrollArea { border: 0px; background: transparent; }
QWidget#pinPad { max-width: %5px; }
QWidget#pinPad QPushButton { min-width: %6px; min-height: %7px; }
QScrollArea > QWidget > QWidget { background: transparent; }
)")
             .arg(rgb(c.raised), rgb(c.border))
             .arg(px(8))
             .arg(rgba(c.warning, 50))
             .arg(px(440))
             .arg(px(56))
             .arg(px(28));
    // Every border is as wide as the focus ring, so that gaining focus only
    // changes its colour and never moves or cuts what is inside.
    const QString width = QString("%1px ").arg(px(2));
    // This is a plain text replacement over the whole sheet: at scale 1.5 each "1px solid" becomes
    // "3px solid". A border written with any other literal width is left unchanged.
    s.replace("1px solid", width + "solid");
    s.replace("1px dashed", width + "dashed");
    return s;
}

// Unpolish then polish makes the style match the widget's dynamic properties against the
// stylesheet again. Without this, a property set after polishing would not change how the widget
// looks.
void restyle(QWidget* w) {
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

// Layout spacing kept in grid units, so that a new scale can apply it again.
constexpr const char* kMarginH = "tarloMarginH";
constexpr const char* kMarginV = "tarloMarginV";
constexpr const char* kSpacing = "tarloSpacing";

// Reads the grid units stored by spaceLayout. A layout with nothing stored, or with a negative
// value such as the -1 default, keeps what the style gave it.
void applySpacing(QLayout* layout) {
    const QVariant h = layout->property(kMarginH);
    const QVariant v = layout->property(kMarginV);
    const QVariant sp = layout->property(kSpacing);
    if (h.isValid() && h.toInt() >= 0) {
        const int mh = space(h.toInt());
        const int mv = space(v.toInt());
        // For example, 2 units at scale 1.5: space(2) is px(8), which is 12 pixels on the left and
        // the right. A negative vertical value gives 0 through space.
        layout->setContentsMargins(mh, mv, mh, mv);
    }
    // Spacing is checked apart from the margins, so margins can be set while the spacing stays as
    // the style gave it.
    if (sp.isValid() && sp.toInt() >= 0) layout->setSpacing(space(sp.toInt()));
}

}  // namespace

const ThemeColours& themeColours(bool dark) { return dark ? kDark : kLight; }
const ThemeColours& currentColours() { return themeColours(isDark(g_theme)); }

bool isDark(Theme theme) {
    switch (theme) {
        case Theme::Light: return false;
        case Theme::Dark: return true;
        case Theme::System: break;
    }
    // Lightness below 128 on Qt's 0–255 scale counts as dark. It is judged from the captured
    // palette, so applying a theme's own palette never changes what System means.
    return platformPalette().color(QPalette::Window).lightness() < 128;
}

QPalette themePalette(Theme theme) { return fromColours(themeColours(isDark(theme))); }

Theme currentTheme() { return g_theme; }
double currentScale() { return g_scale; }

void applyLook(Theme theme, double scale) {
    (void)platformPalette();
    // The palette capture just above must come before setPalette below. The globals are set before
    // the stylesheet is built, because px and currentColours read them.
    g_theme = theme;
    g_scale = scale;
    // Fusion is created only when another style is active, so a repeated applyLook does not
    // replace the style.
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(themePalette(theme));
    // A pixel size, not a point size, so the application font matches the stylesheet's px(14)
    // base.
    QFont font = print::bundledFont();
    font.setPixelSize(px(14));
    QApplication::setFont(font);
    // Replacing the application stylesheet restyles the widgets already shown. Only layout
    // spacing, which the sheet cannot hold, needs the loop below.
    qApp->setStyleSheet(styleSheet(currentColours()));
    for (QWidget* w : QApplication::allWidgets())
        if (QLayout* layout = w->layout()) {
            applySpacing(layout);
            // Nested layouts are children of their parent layout, not of the widget, so
            // findChildren on the layout is needed to reach them.
            for (QLayout* inner : layout->findChildren<QLayout*>()) applySpacing(inner);
        }
}

void setTextRole(QWidget* widget, TextRole role) {
    // The enum's value indexes this table, so the names must stay in TextRole's order. Body maps
    // to the empty string, which no role selector matches.
    static constexpr const char* kNames[] = {"", "strong", "caption", "heading", "title", "display", "figure"};
    widget->setProperty("role", kNames[int(role)]);
    restyle(widget);
}

void setTone(QWidget* widget, Tone tone) {
    // Indexed by Tone's value; Normal's empty string matches no tone rule, so the text keeps its
    // plain colour.
    static constexpr const char* kNames[] = {"", "muted", "good", "bad", "warning"};
    widget->setProperty("tone", kNames[int(tone)]);
    restyle(widget);
}

void setButtonKind(QAbstractButton* button, ButtonKind kind) {
    // Indexed by ButtonKind's value; Secondary's empty string leaves only the general QPushButton
    // rules.
    static constexpr const char* kNames[] = {"", "primary", "danger", "card", "rail", "chip", "quiet"};
    button->setProperty("kind", kNames[int(kind)]);
    restyle(button);
}

void markCard(QWidget* widget) {
    widget->setProperty("card", true);
    // Without WA_StyledBackground, a plain QWidget would not paint the background and border that
    // the card rule gives it.
    widget->setAttribute(Qt::WA_StyledBackground, true);
    restyle(widget);
}

// Each unit is 4 pixels, scaled and rounded: 3 units at scale 1.25 is px(12), which is 15. Zero or
// a negative count gives 0, not px's minimum of 1.
int space(int units) { return units <= 0 ? 0 : px(4.0 * units); }

void spaceLayout(QLayout* layout, int marginUnits, int spacingUnits) {
    spaceLayout(layout, marginUnits, marginUnits, spacingUnits);
}

void spaceLayout(QLayout* layout, int horizontalMarginUnits, int verticalMarginUnits, int spacingUnits) {
    // Stored as dynamic properties, so applyLook can work out the pixels again at a new scale.
    layout->setProperty(kMarginH, horizontalMarginUnits);
    layout->setProperty(kMarginV, verticalMarginUnits);
    layout->setProperty(kSpacing, spacingUnits);
    applySpacing(layout);
}

// Reads the current theme's colours at call time, so painting code gets the new colour once
// applyLook has run. The final return serves only values outside the enum.
QColor toneColour(Tone tone) {
    const auto& c = currentColours();
    switch (tone) {
        case Tone::Normal: return c.text;
        case Tone::Muted: return c.muted;
        case Tone::Good: return c.toReceive;
        case Tone::Bad: return c.toPay;
        case Tone::Warning: return c.warning;
    }
    return c.text;
}

}  // namespace shell
