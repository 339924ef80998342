#pragma once

#include <QWidget>

#include "print/bill_layout.h"

namespace print {

// The pages of a layout one under the other, scaled to the widget's width,
// painted by the same code that prints them. Its height follows its width,
// so a scroll area around it scrolls through the whole document.
class PagePreview : public QWidget {
    Q_OBJECT
public:
    explicit PagePreview(QWidget* parent = nullptr);

    void setLayout(BillLayout layout);
    const BillLayout& layout() const { return m_layout; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double scaleFor(int width) const;

    BillLayout m_layout;
};

}  // namespace print
