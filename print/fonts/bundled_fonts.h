#pragma once

#include <QFont>
#include <QStringList>

namespace print {

// Registers the fonts built into the program (see CMakeLists.txt beside this
// file) with Qt, once; later calls do nothing. Returns every family name the
// files registered. Needs the application object.
const QStringList& loadBundledFonts();

// The bundled families, Latin first, in the order text falls back through
// them: a letter Inter lacks is looked for in Noto Sans, then in each Indian
// script's family.
const QStringList& bundledFamilies();

// A font over every bundled family. The families are named explicitly rather
// than left to the platform's fallback: fontconfig would find the same fonts,
// but Windows falls back through its own list, which has no Odia or Gurmukhi
// font on most machines.
QFont bundledFont();

}  // namespace print
