/*
 * Declares the hook that adds the money screens to a screen registry.
 */
#pragma once

#include "shell/navigation.h"

namespace features::money {

void registerRoutes(shell::ScreenRegistry& registry);

}  // namespace features::money
