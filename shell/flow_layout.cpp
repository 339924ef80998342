/*
 * Places items left to right, wrapping when the next one would cross the right edge. arrange
 * serves both heightForWidth, which only measures, and setGeometry, which places. minimumSize asks
 * only for the widest item and sizeHint for a single row, leaving the number of rows to height for
 * width.
 */
#include "shell/flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace shell {

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    // Out of range gives null, which ends the while loops that empty the layout.
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    // Narrow enough for the widest single item; everything else wraps.
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // Everything on one row, when there is room for it.
    int width = 0;
    int height = 0;
    const int gap = std::max(0, spacing());
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? gap : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int gap = std::max(0, spacing());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        // Never wider than the area, and at least 1 pixel even for a zero-width rect.
        const int width = std::min(item->sizeHint().width(), std::max(1, area.width()));
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        // Only an item after the first in a row wraps, so every row holds at least one item.
        if (x > area.x() && x + width > area.x() + area.width()) {
            x = area.x();
            y += rowHeight + gap;
            rowHeight = 0;
        }
        if (apply) item->setGeometry(QRect(x, y, width, height));
        x += width + gap;
        rowHeight = std::max(rowHeight, height);
    }
    // Height measured from rect's top: a top margin of 4, two rows of 30 with a gap of 6 and a
    // bottom margin of 4 give 4+30+6+30+4=74.
    return y + rowHeight - rect.y() + m.bottom();
}

}  // namespace shell
