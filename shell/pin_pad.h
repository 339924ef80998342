#pragma once

#include <QLabel>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace shell {

// Four dots and the digits 0–9. The fourth digit submits at once; a refused
// PIN shakes the dots, empties the entry and shows the caller's text. The
// digits typed are never kept anywhere but in this widget.
class PinPad : public QWidget {
    Q_OBJECT
public:
    PinPad(const QString& eraseText, const QString& clearText, QWidget* parent = nullptr);
    void refuse(const QString& message);
    // Refuses, then takes no digits for `seconds`, showing `text(left)` as
    // the seconds count down; the pad is ready again at zero.
    void refuseFor(int seconds, std::function<QString(int)> text);
    void clear();
    bool waiting() const { return m_left > 0; }

signals:
    void submitted(const QString& pin);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addDigit(QChar digit);
    void erase();
    void showDots();

    QString m_entry;
    QLabel* m_dots;
    QLabel* m_message;
    bool m_checking = false;
    int m_left = 0;
    std::function<QString(int)> m_waitText;
    QTimer m_tick;
};

}  // namespace shell
