#pragma once

#include <QLabel>
#include <QString>

#include "shell/theme.h"

namespace shell {

// Shop, party and item names are data typed by people: shown as plain text,
// never read as markup, and wrapped rather than cut.
QLabel* plainLabel(const QString& text, QWidget* parent, const char* name = nullptr);
// A plain label in one of the theme's heading sizes.
QLabel* heading(const QString& text, QWidget* parent, TextRole role = TextRole::Heading, const char* name = nullptr);

}  // namespace shell
