#pragma once

#include <QWidget>
#include <vector>

#include "app/money/cheques.h"
#include "shell/live_query.h"
#include "shell/owner_pin_dialog.h"
#include "shell/ui_context.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace features::money {

// Cheques taken and given, open ones first, each marked cleared or bounced
// once the bank says so; both are taken back from the notice.
class ChequesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ChequesScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);

private:
    enum class Mark { Cleared, Bounced };
    void render();
    void refreshButtons();
    const app::money::ChequeListRow* current() const;
    void mark(Mark what);
    void apply(Mark what, app::money::ChequeListRow cheque, std::optional<std::string> ownerPin);
    void say(const QString& text);

    shell::ScreenContext m_ctx;
    shell::OwnerGate m_gate;
    shell::LiveQuery<std::vector<app::money::ChequeListRow>> m_query;
    bool m_busy = false;
    QListWidget* m_list;
    QPushButton* m_cleared;
    QPushButton* m_bounced;
    QLabel* m_empty;
    QLabel* m_message;
};

}  // namespace features::money
