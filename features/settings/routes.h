#pragma once

#include "features/safety/services.h"
#include "shell/navigation.h"

namespace features::settings {

// `settings.home` with the sections this program has (people and PINs, safety).
void registerRoutes(shell::ScreenRegistry& registry, features::safety::Services& services);

}  // namespace features::settings
