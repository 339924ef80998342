/*
 * The setters emit only on a real change of the loading state or on a non-null error; postToUi
 * queues a function on the application object.
 */
#include "shell/live_query.h"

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

}  // namespace shell
