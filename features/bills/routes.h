/*
 * Declares the function that adds the bills feature's routes to the screen registry.
 */
#pragma once

#include "shell/navigation.h"

namespace features::bills {

void registerRoutes(shell::ScreenRegistry& registry);

}  // namespace features::bills
