/*
 * Registers the home screen with its area, title key, a command-palette entry and search keywords,
 * and a factory that builds HomeScreen from the screen context.
 */
#include "features/home/routes.h"

#include "features/home/home_screen.h"

namespace features::home {

void registerRoutes(shell::ScreenRegistry& registry) {
    shell::ScreenInfo home;
    home.id = "home";
    home.area = shell::Area::Home;
    home.titleKey = "titleHome";
    home.inPalette = shell::InPalette::Yes;
    // The keywords the palette search matches for this screen, in more than one language and
    // script.
    home.keywords = {"home", "ghar", "घर", "shuru"};
    home.create = [](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new HomeScreen(c);
    };
    registry.add(std::move(home));
}

}  // namespace features::home
