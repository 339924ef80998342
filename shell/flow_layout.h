#pragma once

#include <QLayout>
#include <QList>

namespace shell {

// Lays its items out in rows, left to right, starting a new row when the
// next item does not fit, so that a row of buttons or chips never runs off
// a narrow window or a big text scale. An item wider than the row is given
// the row's width (a wrapping label wraps to it). Its widget takes the
// height of its rows from the parent layout (height for width); a parent
// that has spare room gives it to a stretch, not to the rows.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `apply` is false) and
    // gives the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
};

}  // namespace shell
