#pragma once

#include <QWidget>

#include "app/books/lifecycle.h"
#include "shell/app_shell.h"
#include "shell/navigation.h"

namespace features::setup {

// `settings.setup`: the shortened wizard that edits the open shop.
void registerRoutes(shell::ScreenRegistry& registry, app::books::Lifecycle& lifecycle);

// The new-shop wizard the shell shows while the lifecycle is in setup.
QWidget* newShopWizard(const shell::SetupHost& host, QWidget* parent);

}  // namespace features::setup
