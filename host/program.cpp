#include "host/program.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/core/fs_path.h"
#include "features/bills/routes.h"
#include "features/home/routes.h"
#include "features/money/routes.h"
#include "features/parties/routes.h"
#include "features/purchase/routes.h"
#include "features/safety/routes.h"
#include "features/sale/routes.h"
#include "features/settings/routes.h"
#include "features/setup/routes.h"
#include "features/stock/routes.h"
#include "host/application.h"
#include "shell/live_query.h"

namespace host {

namespace {

// Folders the user picked in a folder dialog on this PC, kept across runs: the
// pendrive folder chosen last week stays reachable, while a folder named only
// inside a book (a copy restored from another PC) does not.
constexpr const char* kChosenFolders = "tarlo.folders";

std::vector<std::string> chosenFolders(const app::Preferences& preferences) {
    std::vector<std::string> out;
    const auto stored = preferences.get(kChosenFolders);
    if (!stored) return out;
    const auto list = nlohmann::json::parse(*stored, nullptr, false);
    if (!list.is_array()) return out;
    for (const auto& f : list)
        if (f.is_string()) out.push_back(f.get<std::string>());
    return out;
}

app::books::Runner runnerOn(app::Background& background) {
    return {[&background](std::function<void()> work) {
                // Refused only while the program closes: nothing waits for it then.
                background.run([work = std::move(work)](std::stop_token) { work(); });
            },
            shell::postToUi};
}

}  // namespace

Program::Program(const ProgramSetup& setup)
    : preferences(setup.preferences),
      clock(setup.clock),
      db(setup.folder),
      language(preferences, texts),
      current(shell::postToUi),
      lifecycle(db, current, clock, runnerOn(background)),
      backups(clock, [this](const std::filesystem::path& p) { folders.allow(app::utf8FromPath(p)); }),
      autoBackup(current, backups, background,
                 [this] {
                     const auto phase = lifecycle.phase();
                     return phase == app::books::Phase::Pin || phase == app::books::Phase::Ready;
                 }),
      safety{lifecycle, backups, autoBackup, {}, {}} {
    for (const auto& f : chosenFolders(preferences)) folders.noteChosen(f);
    safety.folderChosen = [this](const std::filesystem::path& p) {
        const std::string folder = app::utf8FromPath(p);
        folders.noteChosen(folder);
        auto list = chosenFolders(preferences);
        if (std::find(list.begin(), list.end(), folder) == list.end()) list.push_back(folder);
        preferences.set(kChosenFolders, nlohmann::json(list).dump());
    };

    features::bills::registerRoutes(registry);
    features::home::registerRoutes(registry);
    features::money::registerRoutes(registry);
    features::parties::registerRoutes(registry);
    features::purchase::registerRoutes(registry);
    features::safety::registerRoutes(registry, safety);
    features::sale::registerRoutes(registry);
    features::settings::registerRoutes(registry, safety);
    features::setup::registerRoutes(registry, lifecycle);
    features::stock::registerRoutes(registry);

    shell = new shell::AppShell({current, clock, language, background}, lifecycle, registry, preferences);
    shell->setSetupWizard(features::setup::newShopWizard);
    window.setCentralWidget(shell);
    safety.phaseChanged = [this] { shell->refreshPhase(); };
    if (auto* application = dynamic_cast<Application*>(QCoreApplication::instance()))
        application->setOnFailure(
            [shell = QPointer<shell::AppShell>(shell)](QObject* receiver, std::exception_ptr error) {
                if (shell) shell->handlerFailed(receiver, error);
            });
    // The session ends, then the closing backup gets its time, and the window
    // goes. Ending the session is queued on the book ahead of the backup.
    window.setBeforeClose([this](std::function<void()> proceed) {
        lifecycle.endSession();
        shell->showClosing();
        autoBackup.closing(std::move(proceed));
    });
    // The session heartbeat; a session the owner ended locks this screen.
    m_heartbeat.setInterval(std::chrono::minutes(3));
    QObject::connect(&m_heartbeat, &QTimer::timeout, shell, [this] {
        lifecycle.heartbeat([this](bool alive) {
            if (!alive) shell->refreshPhase();
        });
    });
}

Program::~Program() {
    m_heartbeat.stop();
    // Work still running (a backup the close gave up on) is asked to stop and
    // joined while everything it uses still exists.
    background.finish();
    current.set(nullptr);
}

void Program::start() {
    window.show();
    shell->start();
    m_heartbeat.start();
}

}  // namespace host
