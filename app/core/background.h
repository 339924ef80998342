#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace app {

// The one owner of work that runs beside the books' workers: backups, the
// restore, opening books at start-up, imports, report builds. Every task runs
// on a thread this object owns and joins; nothing is detached. The program
// makes it before the database host and calls finish() once the window has
// gone, so no task outlives what it uses.
class Background {
public:
    Background() = default;
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Runs `work` on a thread of its own. Long work polls the token and stops
    // cleanly when asked. Refused (returns false, runs nothing) after finish().
    bool run(std::function<void(std::stop_token)> work);

    // How many tasks have not yet returned.
    std::size_t running() const;
    // Asks every running task to stop; does not wait.
    void requestStop();
    // Waits for every running task (without asking them to stop).
    void wait();
    // Refuses new work, asks the running tasks to stop and joins them.
    void finish();

private:
    struct Task {
        std::jthread thread;
        bool done = false;
    };
    // Joins tasks that have returned; called with the mutex held.
    void reapLocked();

    mutable std::mutex m_mutex;
    std::list<Task> m_tasks;
    bool m_finished = false;
};

}  // namespace app
