#include "app/core/background.h"

#include <vector>

namespace app {

Background::~Background() { finish(); }

bool Background::run(std::function<void(std::stop_token)> work) {
    std::lock_guard lock(m_mutex);
    if (m_finished) return false;
    reapLocked();
    auto& task = m_tasks.emplace_back();
    task.thread = std::jthread([this, &task, work = std::move(work)](std::stop_token stop) {
        try {
            work(stop);
        } catch (...) {
            // Work reports its own outcome; a stray throw must not end the program.
        }
        std::lock_guard done(m_mutex);
        task.done = true;
    });
    return true;
}

std::size_t Background::running() const {
    std::lock_guard lock(m_mutex);
    std::size_t n = 0;
    for (const auto& t : m_tasks)
        if (!t.done) ++n;
    return n;
}

void Background::requestStop() {
    std::lock_guard lock(m_mutex);
    for (auto& t : m_tasks) t.thread.request_stop();
}

void Background::wait() {
    // Joined outside the lock: a finishing task takes it to mark itself done.
    std::list<Task> taken;
    {
        std::lock_guard lock(m_mutex);
        taken.splice(taken.end(), m_tasks);
    }
    for (auto& t : taken)
        if (t.thread.joinable()) t.thread.join();
}

void Background::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    requestStop();
    wait();
}

void Background::reapLocked() {
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        if (it->done) {
            it->thread.join();  // returns at once: the work has ended
            it = m_tasks.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace app
