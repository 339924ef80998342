#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/text/language.h"
#include "host/preferences_store.h"
#include "host/program.h"
#include "shell/display_prefs.h"

namespace host::shots {

// How the program is dressed: what the preference store holds at start.
struct Look {
    app::text::Language language = app::text::Language::En;
    shell::Theme theme = shell::Theme::Light;
    double scale = 1.0;
    shell::ViewMode mode = shell::ViewMode::Simple;
};

// Where the program is taken: "picker", "pin", "setup:<step>" or the id of a
// registered screen with its parameters.
struct Target {
    std::string screen;
    nlohmann::json params = nlohmann::json::object();
};

// The steps of the new-shop wizard, by the names "setup:<step>" takes.
std::vector<std::string> setupStepNames();
// A file name part: "settings.home-section-safety", "setup-gst".
QString fileStem(const Target& target);
// "hi_dark_x1.5"
QString lookTag(const Look& look);

// One whole program in one look, on a temporary app folder and preference
// file of its own (never the user's), signed in to the practice shop as its
// owner when a screen needs it. Targets are reached by driving the program
// as a user would, so one instance can visit many of them in turn.
class ShotProgram {
public:
    explicit ShotProgram(const Look& look);
    ~ShotProgram();
    ShotProgram(const ShotProgram&) = delete;
    ShotProgram& operator=(const ShotProgram&) = delete;

    // Empty when the program shows `target`; otherwise why it cannot.
    QString reach(const Target& target);
    // What a full set of pictures covers, in the order one program reaches
    // them fastest: the picker, each wizard step, the PIN screen, then every
    // registered screen the owner may open in this look, with each of the
    // Go-to entries that open it with parameters.
    std::vector<Target> allTargets() const;
    // Resizes the window, gives the widget named `focus` the focus (if any),
    // waits until the screen has its data and grabs it. The picture is
    // larger than `size` when the window would not shrink that far.
    QImage grab(QSize size, const QString& focus, QString* error);

    Program& program() { return *m_program; }

private:
    QString toPicker();
    QString toPin();
    QString toSetup(const std::string& step);
    QString toScreen(const Target& target);
    QString page() const;
    QWidget* shown(const char* name) const;
    // Processes events until the books have answered what was asked of them
    // and no widget has changed for a while, or a deadline passes.
    void settle();

    Look m_look;
    QTemporaryDir m_dir;
    std::unique_ptr<PreferencesStore> m_preferences;
    app::SystemClock m_clock;
    std::unique_ptr<Program> m_program;
};

}  // namespace host::shots
