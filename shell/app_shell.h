#pragma once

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

namespace shell {

class PinPad;

// A big keyboard-friendly choice: Enter or Space picks it.
class CardButton : public QPushButton {
    Q_OBJECT
public:
    CardButton(const QString& title, const QString& body, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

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

private:
    void showPhase();
    void buildPicker();
    void buildPin();
    void buildFrame();
    void showScreen();
    void enterPin(const QString& pin);
    void run(const std::function<void()>& step);
    void applyFont();
    // One step bigger (+1) or smaller (-1), kept in the preference store and the app book.
    void changeScale(int step);
    // Into the preference store, and mirrored to the app book without waiting.
    void savePrefs();
    bool allowed(const NavEntry& target) const;
    void registerKeys();

    UiContext m_ui;
    app::books::Lifecycle& m_life;
    const ScreenRegistry& m_registry;
    app::Preferences& m_preferences;
    DisplayPrefs m_prefs;
    Navigator m_nav;
    KeyDispatcher m_keys;
    std::vector<std::function<void()>> m_unregister;

    QWidget* m_picker = nullptr;
    QWidget* m_pinPage = nullptr;
    QLabel* m_pinTitle = nullptr;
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
    std::unique_ptr<LiveQuery<app::db::Rows>> m_lastBackup;
    QLabel* m_failure = nullptr;
};

}  // namespace shell
