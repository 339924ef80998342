#include "print/bill_painter.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRawFont>
#include <QTemporaryFile>
#include <QTextLayout>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "print/fonts/bundled_fonts.h"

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
// holding a letter draws it. Kept for a whole document, so each font is
// looked up once rather than on every page. Always the regular weight: the
// layer is never seen, and every weight it used would be one more font
// embedded in the file.
class RawFonts {
public:
    struct Glyph {
        const QRawFont* font = nullptr;
        quint32 index = 0;
    };

    Glyph glyphFor(char32_t letter, const QFont& font) {
        auto& sized = m_sizes[font.pixelSize()];
        if (sized.fonts.empty()) {
            for (const QString& family : bundledFamilies()) {
                QFont one = font;
                one.setWeight(QFont::Normal);
                one.setFamilies({family});
                sized.fonts.push_back(QRawFont::fromFont(one));
            }
        }
        const auto known = sized.glyphs.find(letter);
        if (known != sized.glyphs.end()) return known->second;
        Glyph found;
        for (const QRawFont& raw : sized.fonts) {
            if (!raw.isValid() || !raw.supportsCharacter(static_cast<uint>(letter))) continue;
            const auto glyphs = raw.glyphIndexesForString(QString::fromUcs4(&letter, 1));
            if (!glyphs.isEmpty() && glyphs.front() != 0) found = {&raw, glyphs.front()};
            break;
        }
        sized.glyphs.emplace(letter, found);
        return found;
    }

private:
    struct Sized {
        std::vector<QRawFont> fonts;  // never grows once filled: Glyph points into it
        std::unordered_map<char32_t, Glyph> glyphs;
    };
    std::map<int, Sized> m_sizes;
};

// Glyph outlines already mapped to the device and rounded to whole device
// pixels, by font, glyph and the painter's scale. A PDF writes every point
// of every outline into the page, and compressing those figures is most of
// the cost of a bill: whole numbers at 1200 dpi (a fiftieth of a
// millimetre) are a third of the text of the full-precision ones and look
// the same. The same few hundred glyphs make up every bill, so each is
// decoded from its font once per program run.
class Outlines {
public:
    static Outlines& shared() {
        // Left alive at exit: only paths, no font engines, so nothing to
        // tear down after the application object has gone.
        static auto* outlines = new Outlines;
        return *outlines;
    }

    // The outline of one shaped line in device pixels, each glyph at its
    // own position rounded to the pixel.
    QPainterPath line(const QList<QGlyphRun>& runs, QPointF origin, const QTransform& toDevice) {
        const QTransform shape(toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(), 0, 0);
        QPainterPath out;
        // Font outlines may overlap themselves (a variable font's merged
        // strokes): the font's own rule fills them whole.
        out.setFillRule(Qt::WindingFill);
        const std::lock_guard lock(m_mutex);
        for (const QGlyphRun& run : runs) {
            const QRawFont font = run.rawFont();
            auto& glyphs = m_paths[keyOf(font, shape)];
            const auto indexes = run.glyphIndexes();
            const auto positions = run.positions();
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i) {
                auto found = glyphs.find(indexes[i]);
                if (found == glyphs.end())
                    found = glyphs.emplace(indexes[i], rounded(shape.map(font.pathForGlyph(indexes[i])))).first;
                if (found->second.isEmpty()) continue;
                const QPointF at = toDevice.map(origin + positions[i]);
                out.addPath(found->second.translated(std::round(at.x()), std::round(at.y())));
            }
        }
        return out;
    }

private:
    static QString keyOf(const QRawFont& font, const QTransform& shape) {
        return QStringLiteral("%1|%2|%3|%4|%5 %6 %7 %8")
            .arg(font.familyName(), font.styleName())
            .arg(font.pixelSize())
            .arg(font.weight())
            .arg(shape.m11())
            .arg(shape.m12())
            .arg(shape.m21())
            .arg(shape.m22());
    }
    static QPainterPath rounded(QPainterPath path) {
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            path.setElementPositionAt(i, std::round(e.x), std::round(e.y));
        }
        return path;
    }

    std::mutex m_mutex;
    std::unordered_map<QString, std::unordered_map<quint32, QPainterPath>> m_paths;
};

// True when shaping set each letter, left to right, as the glyph the font's
// table gives that letter alone: no joined form, no moved vowel sign, no
// alternate. Such a line reads back from a PDF as typed when drawn as it is.
bool readsBackAsTyped(const QString& text, const QList<QGlyphRun>& runs) {
    if (text.isRightToLeft()) return false;
    const QList<uint> letters = text.toUcs4();
    qsizetype at = 0;
    for (const QGlyphRun& run : runs) {
        const QList<quint32> glyphs = run.glyphIndexes();
        if (glyphs.isEmpty()) continue;
        if (at + glyphs.size() > letters.size()) return false;
        const QString part = QString::fromUcs4(reinterpret_cast<const char32_t*>(letters.constData() + at), glyphs.size());
        if (run.rawFont().glyphIndexesForString(part) != glyphs) return false;
        at += glyphs.size();
    }
    return at == letters.size();
}

