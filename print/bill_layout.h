#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

#include "app/print/print_data.h"
#include "app/text/texts.h"

// One printed document as pages of placed pieces: lines of text already
// broken to their width, rules, pictures and the stamp. Built once from the
// print data; the same model is painted on the preview, the printer and a
// PDF, so what the shop sees is what comes out of the printer.
//
// Lengths are tenths of a millimetre ("units"). Fonts are sized in pixels
// of that unit, unhinted, so a line measured here has the same width on a
// 96 dpi screen, a 203 dpi receipt printer and a 1200 dpi PDF.
namespace print {

inline constexpr double kUnitsPerMm = 10.0;

enum class Ink { Text, Muted, Stamp };

struct Piece {
    enum class Kind { Text, Rule, DashedRule, Box, Picture, Stamp };
    Kind kind = Kind::Text;
    QRectF rect;  // a rule runs along the top edge of its rect; a stamp is centred in it
    QString text;  // one line, never markup
    QFont font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    Ink ink = Ink::Text;
    double penWidth = 2;  // units
    QImage picture;
    double angle = 0;  // degrees, for the stamp
};

struct LayoutPage {
    std::vector<Piece> pieces;
};

struct BillLayout {
    app::print::Paper paper = app::print::Paper::A4;
    QSizeF pageSize;  // units; a roll page is as long as its content
    std::vector<LayoutPage> pages;
    QString title;  // "Tax invoice 12", for the print job and the PDF
    int copies = 1;

    QSizeF pageSizeMm() const { return pageSize / kUnitsPerMm; }
};

// The document in data.language with the labels of the `print` texts.
BillLayout billLayout(const app::print::BillPrintData& data, app::print::Paper paper,
                      const app::text::Texts& texts);

// Breaks a text into lines no wider than `width`: at word boundaries, or
// inside a word longer than the line (a serial number, a pasted link).
QStringList wrapText(const QString& text, const QFont& font, double width);

}  // namespace print
