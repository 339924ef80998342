#pragma once

#include "features/safety/services.h"
#include "shell/navigation.h"

namespace features::safety {

// The safety screens and the settings screen; `services` outlives the registry.
void registerRoutes(shell::ScreenRegistry& registry, Services& services);

}  // namespace features::safety
