#pragma once

#include <QPainter>
#include <QString>
#include <QWidget>

#include "print/bill_layout.h"

namespace print {

// How text goes onto the device: as the font's glyphs (screen, printer), or
// as outlines over an invisible copy that reads back letter for letter (PDF).
enum class TextLayer { Glyphs, Searchable };

// Paints one page of the layout. The painter's transform maps units to the
// device; the page's top left corner is the origin.
void paintPage(QPainter& painter, const BillLayout& layout, std::size_t page,
               TextLayer layer = TextLayer::Glyphs);

// Writes every page to a PDF file through a temporary file renamed into
// place, so a failed write never leaves half a file under the name. False
// when the file could not be written.
bool printToPdf(const BillLayout& layout, const QString& path);

// Opens the system print dialog for the layout's paper and copies. True only
// when the dialog was accepted and the pages were handed to the printer: a
// cancelled dialog prints nothing and must not be reported as printed.
bool printWithDialog(const BillLayout& layout, QWidget* parent);

}  // namespace print
