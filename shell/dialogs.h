#pragma once

#include <QString>

class QWidget;

namespace shell {

// The one confirmation: a question in plain text (names from data are shown
// as typed, never as markup) with the action's own word on the default
// button, Enter taking it and Esc cancelling. True when the user said yes.
bool confirm(QWidget* parent, const QString& title, const QString& body, const QString& yes, const QString& no,
             const char* objectName);

// The one notice of a failure or an outcome, in plain text.
void tell(QWidget* parent, const QString& title, const QString& body);

}  // namespace shell
