#include "shell/text_fit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace shell {

namespace {

QString nameOf(const QWidget* w) {
    QString own = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) own += '#' + w->objectName();
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) return p->objectName() + " > " + own;
    return own;
}

// "&Save" shows as "Save"; "&&" as "&".
QString withoutMnemonic(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

bool isRich(const QLabel* label) {
    return label->textFormat() == Qt::RichText ||
           (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

QString lineWidthWhy(int needed, int room) {
    return QString("width %1 > %2").arg(needed).arg(room);
}
QString heightWhy(int needed, int room) {
    return QString("height %1 > %2").arg(needed).arg(room);
}

// Why lines of plain text drawn without wrapping do not fit `room`; empty
// when they do. One line is measured by its ink: the line box of the Indian
// scripts is far taller than their letters, and drawing clips only what is
// inked. Several lines need their full line boxes.
QString plainLinesMisfit(const QStringList& lines, const QFontMetrics& fm, const QRect& room) {
    int wide = 0;
    for (const QString& line : lines) wide = std::max(wide, fm.horizontalAdvance(line));
    if (wide > room.width()) return lineWidthWhy(wide, room.width());
    const int tall = lines.size() == 1 ? fm.tightBoundingRect(lines.front()).height()
                                       : fm.height() + int(lines.size() - 1) * fm.lineSpacing();
    if (tall > room.height()) return heightWhy(tall, room.height());
    return {};
}

QString labelMisfit(const QLabel* label) {
    const int m = label->margin();
    const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
    if (label->wordWrap()) {
        // Wrapping breaks between words only: one word wider than the label is cut.
        if (!isRich(label)) {
            const QFontMetrics fm = label->fontMetrics();
            const QString text = label->text();
            QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
            qsizetype from = 0;
            for (qsizetype to = breaks.toNextBoundary(); to != -1; to = breaks.toNextBoundary()) {
                const int wide = fm.horizontalAdvance(text.mid(from, to - from).trimmed());
                if (wide > room.width())
                    return QString("word width %1 > %2").arg(wide).arg(room.width());
                from = to;
            }
        }
        const int needed = label->heightForWidth(label->width());
        return needed > label->height() ? heightWhy(needed, label->height()) : QString();
    }
    if (isRich(label)) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        doc.setDocumentMargin(0);
        doc.setHtml(label->text());
        const int wide = int(std::ceil(doc.idealWidth()));
        if (wide > room.width()) return lineWidthWhy(wide, room.width());
        const int tall = int(std::ceil(doc.size().height()));
        return tall > room.height() ? heightWhy(tall, room.height()) : QString();
    }
    return plainLinesMisfit(label->text().split('\n'), label->fontMetrics(), room);
}

// The room the style leaves a button's text: inside its border and padding,
// beside its icon.
QRect buttonTextRoom(const QAbstractButton* button) {
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    QStyle::SubElement element;
    if (auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->isFlat()) opt.features |= QStyleOptionButton::Flat;
        if (push->menu()) opt.features |= QStyleOptionButton::HasMenu;
        if (push->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
        if (push->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
        element = QStyle::SE_PushButtonContents;
    } else if (qobject_cast<const QCheckBox*>(button)) {
        element = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<const QRadioButton*>(button)) {
        element = QStyle::SE_RadioButtonContents;
    } else {
        return button->contentsRect();
    }
    QRect room = button->style()->subElementRect(element, &opt, button);
    if (!button->icon().isNull() && qobject_cast<const QPushButton*>(button))
        room.setLeft(room.left() + button->iconSize().width() + 4);
    return room;
}

QString buttonMisfit(const QAbstractButton* button) {
    return plainLinesMisfit(withoutMnemonic(button->text()).split('\n'), button->fontMetrics(),
                            buttonTextRoom(button));
}

// The first ancestor that cuts part of `w` off, up to the window or the
// viewport of a scroll area (which shows part of its content on purpose).
QString outsideMisfit(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
            area && area->viewport() == p)
            return {};
        const QRect r(w->mapTo(p, QPoint(0, 0)), w->size());
        if (!p->rect().contains(r)) {
            const QRect cut = r.intersected(p->rect());
            return QString("outside %1 (%2x%3 of %4x%5 shown)")
                .arg(p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                               : p->objectName())
                .arg(cut.width())
                .arg(cut.height())
                .arg(r.width())
                .arg(r.height());
        }
        if (p->isWindow()) return {};
    }
    return {};
}

}  // namespace

std::vector<ClippedText> clippedTexts(const QWidget* root) {
    std::vector<ClippedText> out;
    if (!root || !root->isVisible()) return out;
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        QString text;
        QString why;
        if (auto* label = qobject_cast<const QLabel*>(w)) {
            text = label->text();
            if (text.trimmed().isEmpty()) continue;
            why = labelMisfit(label);
        } else if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
            // A button that lays out labels of its own (a card) is judged by them.
            if (button->layout()) continue;
            text = withoutMnemonic(button->text());
            if (text.trimmed().isEmpty()) continue;
            why = buttonMisfit(button);
        } else if (auto* area = qobject_cast<const QScrollArea*>(w)) {
            // A page that scrolls sideways hides whole lines of text from view.
            if (area->widget() && area->horizontalScrollBar()->isVisible())
                out.push_back({nameOf(w), QString(),
                               QString("scrolls sideways: content %1 > view %2")
                                   .arg(area->widget()->width())
                                   .arg(area->viewport()->width())});
            continue;
        } else {
            continue;
        }
        if (why.isEmpty()) why = outsideMisfit(w);
        if (!why.isEmpty()) out.push_back({nameOf(w), text, why});
    }
    return out;
}

QString describe(const ClippedText& clipped) {
    QString text = clipped.text;
    text.replace('\n', " / ");
    return QString("%1  \"%2\"  %3").arg(clipped.widget, text, clipped.why);
}

}  // namespace shell
