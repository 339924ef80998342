/*
 * Wraps QMessageBox for the shell's yes/no question and its plain notice, both modal and shown as
 * plain text.
 */
#include "shell/dialogs.h"

#include <QMessageBox>
#include <QPushButton>

namespace shell {

bool confirm(QWidget* parent, const QString& title, const QString& body, const QString& yes, const QString& no,
             const char* objectName) {
    // NoButton, so only the two buttons added below appear.
    QMessageBox box(QMessageBox::Question, title, body, QMessageBox::NoButton, parent);
    box.setObjectName(objectName);
    box.setTextFormat(Qt::PlainText);
    auto* accept = box.addButton(yes, QMessageBox::AcceptRole);
    box.addButton(no, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.exec();
    // Anything but the yes button, Esc included, reads as no.
    return box.clickedButton() == accept;
}

void tell(QWidget* parent, const QString& title, const QString& body) {
    QMessageBox box(QMessageBox::Information, title, body, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}  // namespace shell
