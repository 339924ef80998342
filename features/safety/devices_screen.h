#pragma once

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "app/db/value.h"
#include "features/safety/services.h"
#include "shell/live_query.h"
#include "shell/ui_context.h"

namespace features::safety {

// Who is signed in, on this PC and elsewhere; the owner can log a person out.
class DevicesScreen : public QWidget {
    Q_OBJECT
public:
    DevicesScreen(const shell::ScreenContext& context, Services& services, QWidget* parent = nullptr);

private:
    void render();
    void logOut(std::int64_t sessionId, const std::string& name);

    shell::ScreenContext m_ctx;
    Services& m_services;
    shell::LiveQuery<app::db::Rows> m_query;
    QVBoxLayout* m_rows;
    QLabel* m_message;
};

}  // namespace features::safety
