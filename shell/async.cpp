/*
 * Posts a function to the UI thread and waits for it to end, giving up as soon as a stop is
 * requested.
 */
#include "shell/async.h"

#include <chrono>

namespace shell {

bool onUiAndWait(std::function<void()> fn, std::stop_token stop) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    postToUi([done, fn = std::move(fn)] {
        try {
            fn();
            done->set_value();
        } catch (...) {
            done->set_exception(std::current_exception());
        }
    });
    // Polls every 50 ms; get() then rethrows any error that fn threw.
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (stop.stop_requested()) return false;
    finished.get();
    return true;
}

}  // namespace shell
