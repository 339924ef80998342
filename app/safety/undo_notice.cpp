/*
 * Holds at most one undo notice. show replaces any current notice with a new id and a 10-second
 * deadline, and current hides an open notice once that deadline passes. undo runs the action once
 * and records Undone, or Failed with the caught exception.
 */
#include "app/safety/undo_notice.h"

namespace app::safety {

std::uint64_t UndoNotices::show(std::string message, std::vector<std::string> details,
                                std::function<void()> undo) {
    m_notice = Notice{++m_lastId, std::move(message), std::move(details), std::move(undo),
                      m_clock.now() + kOpenFor, UndoState::Open, nullptr};
    return m_lastId;
}

const UndoNotices::Notice* UndoNotices::current() const {
    if (!m_notice) return nullptr;
    if (m_notice->state == UndoState::Open && m_clock.now() >= m_notice->until) return nullptr;
    return &*m_notice;
}

std::optional<UndoState> UndoNotices::undo() {
    const Notice* shown = current();
    if (!shown || shown->state != UndoState::Open) return std::nullopt;
    // The notice is marked Undoing before the action runs, so another undo during it finds no open
    // notice and returns nothing.
    m_notice->state = UndoState::Undoing;
    try {
        if (m_notice->undo) m_notice->undo();
        m_notice->state = UndoState::Undone;
    } catch (...) {
        m_notice->failure = std::current_exception();
        m_notice->state = UndoState::Failed;
    }
    return m_notice->state;
}

void UndoNotices::close() { m_notice.reset(); }

}  // namespace app::safety
