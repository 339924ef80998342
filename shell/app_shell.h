#pragma once

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <functional>
#include <memory>

#include "app/books/lifecycle.h"
#include "app/core/preferences.h"
#include "shell/display_prefs.h"
#include "shell/keys.h"
#include "shell/live_query.h"
#include "shell/navigation.h"
#include "shell/ui_context.h"
#include "shell/undo_toast.h"

namespace shell {

class PinPad;
class HeldBillsBar;

// A button that Enter presses as well as Space.
class KeyButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A big keyboard-friendly choice: Enter or Space picks it. Its title reads
// bold above a muted body line, both wrapping; `text()` holds both lines.
class CardButton : public KeyButton {
    Q_OBJECT
public:
    CardButton(const QString& title, const QString& body, QWidget* parent = nullptr, std::string_view iconName = {});
    // New words for a card that shows a changing figure (a tile).
    void setLines(const QString& title, const QString& body);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
};

// What the shell hands the new-shop wizard: the lifecycle whose setup it
// finishes or cancels, and a call that shows the phase the lifecycle is in
// afterwards. The wizard itself belongs to a feature, made by a factory.
struct SetupHost {
    UiContext ui;
    app::books::Lifecycle& lifecycle;
    std::function<void()> phaseChanged;
};
using SetupWizardFactory = std::function<QWidget*(const SetupHost& host, QWidget* parent)>;

// Everything inside the main window: the company picker, the PIN screen and,
// once someone has signed in, the frame with the rail, header, screen and
// footer. Start-up steps open small books and wait for them; the screens'
// own data is read on the books' workers.
class AppShell : public QStackedWidget {
    Q_OBJECT
public:
    AppShell(UiContext ui, app::books::Lifecycle& lifecycle, const ScreenRegistry& registry,
             app::Preferences& preferences, QWidget* parent = nullptr);
    ~AppShell() override;

    void start();
    Navigator& navigator() { return m_nav; }
    const UiContext& uiContext() const { return m_ui; }
    // After something outside the shell changed the open book or the sign-in
    // (a restore, closing the business, the owner ending this session).
    void refreshPhase() { showPhase(); }
    // The window is closing: says that the backup is being finished.
    void showClosing();
    // An event handler of `receiver` failed (the application stopped the
    // error): when it belongs to the screen on show, that screen is replaced
    // by the user's words and the frame stays usable.
    void handlerFailed(QObject* receiver, std::exception_ptr error);
    // Without one the picker offers no "Set up my shop".
    void setSetupWizard(SetupWizardFactory factory) { m_setupWizard = std::move(factory); }

private:
    void showPhase();
    void buildPicker();
    void buildPin();
    void buildFrame();
    void rebuildForLanguage();
    // The language changed: what is on show is built again in it at once,
    // the frame keeping its way back.
    void relanguage();
    void showScreen();
    // The rail lights the area on show; a click on another does not light it.
    void syncRail();
    void enterPin(const QString& pin);
    void signedIn(std::exception_ptr error, bool ok, bool unlocking);
    void offerBillToResume();
    // Starts one lifecycle step (opening a shop, leaving it); when it ends,
    // its error, if any, is shown and the screen follows the new phase.
    void run(const std::function<void(app::books::Lifecycle::Done)>& step);
    // One step bigger (+1) or smaller (-1), kept in the preference store and the app book.
    void changeScale(int step);
    // Into the preference store, and mirrored to the app book without waiting.
    void savePrefs();
    bool allowed(const NavEntry& target) const;
    void registerKeys();
    // The header's second row: Go-to, the view, theme and language controls, the text size, Lock and Help.
    void addHeaderControls(QVBoxLayout* rows);
    void syncHeader();
    bool openPalette();
    bool openHelp();
    void setMode(ViewMode mode);
    void schedulePreload();

    UiContext m_ui;
    app::books::Lifecycle& m_life;
    const ScreenRegistry& m_registry;
    app::Preferences& m_preferences;
    DisplayPrefs m_prefs;
    Navigator m_nav;
    KeyDispatcher m_keys;
    std::vector<std::function<void()>> m_unregister;

    QWidget* m_picker = nullptr;
    SetupWizardFactory m_setupWizard;
    QWidget* m_setupPage = nullptr;
    QWidget* m_pinPage = nullptr;
    // The language each page was built in: a page built in another is built
    // afresh before it shows (the wizard switches languages as it goes).
    app::text::Language m_pinLanguage{};
    app::text::Language m_frameLanguage{};
    QLabel* m_pinTitle = nullptr;
    QLabel* m_pinShop = nullptr;
    QLabel* m_pinPractice = nullptr;
    QPushButton* m_otherShop = nullptr;
    PinPad* m_pad = nullptr;
    QWidget* m_frame = nullptr;
    QWidget* m_banner = nullptr;
    QStackedWidget* m_content = nullptr;
    QPushButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_backupState = nullptr;
    std::vector<std::pair<Area, QPushButton*>> m_rail;
    QWidget* m_railBox = nullptr;
    std::unique_ptr<LiveQuery<std::optional<app::Clock::TimePoint>>> m_lastBackup;
    QLabel* m_failure = nullptr;
    QLabel* m_busy = nullptr;
    UndoToast* m_undoToast = nullptr;
    HeldBillsBar* m_heldBills = nullptr;
    QWidget* m_tools = nullptr;
    QWidget* m_viewSwitch = nullptr;
    QComboBox* m_viewBox = nullptr;
    QComboBox* m_themeBox = nullptr;
    // What the content shows, and for whom: unlocking as the same user keeps
    // that screen as it was, typed text included.
    std::optional<NavEntry> m_shown;
    std::int64_t m_shownFor = 0;  // user id; 0 for nobody
    bool m_preloadScheduled = false;
    bool m_closing = false;
};

}  // namespace shell
