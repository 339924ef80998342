#pragma once

#include <QIcon>
#include <QSize>
#include <span>
#include <string_view>

#include "shell/theme.h"

namespace shell {

// The program's icons: SVGs of one open set (shell/icons/, fetched by
// scripts/update-icons.sh), drawn in the theme's colours when they are
// painted. A theme change re-tints every icon on the next paint; nothing
// needs to be rebuilt.
//
// An icon on a button takes the colour the stylesheet gives that kind of
// button's words: text on a plain or card button, on-accent on a primary
// one, red on a danger one, accent on the checked rail button and on-accent
// on a checked chip; muted when disabled, on-accent on a selected list row.
// An unknown name gives a null icon.
QIcon icon(std::string_view name, ButtonKind kind = ButtonKind::Secondary);
// An icon in a tone's colour, for a mark beside a word: "done", "warning",
// "error" in Good, Warning, Bad.
QIcon icon(std::string_view name, Tone tone);

// The size of an icon beside body text: 1.25 times the base text size at the
// current text scale.
QSize iconSize();

// Every icon name and the file of the set that draws it.
struct IconFile {
    std::string_view name;
    std::string_view file;  // in shell/icons/, without ".svg"
};
std::span<const IconFile> iconFiles();

}  // namespace shell
