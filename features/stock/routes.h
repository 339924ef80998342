/*
 * Declares registerRoutes, which adds the stock screens to a ScreenRegistry.
 */
#pragma once

#include "shell/navigation.h"

namespace features::stock {

void registerRoutes(shell::ScreenRegistry& registry);

}  // namespace features::stock
