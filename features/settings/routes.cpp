/*
 * Registers the settings screen with the shell registry. The route needs the settings.manage
 * permission and shows up in the palette. It builds a SettingsScreen opened at the section named
 * in the entry's parameters. It also offers one Go-to entry per section, with extra search
 * keywords for each known section.
 */
#include "features/settings/routes.h"

#include "features/settings/settings_screen.h"

namespace features::settings {

void registerRoutes(shell::ScreenRegistry& registry, features::safety::Services& services) {
    shell::ScreenInfo settings;
    settings.id = "settings.home";
    settings.area = shell::Area::Settings;
    settings.titleKey = "titleSettings";
    settings.permission = "settings.manage";
    settings.inPalette = shell::InPalette::Yes;
    // The lambda holds services by reference, so the Services object must outlive this registry
    // entry. A missing or non-string section parameter gives an empty string, which the screen
    // does not find among its sections and so opens at its first one.
    settings.create = [&services](const shell::ScreenContext& c, const shell::NavEntry& entry) -> QWidget* {
        const auto section = entry.params.find("section");
        return new SettingsScreen(c, services,
                                  section != entry.params.end() && section->is_string() ? section->get<std::string>()
                                                                                        : std::string());
    };
    // One Go-to entry per section this program has.
    settings.goToEntries = [] {
        // Built afresh on every call, straight from SettingsScreen::sections(), so the palette and
        // the screen's list share one order and one set of ids.
        std::vector<shell::PaletteEntry> entries;
        for (const auto& id : SettingsScreen::sections()) {
            shell::PaletteEntry e;
            // For the id "branches" the key is "settings.branches", and the parameters
            // {"section":"branches"} reopen the screen on that same page.
            e.key = "settings." + id;
            e.titleNamespace = SettingsScreen::sectionTitleNamespace(id);
            e.titleKey = SettingsScreen::sectionTitleKey(id);
            e.params = {{"section", id}};
            // Only these four ids get keywords; an id added to sections() without a line here is
            // found by its title alone.
            if (id == "users") e.keywords = {"users", "pin", "staff", "पिन"};
            if (id == "branches")
                e.keywords = {"branch", "godown", "department", "shakha", "vibhag", "गोदाम", "शाखा", "विभाग"};
            if (id == "language") e.keywords = {"language", "bhasha", "bhasa", "भाषा", "zuban"};
            if (id == "safety") e.keywords = {"safety", "backup", "suraksha", "सुरक्षा"};
            entries.push_back(std::move(e));
        }
        return entries;
    };
    registry.add(std::move(settings));
}

}  // namespace features::settings
