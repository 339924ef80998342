#include "shell/owner_pin_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/users/users.h"
#include "shell/pin_pad.h"

namespace shell {

OwnerPinDialog::OwnerPinDialog(const UiContext& ui, Check check, QWidget* parent)
    : QDialog(parent), m_pad(new PinPad(ui.text("shell", "erase"), ui.text("shell", "clear"), this)) {
    setObjectName("ownerPinDialog");
    setWindowTitle(ui.text("errors", "ownerPinNeededTitle"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QLabel(ui.text("errors", "ownerPinNeeded"), this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addWidget(m_pad);
    const QString wrong = ui.text("errors", "wrongPin");
    connect(m_pad, &PinPad::submitted, this, [this, check, wrong, ui](const QString& pin) {
        try {
            if (check(pin.toStdString())) {
                accept();
                return;
            }
        } catch (...) {
            // Too many wrong PINs: the book says how long to wait.
            m_pad->refuse(ui.errorText(std::current_exception()));
            return;
        }
        m_pad->refuse(wrong);
    });
    m_pad->setFocus();
}

void OwnerGate::ask(const std::optional<std::string>& userRole, std::string_view permission,
                    QWidget* parent, Answer answer) {
    const auto role = userRole ? app::users::roleFromCode(*userRole) : std::nullopt;
    if (role && app::users::hasPermission(*role, permission)) {
        answer(true);
        return;
    }
    if (QDialog* earlier = m_open.data(); earlier != nullptr)
        earlier->reject();  // the earlier request is answered "no"
    auto book = m_ui.current.get();
    const app::Clock& clock = m_ui.clock;
    auto* dialog = new OwnerPinDialog(
        m_ui,
        [book, &clock](const std::string& pin) {
            return book
                ->run([pin, &clock](app::db::Session& s) {
                    return app::users::isOwnerPin(s, pin, clock);
                })
                .get();
        },
        parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_open = dialog;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [answer](int result) { answer(result == QDialog::Accepted); });
    dialog->open();
}

}  // namespace shell
