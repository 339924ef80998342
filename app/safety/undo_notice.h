#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"

namespace app::safety {

enum class UndoState { Open, Undoing, Undone, Failed };

// The one undo notice shown after a save, change or cancel. Showing another
// replaces it; it can be undone for 10 seconds. The screens draw it and run
// the undo action on the book's worker; this model keeps the rules.
class UndoNotices {
public:
    static constexpr auto kOpenFor = std::chrono::seconds(10);

    explicit UndoNotices(const Clock& clock) : m_clock(clock) {}

    struct Notice {
        std::uint64_t id = 0;
        std::string message;
        std::vector<std::string> details;
        std::function<void()> undo;
        Clock::TimePoint until;
        UndoState state = UndoState::Open;
        std::exception_ptr failure;
    };

    std::uint64_t show(std::string message, std::vector<std::string> details,
                       std::function<void()> undo);
    // The notice while it is shown: open and within its 10 seconds, or
    // undoing/undone/failed (the screen closes those itself).
    const Notice* current() const;
    // Ctrl+Z: only while a notice is open. Runs the undo action and gives the
    // state it ended in, or nothing when there was nothing to undo.
    std::optional<UndoState> undo();
    void close();

private:
    const Clock& m_clock;
    std::optional<Notice> m_notice;
    std::uint64_t m_lastId = 0;
};

}  // namespace app::safety
