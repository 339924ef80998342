#pragma once

#include <QStyledItemDelegate>
#include <functional>

#include "shell/theme.h"

class QAbstractItemView;
class QLineEdit;
class QListWidget;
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

// A search box that steers the list below it while keeping the focus: Up
// and Down move the chosen row, Enter hands the chosen row to `open`.
void steerListFromSearch(QLineEdit* search, QListWidget* list, std::function<void(QListWidgetItem*)> open);

}  // namespace shell
