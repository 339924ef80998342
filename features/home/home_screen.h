#pragma once

#include <QWidget>

#include "shell/ui_context.h"

namespace features::home {

// Home until the dashboard comes: the shop's name, today's date and the four
// big actions. An action whose screen is not in this program yet is shown
// disabled rather than leading nowhere.
class HomeScreen : public QWidget {
    Q_OBJECT
public:
    HomeScreen(const shell::ScreenContext& context, QWidget* parent = nullptr);
};

}  // namespace features::home
