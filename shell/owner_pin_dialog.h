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
class OwnerPinDialog : public QDialog {
    Q_OBJECT
public:
    // Checks a typed PIN; true when it is an active owner's. It may throw
    // (the book's PIN throttle asking to wait): the pad then shows that text.
    using Check = std::function<bool(const std::string& pin)>;
    OwnerPinDialog(const UiContext& ui, Check check, QWidget* parent = nullptr);

private:
    PinPad* m_pad;
};

// Allows at once when the user holds the right (the owner holds every right);
// otherwise asks for the owner's PIN. A newer request answers an older one
// still open with "no".
class OwnerGate {
public:
    using Answer = std::function<void(bool allowed)>;
    explicit OwnerGate(UiContext ui) : m_ui(ui) {}
    void ask(const std::optional<std::string>& userRole, std::string_view permission, QWidget* parent,
             Answer answer);

private:
    UiContext m_ui;
    QPointer<OwnerPinDialog> m_open;
};

}  // namespace shell
