/*
 * A four-digit PIN entry held in m_entry and shown as filled and empty circles. Digits come from
 * the keyboard through keyPressEvent or from the grid buttons. The fourth digit emits submitted
 * and sets m_checking, which blocks digits and erasing until clear or refuse runs. refuseFor adds
 * a wait: m_tick lowers m_left once a second, and while m_left is above zero no digit is taken.
 */
#include "shell/pin_pad.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/theme.h"

namespace shell {

PinPad::PinPad(const QString& eraseText, const QString& clearText, QWidget* parent)
    : QWidget(parent), m_dots(new QLabel(this)), m_message(new QLabel(this)) {
    setObjectName("pinPad");
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    m_dots->setObjectName("pinDots");
    m_dots->setAlignment(Qt::AlignCenter);
    m_dots->setTextFormat(Qt::PlainText);
    setTextRole(m_dots, TextRole::Display);
    m_message->setObjectName("pinMessage");
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    layout->addWidget(m_dots);
    layout->addWidget(m_message);

    auto* grid = new QGridLayout;
    const auto addKey = [&](const QString& label, int row, int col, auto action) {
        auto* b = new QPushButton(label, this);
        b->setFocusPolicy(Qt::NoFocus);  // typing stays on the pad
        connect(b, &QPushButton::clicked, this, action);
        grid->addWidget(b, row, col);
    };
    for (int d = 1; d <= 9; ++d)
        addKey(QString::number(d), (d - 1) / 3, (d - 1) % 3, [this, d] { addDigit(QChar('0' + d)); });
    addKey(clearText, 3, 0, [this] { clear(); });
    addKey("0", 3, 1, [this] { addDigit('0'); });
    addKey(eraseText, 3, 2, [this] { erase(); });
    layout->addLayout(grid);
    showDots();
    m_tick.setInterval(1000);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        // Each tick lowers m_left and shows the new wait text; at zero the timer stops, the
        // message clears and addDigit takes digits again.
        if (--m_left > 0) return m_message->setText(m_waitText(m_left));
        m_tick.stop();
        m_message->clear();
    });
}

void PinPad::keyPressEvent(QKeyEvent* event) {
    const QString t = event->text();
    // Only text of a single character from 0 to 9 counts as a digit; other keys go on to QWidget.
    if (t.size() == 1 && t[0] >= '0' && t[0] <= '9') return addDigit(t[0]);
    if (event->key() == Qt::Key_Backspace) return erase();
    QWidget::keyPressEvent(event);
}

void PinPad::addDigit(QChar digit) {
    // Ignored while a check runs, while a wait counts down, or once four digits are in.
    if (m_checking || m_left > 0 || m_entry.size() >= 4) return;
    m_entry.append(digit);
    m_message->clear();
    showDots();
    if (m_entry.size() == 4) {
        m_checking = true;
        const QString pin = m_entry;
        emit submitted(pin);
    }
}

void PinPad::erase() {
    if (m_checking || m_entry.isEmpty()) return;
    m_entry.chop(1);
    showDots();
}

void PinPad::clear() {
    m_entry.clear();
    // clear also resets m_checking, so a refusal after a failed check opens the pad again.
    m_checking = false;
    showDots();
}

void PinPad::refuse(const QString& message) {
    clear();
    m_message->setText(message);
    auto* shake = new QPropertyAnimation(m_dots, "pos", this);
    // The dots move 10 px left, then 10 px right, then 6 px left, and back to the start within 330
    // ms; the animation deletes itself when it stops.
    const QPoint at = m_dots->pos();
    shake->setDuration(330);
    shake->setKeyValueAt(0, at);
    shake->setKeyValueAt(0.25, at + QPoint(-10, 0));
    shake->setKeyValueAt(0.5, at + QPoint(10, 0));
    shake->setKeyValueAt(0.75, at + QPoint(-6, 0));
    shake->setKeyValueAt(1, at);
    shake->start(QAbstractAnimation::DeleteWhenStopped);
}

void PinPad::refuseFor(int seconds, std::function<QString(int)> text) {
    m_waitText = std::move(text);
    // A negative or zero wait refuses with an empty message and starts no timer.
    m_left = std::max(0, seconds);
    refuse(m_left > 0 ? m_waitText(m_left) : QString());
    if (m_left > 0) m_tick.start();
}

void PinPad::showDots() {
    QString dots;
    for (int i = 0; i < 4; ++i) dots += i < m_entry.size() ? QChar(0x25CF) : QChar(0x25CB);
    m_dots->setText(dots);
}

}  // namespace shell
