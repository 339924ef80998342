#pragma once

#include <QFont>
#include <QStringList>

namespace shell {

// Registers the fonts built into the program (Latin and every Indian script
// of the twelve languages), so that no text depends on the fonts of the
// machine. host::Application does it as it starts, before any widget
// exists; calling it again does nothing.
void loadBundledFonts();
// The families of the bundled fonts, Latin first, in the order text falls
// back through them.
const QStringList& bundledFamilies();
// The application's font: the bundled families at the current size.
QFont bundledFont();

}  // namespace shell
