#include "print/bill_painter.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageSize>
#include <QPainterPath>
#include <QRawFont>
#include <map>

#include "print/fonts/bundled_fonts.h"
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

namespace print {

namespace {

// Paper is white whatever the screen's theme, and printers print in black:
// these are the only colours a printed page uses.
QColor inkColour(Ink ink) {
    switch (ink) {
    case Ink::Text: return QColor(0x11, 0x11, 0x11);
    case Ink::Muted: return QColor(0x55, 0x55, 0x55);
    case Ink::Stamp: return QColor(0xB0, 0x1C, 0x1C);
    }
    return Qt::black;
}

// The fonts of the text layer, by family and size: the first bundled family
// holding a letter draws it.
class RawFonts {
public:
    const QRawFont* fontFor(char32_t letter, const QFont& font) {
        auto& list = m_fonts[{font.pixelSize(), font.weight()}];
        if (list.empty()) {
            for (const QString& family : bundledFamilies()) {
                QFont one = font;
                one.setFamilies({family});
                list.push_back(QRawFont::fromFont(one));
            }
        }
        for (const QRawFont& raw : list)
            if (raw.isValid() && raw.supportsCharacter(static_cast<uint>(letter))) return &raw;
        return nullptr;
    }

private:
    std::map<std::pair<int, int>, std::vector<QRawFont>> m_fonts;
};

// In a PDF the words must read back as typed: a customer's phone searches
// the bill, a CA's software copies the figures. A PDF maps each drawn glyph
// back to one letter through the font's own table, which has no entry for
// the joined forms shaping makes (a half letter, a reph, a vowel sign moved
// before its consonant, a hyphen set for capitals), so those letters drop
// out of the text. The letters are therefore painted as outlines, shaped
// exactly as on screen, and laid under them, unshaped and in reading order,
// is an invisible copy whose every glyph maps straight back.
void drawSearchableText(QPainter& painter, const Piece& p, const QColor& colour, RawFonts& raw) {
    const QFontMetricsF metrics(p.font);
    const double width = metrics.horizontalAdvance(p.text);
    double x = p.rect.left();
    if (p.align & Qt::AlignRight) x = p.rect.right() - width;
    else if (p.align & Qt::AlignHCenter) x = p.rect.left() + (p.rect.width() - width) / 2;
    const double baseline = p.rect.top() + (p.rect.height() - metrics.height()) / 2 + metrics.ascent();

    QPainterPath outline;
    outline.addText(QPointF(x, baseline), p.font, p.text);
    painter.fillPath(outline, colour);

    // Runs of letters that one font holds, at their own advances stretched
    // to the drawn width, so a selection covers what the eye sees and the
    // reader finds the word gaps where they are.
    std::vector<std::pair<const QRawFont*, QList<quint32>>> runs;
    for (const char32_t letter : p.text.toUcs4()) {
        const QRawFont* font = raw.fontFor(letter, p.font);
        if (!font) continue;
        const auto glyphs = font->glyphIndexesForString(QString::fromUcs4(&letter, 1));
        if (glyphs.isEmpty() || glyphs.front() == 0) continue;
        if (runs.empty() || runs.back().first != font) runs.push_back({font, {}});
        runs.back().second.push_back(glyphs.front());
    }
    std::vector<QList<QPointF>> advances;
    double natural = 0;
    for (const auto& [font, glyphs] : runs) {
        advances.push_back(font->advancesForGlyphIndexes(glyphs));
        for (const QPointF& a : advances.back()) natural += a.x();
    }
    const double stretch = natural > 0 ? width / natural : 1;
    QColor hidden = colour;
    hidden.setAlpha(0);
    painter.setPen(hidden);
    double at = x;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        QList<QPointF> positions;
        for (const QPointF& a : advances[r]) {
            positions.push_back(QPointF(at, 0));
            at += a.x() * stretch;
        }
        QGlyphRun run;
        run.setRawFont(*runs[r].first);
        run.setGlyphIndexes(runs[r].second);
        run.setPositions(positions);
        painter.drawGlyphRun(QPointF(0, baseline), run);
    }
}

QPageSize pageSizeOf(const BillLayout& layout) {
    return QPageSize(layout.pageSizeMm(), QPageSize::Millimeter, layout.title, QPageSize::ExactMatch);
}

// Paints every page on a device whose pages are already sized, starting a
// new device page between them.
template <class NewPage>
void paintAll(QPainter& painter, const BillLayout& layout, double unitsToDevice, TextLayer layer, NewPage newPage) {
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
        if (i > 0) newPage();
        painter.save();
        painter.scale(unitsToDevice, unitsToDevice);
        paintPage(painter, layout, i, layer);
        painter.restore();
    }
}

}  // namespace

