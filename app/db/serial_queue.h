#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace app::db {

// One worker thread running tasks strictly in the order they were posted. A
// task's failure is its caller's business (tasks report through their own
// promise), so the queue itself never stops. Destruction runs what is already
// queued, then joins. A queue may also be destroyed by one of its own tasks
// (the task held the last reference to its book): the rest of the queue then
// runs right there, and the worker, which cannot join itself, is joined by a
// reaper as it ends.
class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> task);
    // True on the worker thread: a task that waits on its own queue would never run.
    bool onWorker() const { return std::this_thread::get_id() == m_thread.get_id(); }

    // What the worker uses; shared with the worker so that it outlives a queue
    // destroyed from inside one of its own tasks.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        bool stopping = false;
        bool ended = false;
    };

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

}  // namespace app::db
