/*
 * Declares the hook that adds the sale screens to a screen registry.
 */
#pragma once

#include "shell/navigation.h"

namespace features::sale {

void registerRoutes(shell::ScreenRegistry& registry);

}  // namespace features::sale
