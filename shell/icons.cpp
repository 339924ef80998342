/*
 * Turns an icon name into a QIcon whose engine draws the named SVG from resources and recolours it
 * at paint time. make looks the name up in kIcons and wraps the resource path and a Tint in a
 * TintedSvgEngine. Every paint or pixmap request goes through render, which takes the colour from
 * the current theme via colourFor, then rasterises, tints and caches the image keyed by path,
 * pixel size and colour. Because the colour is looked up on each request, icons made before a
 * theme change draw in the new theme's colours.
 */
#include "shell/icons.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace shell {

namespace {

// The one table of icon names. scripts/update-icons.sh reads the file names
// from here; add a line and run it to fetch a new icon.
constexpr IconFile kIcons[] = {
    // The rail's areas.
    {"home", "house"},
    {"sale", "shopping-cart"},
    {"purchase", "truck"},
    {"money", "wallet"},
    {"stock", "boxes"},
    {"parties", "users"},
    {"reports", "chart-column"},
    {"settings", "settings"},
    // The header's controls.
    {"back", "arrow-left"},
    {"goTo", "search"},
    {"view", "eye"},
    {"theme", "sun-moon"},
    {"language", "languages"},
    {"smallerText", "a-arrow-down"},
    {"biggerText", "a-arrow-up"},
    {"lock", "lock"},
    {"help", "circle-help"},
    // Big actions.
    {"newBill", "receipt"},
    {"goodsCame", "package-plus"},
    {"moneyIn", "banknote-arrow-down"},
    {"moneyOut", "banknote-arrow-up"},
    {"khata", "book-user"},
    {"backup", "hard-drive-upload"},
    {"restore", "archive-restore"},
    {"trash", "trash-2"},
    {"activity", "history"},
    {"dataCheck", "shield-check"},
    {"devices", "monitor-smartphone"},
    {"newItem", "plus"},
    {"edit", "pencil"},
    {"label", "tag"},
    // Marks beside a word.
    {"done", "circle-check"},
    {"warning", "triangle-alert"},
    {"error", "circle-x"},
};

// With byTone set only tone is read, otherwise only kind is read.
struct Tint {
    bool byTone = false;
    ButtonKind kind = ButtonKind::Secondary;
    Tone tone = Tone::Normal;
};

// Read at paint time, so the colours are always the theme's now.
QColor colourFor(const Tint& tint, QIcon::Mode mode, QIcon::State state) {
    // Disabled and Selected modes are checked first, so they override both tone and kind: a
    // disabled danger icon is muted, not red.
    const ThemeColours& c = currentColours();
    if (mode == QIcon::Disabled) return c.muted;
    if (mode == QIcon::Selected) return c.onAccent;
    if (tint.byTone) return toneColour(tint.tone);
    // Only Rail and Chip look at the state; On gives accent and on-accent respectively.
    const bool on = state == QIcon::On;
    switch (tint.kind) {
        case ButtonKind::Primary: return c.onAccent;
        case ButtonKind::Danger: return c.toPay;
        case ButtonKind::Rail: return on ? c.accent : c.text;
        case ButtonKind::Chip: return on ? c.onAccent : c.text;
        case ButtonKind::Quiet: return c.accent;
        // Secondary and Card fall through to the text colour, as does any value the switch does
        // not name.
        case ButtonKind::Secondary:
        case ButtonKind::Card: break;
    }
    return c.text;
}

// The set draws in one colour (its strokes use currentColor): the SVG gives
// the shape, and the colour is laid over everything it covered.
class TintedSvgEngine final : public QIconEngine {
public:
    TintedSvgEngine(QString path, Tint tint) : m_path(std::move(path)), m_tint(tint) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Renders at the painted device's pixel ratio so the icon stays sharp on dense screens;
        // with no device the ratio is 1.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(rect.size(), mode, state, dpr));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return render(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return render(size, mode, state, scale);
    }
    // Any requested size is reported as available, since the SVG is drawn to whatever size is
    // asked.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new TintedSvgEngine(m_path, m_tint); }
    QString key() const override { return QStringLiteral("TarloTintedSvg"); }
    // A missing resource or unreadable SVG makes the renderer invalid and the icon null, even
    // though make returned an engine.
    bool isNull() override { return !renderer().isValid(); }

private:
    // Built on first use and kept; mutable so the const render path can create it.
    QSvgRenderer& renderer() const {
        if (!m_renderer) m_renderer = std::make_shared<QSvgRenderer>(m_path);
        return *m_renderer;
    }

    QPixmap render(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal dpr) const {
        // An empty size gives a null pixmap rather than a zero-sized image.
        if (size.isEmpty()) return {};
        const QColor colour = colourFor(m_tint, mode, state);
        // Logical size times the ratio: 18x18 at 1.5 gives a 27x27 image.
        const QSize device = (QSizeF(size) * dpr).toSize();
        // Colour is part of the key in hex ARGB, so a theme change misses the cache and renders
        // afresh instead of returning the old theme's pixmap.
        const QString cacheKey = QStringLiteral("tarlo-icon:%1:%2x%3:%4")
                                     .arg(m_path)
                                     .arg(device.width())
                                     .arg(device.height())
                                     .arg(colour.rgba(), 0, 16);
        QPixmap cached;
        if (QPixmapCache::find(cacheKey, &cached)) return cached;

        QImage image(device, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            renderer().render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
            // SourceIn keeps each pixel's coverage from the SVG and takes the fill's colour, so
            // whatever colours the SVG used, the shape comes out in the one tint with its
            // antialiased edges intact.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), colour);
        }
        QPixmap out = QPixmap::fromImage(std::move(image));
        // Marked with the ratio so a painter draws it at the logical size.
        out.setDevicePixelRatio(dpr);
        QPixmapCache::insert(cacheKey, out);
        return out;
    }

    QString m_path;
    Tint m_tint;
    mutable std::shared_ptr<QSvgRenderer> m_renderer;
};

QIcon make(std::string_view name, Tint tint) {
    const auto* found = std::find_if(std::begin(kIcons), std::end(kIcons),
                                     [&](const IconFile& f) { return f.name == name; });
    // An unknown name gives a default-constructed QIcon, which is null.
    if (found == std::end(kIcons)) return {};
    const QString path = QStringLiteral(":/icons/%1.svg")
                             .arg(QString::fromUtf8(found->file.data(), qsizetype(found->file.size())));
    return QIcon(new TintedSvgEngine(path, tint));
}

}  // namespace

QIcon icon(std::string_view name, ButtonKind kind) { return make(name, {.byTone = false, .kind = kind}); }

QIcon icon(std::string_view name, Tone tone) { return make(name, {.byTone = true, .tone = tone}); }

QSize iconSize() {
    // 14 times 1.25 times the text scale, rounded, at least 1: scale 1.0 gives 17.5, rounded to
    // 18; scale 1.5 gives 26.25, so 26.
    const int side = std::max(1, int(std::lround(1.25 * 14 * currentScale())));
    return {side, side};
}

// Exposes the whole name table, one entry per icon.
std::span<const IconFile> iconFiles() { return kIcons; }

}  // namespace shell
