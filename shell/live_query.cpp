#include "shell/live_query.h"

#include <chrono>

#include "shell/async.h"

namespace shell {

void LiveQueryBase::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    emit loadingChanged(loading);
}

void LiveQueryBase::setError(std::exception_ptr e) {
    m_error = std::move(e);
    if (m_error) emit failed();
}

void postToUi(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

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
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (stop.stop_requested()) return false;
    finished.get();
    return true;
}

}  // namespace shell
