#include "app/db/serial_queue.h"

#include <utility>
#include <vector>

namespace app::db {

namespace {

void runQuietly(std::function<void()>& task) {
    try {
        task();
    } catch (...) {
        // Tasks deliver their own outcome; a stray throw must not end the chain.
    }
}

void loop(const std::shared_ptr<SerialQueue::State>& state) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty()) {
                state->ended = true;
                return;
            }
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        runQuietly(task);
    }
}

// Joins the workers of queues destroyed on their own thread. Each such worker
// ends right after the task that dropped its queue; the reaper joins it when
// the next one arrives, or when the program exits.
class Reaper {
public:
    ~Reaper() {
        std::lock_guard lock(m_mutex);
        for (auto& [thread, state] : m_orphans)
            if (thread.joinable()) thread.join();
    }

    void adopt(std::thread thread, std::shared_ptr<SerialQueue::State> state) {
        std::vector<std::thread> ended;
        {
            std::lock_guard lock(m_mutex);
            for (auto it = m_orphans.begin(); it != m_orphans.end();) {
                bool gone = false;
                {
                    std::lock_guard stateLock(it->second->mutex);
                    gone = it->second->ended;
                }
                if (gone) {
                    ended.push_back(std::move(it->first));
                    it = m_orphans.erase(it);
                } else {
                    ++it;
                }
            }
            m_orphans.emplace_back(std::move(thread), std::move(state));
        }
        for (auto& t : ended) t.join();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::thread, std::shared_ptr<SerialQueue::State>>> m_orphans;
};

Reaper& reaper() {
    static Reaper instance;
    return instance;
}

}  // namespace

SerialQueue::SerialQueue() : m_state(std::make_shared<State>()) {
    reaper();  // made before any queue, so it is destroyed after every queue's last use
    m_thread = std::thread([state = m_state] { loop(state); });
}

SerialQueue::~SerialQueue() {
    if (onWorker()) {
        // Dropped by one of our own tasks: finish the queue here, in order,
        // while the owner's members still exist; then let the worker end.
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(m_state->mutex);
                if (m_state->tasks.empty()) {
                    m_state->stopping = true;
                    break;
                }
                task = std::move(m_state->tasks.front());
                m_state->tasks.pop_front();
            }
            runQuietly(task);
        }
        reaper().adopt(std::move(m_thread), m_state);
        return;
    }
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_one();
    m_thread.join();
}

void SerialQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->tasks.push_back(std::move(task));
    }
    m_state->wake.notify_one();
}

}  // namespace app::db
