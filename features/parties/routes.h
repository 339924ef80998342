#pragma once

#include "features/parties/party_form_screen.h"
#include "shell/navigation.h"

namespace features::parties {

// `lookup` answers the address blocks' PIN codes; the directory shipped with
// the program when none is given.
void registerRoutes(shell::ScreenRegistry& registry, PinLookup lookup = {});

}  // namespace features::parties
