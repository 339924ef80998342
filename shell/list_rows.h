#pragma once

#include <QStyledItemDelegate>

#include "shell/theme.h"

class QAbstractItemView;
class QListWidgetItem;

namespace shell {

// The tone of a list row, kept as data so that its colour is taken from the
// theme when the row is painted and follows a theme change without the
// screen filling its list again.
inline constexpr int kToneRole = Qt::UserRole + 0x7e0;

void setItemTone(QListWidgetItem* item, Tone tone);
Tone itemTone(const QModelIndex& index);

// How the lists a cashier scans draw their rows: each row's text in its
// tone, and room between rows (on the 4 px grid, at the text scale) so that
// rows of two lines do not run into each other.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// Installs a RowDelegate on `view`, which owns it.
void useRowDelegate(QAbstractItemView* view);

}  // namespace shell
