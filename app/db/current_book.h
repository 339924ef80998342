#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "app/db/book.h"

namespace app::db {

// The one slot for the open company book, its generation counter and the
// change notice that live screens listen to. The slot, the listeners and the
// firing belong to the UI thread; writes on a book's worker only schedule a
// notice through `post`, which must run its argument later on the UI thread
// (a zero-delay timer). Many writes in one burst give one notice.
class CurrentBook {
public:
    using Post = std::function<void(std::function<void()>)>;
    using Listener = std::function<void()>;

    explicit CurrentBook(Post post);
    ~CurrentBook();

    // Stores the book (or none) and fires a notice at once. A previous book of
    // another file is closed: its queued work finishes first.
    void set(std::shared_ptr<Book> book);
    // The open book; throws "no company is open" when there is none.
    std::shared_ptr<Book> get() const;
    bool isOpen() const;

    // Schedules a notice; for writes made outside the current book's own calls.
    void markChanged();
    // Adds a listener; the returned function removes it.
    std::function<void()> listen(Listener listener);
    std::uint64_t generation() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::shared_ptr<Book> m_book;
};

}  // namespace app::db
