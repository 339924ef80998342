/*
 * Registers the font files compiled into the program's resources with Qt's font database, and
 * names the families that text falls back through. loadBundledFonts registers them only once,
 * through a function-local static. It returns every family name the files registered. bundledFont
 * only names the families in bundledFamilies, so glyphs come from these files only after
 * loadBundledFonts has run. bundledFamilies is a fixed list and does not depend on what
 * registration found.
 */
#include "print/fonts/bundled_fonts.h"

#include <QDir>
#include <QFontDatabase>

// The resources live in a static library: naming their initialiser here is
// what makes the linker keep them.
static void initFontResources() { Q_INIT_RESOURCE(tarlo_fonts); }

namespace print {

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

const QStringList& loadBundledFonts() {
    static const QStringList registered = [] {
        initFontResources();
        QStringList families;
        const QDir dir(":/fonts");
        for (const QString& name : dir.entryList({"*.ttf", "*.otf"}, QDir::Files)) {
            const int id = QFontDatabase::addApplicationFont(dir.filePath(name));
            if (id < 0) {
                qWarning("Tarlo: the bundled font %s did not load", qPrintable(name));
                continue;
            }
            // One file may register several family names, and different files may share one, so
            // each name is kept once, in the order it was first seen.
            for (const QString& family : QFontDatabase::applicationFontFamilies(id))
                if (!families.contains(family)) families.append(family);
        }
        return families;
    }();
    return registered;
}

QFont bundledFont() {
    QFont font;
    font.setFamilies(bundledFamilies());
    return font;
}

}  // namespace print
