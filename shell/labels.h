#pragma once

#include <QLabel>
#include <QString>

namespace shell {

// Shop, party and item names are data typed by people: shown as plain text,
// never read as markup, and wrapped rather than cut.
QLabel* plainLabel(const QString& text, QWidget* parent, const char* name = nullptr);
// A bold plain label `scale` times the normal text size.
QLabel* heading(const QString& text, QWidget* parent, double scale, const char* name = nullptr);

}  // namespace shell
