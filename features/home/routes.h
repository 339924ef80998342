/*
 * Declares the function that adds the home feature's route to the screen registry.
 */
#pragma once

#include "shell/navigation.h"

namespace features::home {

void registerRoutes(shell::ScreenRegistry& registry);

}  // namespace features::home
