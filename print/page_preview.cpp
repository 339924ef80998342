#include "print/page_preview.h"

#include <QPainter>
#include <cmath>

#include "print/bill_painter.h"

namespace print {

namespace {
constexpr int kGap = 12;  // between pages, and around them
}

PagePreview::PagePreview(QWidget* parent) : QWidget(parent) {
    setObjectName("pagePreview");
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PagePreview::setLayout(BillLayout layout) {
    m_layout = std::move(layout);
    updateGeometry();
    update();
}

double PagePreview::scaleFor(int width) const {
    if (m_layout.pageSize.width() <= 0) return 0;
    return std::max(0, width - 2 * kGap) / m_layout.pageSize.width();
}

int PagePreview::heightForWidth(int width) const {
    const double pageHeight = m_layout.pageSize.height() * scaleFor(width);
    const auto pages = static_cast<double>(m_layout.pages.size());
    return static_cast<int>(std::ceil(pages * pageHeight + (pages + 1) * kGap));
}

QSize PagePreview::sizeHint() const {
    // An A5 sheet shown at about its size on a laptop screen.
    const int width = fontMetrics().averageCharWidth() * 60;
    return {width, heightForWidth(width)};
}

void PagePreview::paintEvent(QPaintEvent*) {
    if (m_layout.pages.empty()) return;
    QPainter painter(this);
    const double scale = scaleFor(width());
    const QSizeF page = m_layout.pageSize * scale;
    double top = kGap;
    for (std::size_t i = 0; i < m_layout.pages.size(); ++i) {
        const QRectF sheet(kGap, top, page.width(), page.height());
        // The sheet itself: paper is white on every theme, edged in the
        // palette's own shade so it stands off a white background too.
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(Qt::white);
        painter.drawRect(sheet);
        painter.save();
        painter.translate(sheet.topLeft());
        painter.scale(scale, scale);
        paintPage(painter, m_layout, i);
        painter.restore();
        top += page.height() + kGap;
    }
}

}  // namespace print
