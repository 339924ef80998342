#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/ui_context.h"

namespace shell {

class PinPad;

// "Owner PIN needed": asked when the signed-in user lacks a right. A PIN that
// belongs to an active owner allows the action; closing the dialog refuses.
// The PIN is checked on the book's worker, through the book's PIN throttle;
// the action it allows is given the same PIN and checks it again there.
class OwnerPinDialog : public QDialog {
    Q_OBJECT
public:
    explicit OwnerPinDialog(const UiContext& ui, QWidget* parent = nullptr);
    // The accepted owner PIN.
    const std::string& pin() const { return m_pin; }

private:
    void check(const std::string& pin);

    UiContext m_ui;
    PinPad* m_pad;
    std::string m_pin;
};

// Allows at once when the user holds the right (the owner holds every right);
// otherwise asks for the owner's PIN. A newer request answers an older one
// still open with "no".
class OwnerGate {
public:
    // `ownerPin`: the PIN typed in the dialog, for the core operation to check.
    using Answer = std::function<void(bool allowed, std::optional<std::string> ownerPin)>;
    explicit OwnerGate(UiContext ui) : m_ui(ui) {}
    void ask(const std::optional<app::users::User>& user, std::string_view permission, QWidget* parent,
             Answer answer);

private:
    UiContext m_ui;
    QPointer<OwnerPinDialog> m_open;
};

}  // namespace shell
