#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "app/db/value.h"
#include "features/safety/widgets.h"
#include "features/safety/services.h"
#include "shell/live_query.h"
#include "shell/owner_pin_dialog.h"
#include "shell/ui_context.h"

namespace features::safety {

// Deleted bills, items, parties and accounts for their 30 days, and "Bring
// back" with an undo notice.
class TrashScreen : public QWidget {
    Q_OBJECT
public:
    TrashScreen(const shell::ScreenContext& context, Services& services, QWidget* parent = nullptr);

private:
    void render();
    void bringBack();
    void run(std::int64_t trashId, std::optional<std::string> ownerPin);

    shell::ScreenContext m_ctx;
    Services& m_services;
    shell::LiveQuery<app::db::Rows> m_query;
    shell::OwnerGate m_gate;
    ChipRow* m_chips;
    QListWidget* m_list;
    QPushButton* m_bringBack;
    QLabel* m_empty;
    QLabel* m_message;
};

}  // namespace features::safety
