#include "shell/theme.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

namespace shell {

namespace {

const ThemeColours kLight{
    QColor(0xf6, 0xf7, 0xf9), QColor(0xff, 0xff, 0xff), QColor(0x1d, 0x23, 0x2b), QColor(0x5f, 0x6b, 0x7a),
    QColor(0x1f, 0x6f, 0xd1), QColor(0x1b, 0x7f, 0x3b), QColor(0xc6, 0x28, 0x28), QColor(0xb2, 0x6a, 0x00),
    QColor(0x1f, 0x6f, 0xd1),
};
const ThemeColours kDark{
    QColor(0x18, 0x1b, 0x20), QColor(0x23, 0x27, 0x2e), QColor(0xe8, 0xea, 0xed), QColor(0x9a, 0xa4, 0xb1),
    QColor(0x5a, 0x9c, 0xf0), QColor(0x4c, 0xc0, 0x6f), QColor(0xf2, 0x6b, 0x6b), QColor(0xf0, 0xb0, 0x40),
    QColor(0x5a, 0x9c, 0xf0),
};

// The platform's own palette, taken before the program changes anything.
const QPalette& platformPalette() {
    static const QPalette palette = QApplication::palette();
    return palette;
}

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
    p.setColor(QPalette::HighlightedText, QColor(Qt::white));
    p.setColor(QPalette::Link, c.accent);
    p.setColor(QPalette::Disabled, QPalette::Text, c.muted);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.muted);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.muted);
    return p;
}

}  // namespace

const ThemeColours& themeColours(bool dark) { return dark ? kDark : kLight; }

bool isDark(Theme theme) {
    switch (theme) {
        case Theme::Light: return false;
        case Theme::Dark: return true;
        case Theme::System: break;
    }
    return platformPalette().color(QPalette::Window).lightness() < 128;
}

QPalette themePalette(Theme theme) { return fromColours(themeColours(isDark(theme))); }

void applyTheme(Theme theme) {
    (void)platformPalette();
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(themePalette(theme));
}

}  // namespace shell
