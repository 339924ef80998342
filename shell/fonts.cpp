#include "shell/fonts.h"

#include "print/fonts/bundled_fonts.h"

namespace shell {

// The fonts themselves belong to print/, which draws the bill with the same
// families the screen shows it in.
const QStringList& bundledFamilies() { return print::bundledFamilies(); }

void loadBundledFonts() { print::loadBundledFonts(); }

QFont bundledFont() { return print::bundledFont(); }

}  // namespace shell
