#pragma once

#include <QFrame>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "shell/ui_context.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace shell {

class KeyDispatcher;

enum class UndoState { Open, Undoing, Undone, Failed };

// The one undo notice of the window: after a save, change or cancel it shows
// what happened and "Undo  Ctrl+Z" with a bar that empties in 10 seconds.
// Showing another replaces it, so Ctrl+Z only ever undoes the newest. The
// undo runs on the open book's worker; the outcome ("Undone. Everything is as
// it was." or the user's error text) stays 3 seconds, then the notice goes.
//
// Time comes from the clock of the UiContext; a timer only asks the clock
// now and then, so a test with a fixed clock moves it and calls tick().
class UndoToast : public QFrame {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kOpenFor{10'000};
    static constexpr std::chrono::milliseconds kOutcomeFor{3'000};

    // Runs on the book's worker; one transaction is the caller's to open.
    // Throwing makes the undo fail, and its error text is shown.
    using BookUndo = std::function<void(app::db::Session&)>;
    // For an undo that is more than one book task (write, then open a screen):
    // it must call done exactly once on the UI thread, with the failure or null.
    using Done = std::function<void(std::exception_ptr)>;
    using AsyncUndo = std::function<void(Done done)>;

    UndoToast(UiContext ui, KeyDispatcher& keys, QWidget* parent = nullptr);
    ~UndoToast() override;

    void showNotice(const QString& message, const QStringList& details, BookUndo undo);
    void showNoticeAsync(const QString& message, const QStringList& details, AsyncUndo undo);

    // Ctrl+Z and the button: whether an open notice was taken back.
    bool undo();
    // Closes a notice whose time is up, and moves the bar.
    void tick();

    bool isOpen() const { return m_id != 0; }
    UndoState state() const { return m_state; }

protected:
    // Locking the screen or leaving the shop hides the frame: the notice goes
    // with it, so whoever signs in next cannot undo someone else's work.
    void hideEvent(QHideEvent* event) override;

private:
    void begin(const QString& message, const QStringList& details, AsyncUndo undo);
    void finish(std::uint64_t id, std::exception_ptr failure);
    void closeNotice();

    UiContext m_ui;
    std::function<void()> m_unregister;
    QLabel* m_message = nullptr;
    QVBoxLayout* m_detailsBox = nullptr;
    QPushButton* m_undoButton = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;

    std::uint64_t m_id = 0;  // 0 while nothing is shown
    std::uint64_t m_lastId = 0;
    UndoState m_state = UndoState::Open;
    AsyncUndo m_undo;
    app::Clock::TimePoint m_until{};
};

}  // namespace shell
