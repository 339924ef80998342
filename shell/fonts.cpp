#include "shell/fonts.h"

#include <QDir>
#include <QFontDatabase>

namespace shell {

const QStringList& bundledFamilies() {
    static const QStringList families{
        "Inter",
        "Noto Sans",
        "Noto Sans Devanagari",
        "Noto Sans Bengali",
        "Noto Sans Gujarati",
        "Noto Sans Gurmukhi",
        "Noto Sans Oriya",
        "Noto Sans Tamil",
        "Noto Sans Telugu",
        "Noto Sans Kannada",
        "Noto Sans Malayalam",
    };
    return families;
}

void loadBundledFonts() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    const QDir dir(":/fonts");
    for (const QString& name : dir.entryList({"*.ttf", "*.otf"}, QDir::Files))
        QFontDatabase::addApplicationFont(dir.filePath(name));
}

QFont bundledFont() {
    QFont font;
    font.setFamilies(bundledFamilies());
    return font;
}

}  // namespace shell
