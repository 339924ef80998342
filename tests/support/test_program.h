#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/core/clock.h"
#include "host/program.h"
#include "tests/support/memory_preferences.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace tarlo::test {

// A clock that starts at a pinned moment and runs on with real time, so that
// screen tests never depend on today's date while timestamps still move
// (two backups a second apart get two names). advance() jumps ahead.
class PinnedClock final : public app::Clock {
public:
    explicit PinnedClock(TimePoint start) : m_start(start), m_since(std::chrono::steady_clock::now()) {}
    TimePoint now() const override {
        return m_start + std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - m_since) +
               std::chrono::milliseconds(m_offset.load());
    }
    void advance(std::chrono::milliseconds d) { m_offset += d.count(); }

private:
    TimePoint m_start;
    std::chrono::steady_clock::time_point m_since;
    std::atomic<std::int64_t> m_offset{0};
};

// The whole program, assembled by the same composition as main(), on a
// temporary app folder, with a pinned clock and a preference store that
// forgets. Screens a test adds go into `program->registry` before start().
class TestProgram {
public:
    // 14 December 2026, 11:30 in the shop (before the evening backup time).
    static constexpr auto kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} + std::chrono::hours{6};

    TestProgram() : clock(kNow) {
        qtApp();
        program = std::make_unique<host::Program>(host::ProgramSetup{dir.path(), preferences, clock});
        program->window.resize(1366, 768);
    }
    ~TestProgram() { program.reset(); }

    // Shows the window and starts the program; waits for the first page
    // after the books have opened (the picker or a PIN screen).
    void start() {
        program->start();
        QApplication::setActiveWindow(&program->window);
        waitFor([&] { return !program->lifecycle.busy() && page() != "busy"; });
    }

    // The practice shop from the picker, signed in with `pin`, by keys.
    void enterPractice(const char* pin) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // its card is first
        waitForPage("pinScreen", 30000);
        typePin(pin);
    }

    // Types a PIN where the focus is and waits for its answer.
    void typePin(const char* pin) {
        QWidget* pad = QApplication::focusWidget();
        if (!pad && shell().currentWidget()) pad = shell().currentWidget()->findChild<QWidget*>("pinPad");
        QTest::keyClicks(pad, pin);
        waitFor([&] { return !program->lifecycle.busy(); });
    }

    shell::AppShell& shell() { return *program->shell; }
    QString page() { return shell().currentWidget() ? shell().currentWidget()->objectName() : QString(); }
    bool waitForPage(const char* name, int ms = 10000) {
        return waitFor([&] { return page() == name; }, ms);
    }

    template <class W>
    W* find(const char* name, int ms = 5000) {
        W* w = nullptr;
        const bool shown = waitFor([&] { return (w = shell().findChild<W*>(name)) != nullptr && w->isVisible(); }, ms);
        return shown ? w : nullptr;
    }
    void go(const std::string& route, nlohmann::json params = nlohmann::json::object()) {
        shell().navigator().go({route, params});
    }

    // Runs `f` on the open book's worker and waits: for checking what a screen wrote.
    template <class F>
    auto onBook(F f) {
        return program->current.get()->run([f](app::db::Session& s) { return f(s); }).get();
    }
    std::int64_t count(const std::string& sql) {
        return onBook([sql](app::db::Session& s) { return s.select(sql)[0].at(0).toInt(); });
    }

    TempDir dir;
    PinnedClock clock;
    MemoryPreferences preferences;
    std::unique_ptr<host::Program> program;
};

// Answers the next `n` message boxes (confirmations, notices) with Enter,
// their default button, as they come up.
inline void acceptMessageBoxes(int n) {
    auto* poll = new QTimer;
    auto left = std::make_shared<int>(n);
    auto ticks = std::make_shared<int>(0);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll, left, ticks] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QTest::keyClick(box, Qt::Key_Return);
            --*left;
        }
        if (*left <= 0 || ++*ticks > 400) poll->deleteLater();
    });
    poll->start();
}

// Runs `answer` on the next modal dialog of any kind once it is up.
inline void onNextModal(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    auto ticks = std::make_shared<int>(0);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll, ticks, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            poll->deleteLater();
            answer(modal);
        } else if (++*ticks > 400) {
            poll->deleteLater();
        }
    });
    poll->start();
}

}  // namespace tarlo::test
