#include "shell/list_rows.h"

#include <QAbstractItemView>
#include <QListWidgetItem>

namespace shell {

void setItemTone(QListWidgetItem* item, Tone tone) {
    item->setData(kToneRole, tone == Tone::Normal ? QVariant() : QVariant(static_cast<int>(tone)));
}

Tone itemTone(const QModelIndex& index) {
    const QVariant v = index.data(kToneRole);
    return v.isValid() ? static_cast<Tone>(v.toInt()) : Tone::Normal;
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rheight() += space(2);
    return size.expandedTo(QSize(0, space(8)));
}

void RowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const Tone tone = itemTone(index);
    // A selected row keeps the selection's text colour; the word beside the
    // colour still says what it means.
    if (tone != Tone::Normal) option->palette.setColor(QPalette::Text, toneColour(tone));
}

void useRowDelegate(QAbstractItemView* view) {
    view->setItemDelegate(new RowDelegate(view));
}

}  // namespace shell
