#pragma once

#include <QStyledItemDelegate>

class QListWidgetItem;

namespace features::stock {

// What a row of items shows, kept as the list item's data: the main name
// (the display text), a muted second line, a muted third line, and on the
// right the stock with its badge and bar, in the row's tone.
enum ItemRowRole {
    kItemIdRole = Qt::UserRole + 1,
    kSecondLineRole,
    kThirdLineRole,
    kFigureRole,  // "12 kg", "Service"
    kBadgeRole,   // "Low", "Out of stock", or nothing
    kFillRole,    // 0..1 for the stock bar; none for no bar
};

// Paints item rows: names on the left, the stock on the right, so a
// cashier's eye runs down one column of figures.
class ItemRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace features::stock
