#include "features/safety/routes.h"

#include "features/safety/activity_screen.h"
#include "features/safety/backup_screen.h"
#include "features/safety/check_screen.h"
#include "features/safety/devices_screen.h"
#include "features/safety/settings_screen.h"
#include "features/safety/trash_screen.h"

namespace features::safety {

namespace {

template <class Screen>
void addScreen(shell::ScreenRegistry& registry, Services& services, const char* id, const char* titleKey,
               const char* permission) {
    shell::ScreenInfo info;
    info.id = id;
    info.area = shell::Area::Settings;
    info.titleKey = titleKey;
    info.permission = permission;
    info.inPalette = shell::InPalette::Yes;
    info.create = [&services](const shell::ScreenContext& c, const shell::NavEntry&) -> QWidget* {
        return new Screen(c, services);
    };
    registry.add(std::move(info));
}

}  // namespace

void registerRoutes(shell::ScreenRegistry& registry, Services& services) {
    addScreen<BackupScreen>(registry, services, "safety.backup", "titleSafetyBackup", "backup.restore");
    addScreen<TrashScreen>(registry, services, "safety.trash", "titleSafetyTrash", "");
    addScreen<ActivityScreen>(registry, services, "safety.activity", "titleSafetyActivity", "settings.manage");
    addScreen<CheckScreen>(registry, services, "safety.check", "titleSafetyCheck", "settings.manage");
    addScreen<DevicesScreen>(registry, services, "safety.devices", "titleSafetyDevices", "settings.manage");

    shell::ScreenInfo settings;
    settings.id = "settings.home";
    settings.area = shell::Area::Settings;
    settings.titleKey = "titleSettings";
    settings.permission = "settings.manage";
    settings.inPalette = shell::InPalette::Yes;
    settings.create = [&services](const shell::ScreenContext& c, const shell::NavEntry& entry) -> QWidget* {
        const auto section = entry.params.find("section");
        return new SettingsScreen(c, services,
                                  section != entry.params.end() && section->is_string() ? section->get<std::string>()
                                                                                        : std::string());
    };
    // One Go-to entry per section this program has.
    settings.goToEntries = [] {
        std::vector<shell::PaletteEntry> entries;
        for (const auto& id : SettingsScreen::sections()) {
            shell::PaletteEntry e;
            e.key = "settings." + id;
            e.titleNamespace = "safety";
            e.titleKey = id == "users" ? "usersTitle" : "safetyTitle";
            e.params = {{"section", id}};
            e.keywords = id == "users" ? std::vector<std::string>{"users", "pin", "staff", "पिन"}
                                       : std::vector<std::string>{"safety", "backup", "suraksha", "सुरक्षा"};
            entries.push_back(std::move(e));
        }
        return entries;
    };
    registry.add(std::move(settings));
}

}  // namespace features::safety
