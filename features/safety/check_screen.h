#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/safety/data_check.h"
#include "features/safety/services.h"
#include "shell/ui_context.h"

namespace features::safety {

// Looks through the whole book on its worker and lists what needs a look.
class CheckScreen : public QWidget {
    Q_OBJECT
public:
    CheckScreen(const shell::ScreenContext& context, Services& services, QWidget* parent = nullptr);

private:
    void check();
    void showResult(const app::safety::DataCheckResult& result);
    void clearResults();

    shell::ScreenContext m_ctx;
    Services& m_services;
    QLabel* m_title;
    QLabel* m_body;
    QPushButton* m_run;
    QProgressBar* m_busy;
    QVBoxLayout* m_cards;
};

}  // namespace features::safety
