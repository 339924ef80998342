/*
 * Registers the five safety screens with the shell's screen registry, each in the Settings area,
 * listed in the palette, with its route id, title key and permission name.
 */
#include "features/safety/routes.h"

#include "features/safety/activity_screen.h"
#include "features/safety/backup_screen.h"
#include "features/safety/check_screen.h"
#include "features/safety/devices_screen.h"
#include "features/safety/trash_screen.h"

namespace features::safety {

namespace {

// Each factory captures services by reference, so services must outlive the registry; the NavEntry
// argument is ignored, so these screens read no route parameters.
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
}

}  // namespace features::safety
