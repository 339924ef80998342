#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace shell {

// Four dots and the digits 0–9. The fourth digit submits at once; a refused
// PIN shakes the dots, empties the entry and shows the caller's text. The
// digits typed are never kept anywhere but in this widget.
class PinPad : public QWidget {
    Q_OBJECT
public:
    PinPad(const QString& eraseText, const QString& clearText, QWidget* parent = nullptr);
    void refuse(const QString& message);
    void clear();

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
};

}  // namespace shell
