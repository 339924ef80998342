/*
 * Keeps the current book beside a shared State that holds the listeners, the generation and a
 * pending flag. A book's change hook reaches State only through a weak_ptr and only calls
 * schedule(), which posts at most one fire() while one is already waiting. fire() raises the
 * generation and calls a copy of the listeners. set() swaps the hook over to the new book and
 * fires directly.
 */
#include "app/db/current_book.h"

#include <stdexcept>
#include <vector>

namespace app::db {

// Shared so that a posted callback can keep it alive with shared_from_this until it runs, even
// after the CurrentBook is gone.
struct CurrentBook::State : std::enable_shared_from_this<State> {
    Post post;
    std::atomic<bool> pending{false};
    std::atomic<std::uint64_t> generation{0};
    std::map<std::uint64_t, Listener> listeners;
    std::uint64_t nextListener = 0;

    void schedule() {
        // exchange returns the old flag, so the second and later calls in a burst see true and
        // post nothing.
        if (pending.exchange(true)) return;
        post([self = shared_from_this()] {
            // A direct fire in between has already cancelled this one.
            if (self->pending.exchange(false)) self->fire();
        });
    }

    void fire() {
        // Clearing here means a callback posted before a direct fire() later finds the flag false
        // and does nothing.
        pending = false;
        ++generation;
        // Listeners are called from a copy, so one that removes itself or adds another does not
        // break the loop.
        std::vector<Listener> copy;
        copy.reserve(listeners.size());
        for (const auto& [id, l] : listeners) copy.push_back(l);
        for (const auto& l : copy) l();
    }
};

CurrentBook::CurrentBook(Post post) : m_state(std::make_shared<State>()) {
    m_state->post = std::move(post);
}

CurrentBook::~CurrentBook() {
    // Clears the hook so a book still held elsewhere stops scheduling notices for this slot.
    if (m_book) m_book->setChangeHook({});
}

void CurrentBook::set(std::shared_ptr<Book> book) {
    // Setting the same book again leaves its hook and connection alone; it is only rehooked and
    // fired.
    if (m_book && m_book != book) {
        m_book->setChangeHook({});
        // Closing goes by file: a new connection to the same file (the same
        // shop opened again) shares its pool, which must stay open.
        if (!book || book->connectionString() != m_book->connectionString()) m_book->close();
    }
    m_book = std::move(book);
    if (m_book) {
        std::weak_ptr<State> state = m_state;
        m_book->setChangeHook([state] {
            if (auto s = state.lock()) s->schedule();
        });
    }
    // This fires even when the book is null, so screens learn that the slot emptied.
    m_state->fire();
}

std::shared_ptr<Book> CurrentBook::get() const {
    if (!m_book) throw std::logic_error("no company is open");
    return m_book;
}

bool CurrentBook::isOpen() const { return m_book != nullptr; }

void CurrentBook::markChanged() { m_state->schedule(); }

std::function<void()> CurrentBook::listen(Listener listener) {
    // Ids are never reused, so a stale remover can never erase a listener added later.
    const auto id = m_state->nextListener++;
    m_state->listeners.emplace(id, std::move(listener));
    std::weak_ptr<State> state = m_state;
    return [state, id] {
        if (auto s = state.lock()) s->listeners.erase(id);
    };
}

std::uint64_t CurrentBook::generation() const { return m_state->generation; }

}  // namespace app::db