// In a PDF the words must read back as typed: a customer's phone searches
// the bill, a CA's software copies the figures. A PDF maps each drawn glyph
// back to one letter through the font's own table, which has no entry for
// the joined forms shaping makes (a half letter, a reph, a vowel sign moved
// before its consonant, a hyphen set for capitals), so those letters drop
// out of the text. The letters are therefore painted as outlines, shaped
// exactly as on screen, and laid under them, unshaped and in reading order,
// is an invisible copy whose every glyph maps straight back.
void drawSearchableText(QPainter& painter, const Piece& p, const QColor& colour, RawFonts& raw) {
    QTextLayout shaped(p.text, p.font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    shaped.setTextOption(option);
    shaped.beginLayout();
    QTextLine line = shaped.createLine();
    if (!line.isValid()) {
        shaped.endLayout();
        return;
    }
    line.setPosition(QPointF(0, 0));
    shaped.endLayout();

    const QFontMetricsF metrics(p.font);
    const double width = line.naturalTextWidth();
    double x = p.rect.left();
    if (p.align & Qt::AlignRight) x = p.rect.right() - width;
    else if (p.align & Qt::AlignHCenter) x = p.rect.left() + (p.rect.width() - width) / 2;
    const double baseline = p.rect.top() + (p.rect.height() - metrics.height()) / 2 + metrics.ascent();

    const QList<QGlyphRun> glyphRuns = line.glyphRuns();
    const QPointF origin(x, baseline - line.ascent());
    if (readsBackAsTyped(p.text, glyphRuns)) {
        // Figures, codes and most Latin words: the font's own glyphs are the
        // letters, so they go in as text and need neither outline nor copy.
        painter.setPen(colour);
        for (const QGlyphRun& run : glyphRuns) painter.drawGlyphRun(origin, run);
        return;
    }

    // The outline is already in device pixels: drawn with no transform, so
    // the PDF gets the rounded figures as they are.
    const QTransform toDevice = painter.worldTransform();
    const QPainterPath outline = Outlines::shared().line(glyphRuns, origin, toDevice);
    painter.save();
    painter.resetTransform();
    painter.fillPath(outline, colour);
    painter.restore();

    // Runs of letters that one font holds, at their own advances stretched
    // to the drawn width, so a selection covers what the eye sees and the
    // reader finds the word gaps where they are.
    std::vector<std::pair<const QRawFont*, QList<quint32>>> runs;
    for (const char32_t letter : p.text.toUcs4()) {
        const RawFonts::Glyph glyph = raw.glyphFor(letter, p.font);
        if (!glyph.font) continue;
        if (runs.empty() || runs.back().first != glyph.font) runs.push_back({glyph.font, {}});
        runs.back().second.push_back(glyph.index);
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
void paintOnePage(QPainter& painter, const BillLayout& layout, std::size_t index, TextLayer layer, RawFonts& raw);

template <class NewPage>
void paintAll(QPainter& painter, const BillLayout& layout, double unitsToDevice, TextLayer layer, NewPage newPage) {
    RawFonts raw;
    for (std::size_t i = 0; i < layout.pages.size(); ++i) {
        if (i > 0) newPage();
        painter.save();
        painter.scale(unitsToDevice, unitsToDevice);
        paintOnePage(painter, layout, i, layer, raw);
        painter.restore();
    }
}

void paintOnePage(QPainter& painter, const BillLayout& layout, std::size_t index, TextLayer layer, RawFonts& raw) {
    if (index >= layout.pages.size()) return;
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

}  // namespace

void paintPage(QPainter& painter, const BillLayout& layout, std::size_t index, TextLayer layer) {
    RawFonts raw;
    paintOnePage(painter, layout, index, layer, raw);
}

bool printToPdf(const BillLayout& layout, const QString& path) {
    if (layout.pages.empty()) return false;
    // Written beside the target and renamed over it, but not forced to the
    // disk: the file is for a preview, a print job or a message to share,
    // and a crash that loses it loses nothing the bill cannot make again.
    // Waiting on the disk here was a large part of the time to a PDF.
    QTemporaryFile file(QFileInfo(path).absolutePath() + "/.XXXXXX.pdf.part");
    if (!file.open()) return false;
    {
        QPdfWriter writer(&file);
        writer.setTitle(layout.title);
        writer.setCreator("Tarlo");
        writer.setPageSize(pageSizeOf(layout));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer)) return false;
        const double scale = writer.resolution() / 25.4 / kUnitsPerMm;
        paintAll(painter, layout, scale, TextLayer::Searchable, [&] { writer.newPage(); });
        if (!painter.end()) return false;
    }
    if (!file.flush() || file.error() != QFileDevice::NoError) return false;
    file.close();
    std::error_code failed;
    std::filesystem::rename(std::filesystem::path(file.fileName().toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), failed);
    if (failed) return false;
    file.setAutoRemove(false);
    // A temporary file is private to its owner; the bill is not.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
    return true;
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
