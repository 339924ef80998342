#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace shell {

// A text on show that the reader cannot see whole: a label or button too
// narrow or too short for it, or a widget its parent cuts off.
struct ClippedText {
    QString widget;  // "home/QLabel#shopName": the nearest named ancestor, the class, its own name
    QString text;    // empty for a scroll area
    QString why;  // "width 212 > 180", "word width 90 > 60", "height 40 > 32", "outside rail (…)",
                  // "scrolls sideways: …"
};

// Every visible QLabel and QAbstractButton under `root` whose text does not
// fit: one line wider than its room, more lines than its height, a wrapping
// label with a word wider than itself or whose height for its width is more
// than it was given, or a widget
// lying partly outside an ancestor (scroll areas aside, where that is the
// point); and a scroll area that scrolls sideways, which hides the ends of
// its lines (its text is empty). Meant for pictures of screens and screen
// tests alike.
std::vector<ClippedText> clippedTexts(const QWidget* root);

// One line: widget, text (quoted, one line) and why.
QString describe(const ClippedText& clipped);

}  // namespace shell
