/*
 * Paints stock list rows from the data roles declared with ItemRowRole, with names and details on
 * the left and the figure, badge and stock bar in a right-hand column. lineCount() is shared by
 * sizeHint() and mirrors paint(), so a row's height fits exactly the lines that are drawn. The
 * style draws only the background, selection and focus; all text and the bar are drawn here, in
 * the row's tone unless the row is selected.
 */
#include "features/stock/item_row.h"

#include <QApplication>
#include <QPainter>

#include "shell/list_rows.h"
#include "shell/theme.h"

namespace features::stock {

namespace {

// One line for the name and figure, a second if there is a second line or a badge, a third if
// there is a third line or a stock bar; a row with a badge and a fill but no text lines still
// takes 3 lines.
int lineCount(const QModelIndex& index) {
    int lines = 1;
    if (!index.data(kSecondLineRole).toString().isEmpty() || !index.data(kBadgeRole).toString().isEmpty()) ++lines;
    // The bar is drawn in the right-hand column on the line after the second, so it shares the
    // third line with any third text.
    if (!index.data(kThirdLineRole).toString().isEmpty() || index.data(kFillRole).isValid()) ++lines;
    return lines;
}

}  // namespace

QSize ItemRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics fm(option.font);
    // For example, 2 lines with a line spacing of 18 give 36 plus the padding, with space(8) as
    // the floor for a one-line row.
    const int height = lineCount(index) * fm.lineSpacing() + shell::space(4);
    // No width of its own: the row is as wide as the list, never wider.
    return QSize(0, std::max(height, shell::space(8)));
}

void ItemRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The name is taken out and cleared before drawControl so the style does not paint it; it is
    // drawn below in bold and elided.
    const QString name = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);  // background, selection, focus

    const bool selected = opt.state & QStyle::State_Selected;
    const auto& colours = shell::currentColours();
    // On a selected row every line, toned ones included, uses the highlighted text colour, so it
    // stays readable on the selection.
    const QColor text = selected ? opt.palette.color(QPalette::HighlightedText) : colours.text;
    const QColor muted = selected ? opt.palette.color(QPalette::HighlightedText) : colours.muted;
    const shell::Tone tone = shell::itemTone(index);
    const QColor toned = selected || tone == shell::Tone::Normal ? text : shell::toneColour(tone);

    const QRect area = opt.rect.adjusted(shell::space(3), shell::space(2), -shell::space(3), -shell::space(2));
    QFont bold = opt.font;
    bold.setBold(true);
    const QFontMetrics fm(opt.font), fmBold(bold);
    const int line = fm.lineSpacing();

    const QString figure = index.data(kFigureRole).toString();
    const QString badge = index.data(kBadgeRole).toString();
    // The right column is as wide as the bold figure, the badge or space(20), whichever is widest,
    // so short figures still line up in one column.
    const int right = std::max({fmBold.horizontalAdvance(figure), fm.horizontalAdvance(badge), shell::space(20)});
    // The left column takes what is left, less a gap of space(4), so names elide before they reach
    // the figures.
    const QRect left(area.left(), area.top(), area.width() - right - shell::space(4), area.height());
    const QRect figures(area.right() - right + 1, area.top(), right, area.height());

    painter->save();
    painter->setFont(bold);
    painter->setPen(text);
    painter->drawText(QRect(left.left(), left.top(), left.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                      fmBold.elidedText(name, Qt::ElideRight, left.width()));
    painter->setPen(toned);
    painter->drawText(QRect(figures.left(), figures.top(), figures.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                      figure);

    painter->setFont(opt.font);
    // y walks down one line spacing per drawn line, starting below the name.
    int y = area.top() + line;
    const QString second = index.data(kSecondLineRole).toString();
    // The second line is laid out when only a badge is set too, so the badge keeps its place under
    // the figure.
    if (!second.isEmpty() || !badge.isEmpty()) {
        painter->setPen(muted);
        painter->drawText(QRect(left.left(), y, left.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(second, Qt::ElideRight, left.width()));
        painter->setPen(toned);
        painter->drawText(QRect(figures.left(), y, figures.width(), line), Qt::AlignRight | Qt::AlignVCenter, badge);
        y += line;
    }
    const QString third = index.data(kThirdLineRole).toString();
    if (!third.isEmpty()) {
        painter->setPen(muted);
        painter->drawText(QRect(left.left(), y, left.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(third, Qt::ElideRight, left.width()));
    }
    // An invalid fill means no bar; any value is clamped to 0..1, so 1.4 draws a full bar and -0.2
    // an empty one.
    if (const QVariant fill = index.data(kFillRole); fill.isValid()) {
        const int barHeight = std::max(2, shell::space(1));
        const QRect track(figures.left(), y + (line - barHeight) / 2, figures.width(), barHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(selected ? muted : colours.border);
        painter->drawRoundedRect(track, barHeight / 2.0, barHeight / 2.0);
        QRect done = track;
        done.setWidth(static_cast<int>(track.width() * std::clamp(fill.toDouble(), 0.0, 1.0)));
        painter->setBrush(tone == shell::Tone::Normal ? colours.toReceive : toned);
        // A fill that rounds to zero width draws only the track.
        if (done.width() > 0) painter->drawRoundedRect(done, barHeight / 2.0, barHeight / 2.0);
    }
    painter->restore();
}

}  // namespace features::stock
