/*
 * Asks for the owner's PIN on a pad and checks it against the current book off the UI thread.
 * OwnerGate opens the dialog only when the user's role lacks the permission. check disables the
 * pad while isOwnerPin runs through onCurrentBook. A true result keeps the PIN and accepts the
 * dialog; a false result or an exception shows a refusal on the pad. A new request first rejects
 * any dialog still open from an earlier one, and each dialog deletes itself when closed, after its
 * answer has been given.
 */
#include "shell/owner_pin_dialog.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/users/users.h"
#include "shell/async.h"
#include "shell/pin_pad.h"

namespace shell {

OwnerPinDialog::OwnerPinDialog(const UiContext& ui, QWidget* parent)
    : QDialog(parent), m_ui(ui), m_pad(new PinPad(ui.text("shell", "erase"), ui.text("shell", "clear"), this)) {
    setObjectName("ownerPinDialog");
    setWindowTitle(ui.text("errors", "ownerPinNeededTitle"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* body = new QLabel(ui.text("errors", "ownerPinNeeded"), this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    layout->addWidget(body);
    layout->addWidget(m_pad);
    // The pad emits submitted after the fourth digit, and the check takes over from there.
    connect(m_pad, &PinPad::submitted, this, [this](const QString& pin) { check(pin.toStdString()); });
    m_pad->setFocus();
}

void OwnerPinDialog::check(const std::string& pin) {
    // No digits can arrive while the check runs; the reply enables the pad again before it reads
    // the result, so a refusal leaves the pad usable.
    m_pad->setEnabled(false);
    onCurrentBook<bool>(
        m_ui.current, this,
        [pin, &clock = m_ui.clock](app::db::Session& s) { return app::users::isOwnerPin(s, pin, clock); },
        [this, pin](std::future<bool>& result) {
            m_pad->setEnabled(true);
            m_pad->setFocus();
            try {
                if (result.get()) {
                    // Kept so that the caller can read the PIN through pin() once the dialog is
                    // accepted.
                    m_pin = pin;
                    accept();
                    return;
                }
                m_pad->refuse(m_ui.text("errors", "wrongPin"));
            } catch (...) {
                // A wait after too many wrong PINs, or the book gone.
                m_pad->refuse(m_ui.errorText(std::current_exception()));
            }
        });
}

void OwnerGate::ask(const std::optional<app::users::User>& user, std::string_view permission, QWidget* parent,
                    Answer answer) {
    if (user && app::users::hasPermission(user->role, permission)) {
        answer(true, std::nullopt);
        return;
    }
    // The QPointer is null once the earlier dialog has been deleted, so only a dialog that is
    // still open is rejected; its finished signal then answers that caller with false.
    if (QDialog* earlier = m_open.data(); earlier != nullptr)
        earlier->reject();  // the earlier request is answered "no"
    auto* dialog = new OwnerPinDialog(m_ui, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_open = dialog;
    // The dialog is the connection's context, so the handler goes away with the dialog; the PIN is
    // handed on only when the result is Accepted.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer](int result) {
        const bool allowed = result == QDialog::Accepted;
        answer(allowed, allowed ? std::optional(dialog->pin()) : std::nullopt);
    });
    dialog->open();
}

}  // namespace shell
