/*
 * Keeps each row's tone as item data under kToneRole and lets RowDelegate turn it into a colour
 * when a row is painted, so the colour comes from the theme in force at that moment. The delegate
 * also adds height to every row. ListSteering is an event filter on a search box: it moves the
 * current row of a list and opens that row, while focus stays in the box.
 */
#include "shell/list_rows.h"

#include <algorithm>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QListWidgetItem>

namespace shell {

void setItemTone(QListWidgetItem* item, Tone tone) {
    // Normal is stored as an empty variant, so rows that were never toned carry no data, and
    // itemTone maps the invalid value back to Normal.
    item->setData(kToneRole, tone == Tone::Normal ? QVariant() : QVariant(static_cast<int>(tone)));
}

Tone itemTone(const QModelIndex& index) {
    const QVariant v = index.data(kToneRole);
    return v.isValid() ? static_cast<Tone>(v.toInt()) : Tone::Normal;
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rheight() += space(2);
    // The minimum is applied after the padding, so a row with very small text is still raised to
    // space(8).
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
    // The view becomes the delegate's parent and deletes it along with itself.
    view->setItemDelegate(new RowDelegate(view));
}

namespace {

// Parented to the search box, so the filter lives exactly as long as the box.
class ListSteering : public QObject {
public:
    ListSteering(QLineEdit* search, QListWidget* list, std::function<void(QListWidgetItem*)> open)
        : QObject(search), m_list(list), m_open(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        const int n = m_list->count();
        // With an empty list, Up and Down pass on to the line edit.
        if ((key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) && n > 0) {
            const int step = key->key() == Qt::Key_Up ? -1 : 1;
            // The row is clamped to the list. With no current row (-1), Down gives 0 and Up gives
            // clamp(-2) = 0. With 5 rows, Down on row 4 stays at 4.
            m_list->setCurrentRow(std::clamp(m_list->currentRow() + step, 0, n - 1));
            m_list->scrollToItem(m_list->currentItem());
            return true;
        }
        // Enter with no current row is not consumed and reaches the line edit as usual.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_list->currentItem()) {
            m_open(m_list->currentItem());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget* m_list;
    std::function<void(QListWidgetItem*)> m_open;
};

}  // namespace

void steerListFromSearch(QLineEdit* search, QListWidget* list, std::function<void(QListWidgetItem*)> open) {
    search->installEventFilter(new ListSteering(search, list, std::move(open)));
}

}  // namespace shell
