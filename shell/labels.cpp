/*
 * Builds word-wrapped labels that show their text as plain text, optionally with an object name;
 * heading adds a theme text role on top.
 */
#include "shell/labels.h"

namespace shell {

QLabel* plainLabel(const QString& text, QWidget* parent, const char* name) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (name) l->setObjectName(name);
    return l;
}

QLabel* heading(const QString& text, QWidget* parent, TextRole role, const char* name) {
    auto* l = plainLabel(text, parent, name);
    setTextRole(l, role);
    return l;
}

}  // namespace shell
