/*
 * Declares registerRoutes, which adds the purchase screens to a registry.
 */
#pragma once

#include "shell/navigation.h"

namespace features::purchase {

void registerRoutes(shell::ScreenRegistry& registry);

}  // namespace features::purchase