void paintPage(QPainter& painter, const BillLayout& layout, std::size_t index, TextLayer layer) {
    if (index >= layout.pages.size()) return;
    RawFonts raw;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Piece& p : layout.pages[index].pieces) {
        switch (p.kind) {
        case Piece::Kind::Text:
            if (layer == TextLayer::Searchable) {
                drawSearchableText(painter, p, inkColour(p.ink), raw);
                break;
            }
            painter.setFont(p.font);
            painter.setPen(inkColour(p.ink));
            // One line already broken by the layout; never wrapped again, and
            // drawn as plain text whatever it holds.
            painter.drawText(p.rect, static_cast<int>(p.align) | Qt::TextSingleLine | Qt::TextDontClip, p.text);
            break;
        case Piece::Kind::Rule:
        case Piece::Kind::DashedRule: {
            QPen pen(inkColour(p.ink), p.penWidth);
            pen.setCapStyle(Qt::FlatCap);
            if (p.kind == Piece::Kind::DashedRule) pen.setDashPattern({4, 3});
            painter.setPen(pen);
            const double y = p.rect.top() + p.penWidth / 2;
            painter.drawLine(QPointF(p.rect.left(), y), QPointF(p.rect.right(), y));
            break;
        }
        case Piece::Kind::Box:
            painter.setPen(QPen(inkColour(p.ink), p.penWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(p.rect.adjusted(p.penWidth / 2, p.penWidth / 2, -p.penWidth / 2, -p.penWidth / 2));
            break;
        case Piece::Kind::Picture:
            painter.drawImage(p.rect, p.picture);
            break;
        case Piece::Kind::Stamp: {
            painter.save();
            painter.translate(p.rect.center());
            painter.rotate(p.angle);
            QColor colour = inkColour(Ink::Stamp);
            colour.setAlphaF(0.35);
            painter.setPen(colour);
            painter.setFont(p.font);
            const QRectF area(-p.rect.width() * 2, -p.font.pixelSize(), p.rect.width() * 4, p.font.pixelSize() * 2);
            painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, p.text);
            painter.restore();
            break;
        }
        }
    }
    painter.restore();
}

bool printToPdf(const BillLayout& layout, const QString& path) {
    if (layout.pages.empty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    {
        QPdfWriter writer(&file);
        writer.setTitle(layout.title);
        writer.setCreator("Tarlo");
        writer.setPageSize(pageSizeOf(layout));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return false;
        }
        const double scale = writer.resolution() / 25.4 / kUnitsPerMm;
        paintAll(painter, layout, scale, TextLayer::Searchable, [&] { writer.newPage(); });
        painter.end();
    }
    return file.commit();
}

bool printWithDialog(const BillLayout& layout, QWidget* parent) {
    if (layout.pages.empty()) return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(layout.title);
    printer.setFullPage(true);
    printer.setPageSize(pageSizeOf(layout));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setCopyCount(std::max(1, layout.copies));
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const double scale = printer.resolution() / 25.4 / kUnitsPerMm;
    paintAll(painter, layout, scale, TextLayer::Glyphs, [&] { printer.newPage(); });
    return painter.end();
}

}  // namespace print
