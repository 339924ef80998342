#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>

#include "app/db/current_book.h"

namespace shell {

// The signals and plain state of a live query; the typed part is LiveQuery<T>.
class LiveQueryBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool loading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }

signals:
    // A new result that differs from the one shown.
    void dataChanged();
    void loadingChanged(bool loading);
    void failed();

protected:
    void setLoading(bool loading);
    void setError(std::exception_ptr e);

    std::uint64_t m_seq = 0;  // the newest run; older results are dropped

private:
    bool m_loading = true;
    std::exception_ptr m_error;
};

// A query a screen shows that stays fresh: it runs on the current book's
// worker when started, after every change notice, on reload() and when the
// query is replaced (its inputs changed). Results arrive on the UI thread;
// a result equal to the one held keeps the old object, so nothing redraws.
template <class T>
class LiveQuery final : public LiveQueryBase {
public:
    using Query = std::function<T(app::db::Session&)>;

    LiveQuery(app::db::CurrentBook& current, Query query, QObject* parent = nullptr)
        : LiveQueryBase(parent), m_current(current), m_query(std::move(query)) {
        m_unlisten = m_current.listen([this] { run(); });
    }
    ~LiveQuery() override { m_unlisten(); }

    void start() {
        m_started = true;
        run();
    }
    void reload() { run(); }
    void setQuery(Query query) {
        m_query = std::move(query);
        run();
    }

    const std::shared_ptr<const T>& data() const { return m_data; }

private:
    void run() {
        if (!m_started || !m_current.isOpen()) return;
        const std::uint64_t seq = ++m_seq;
        setLoading(true);
        QPointer<LiveQueryBase> self(this);
        m_current.get()->run([query = m_query](app::db::Session& s) { return query(s); },
                             [self, seq](std::future<T>&& f) {
                                 auto result = std::make_shared<std::future<T>>(std::move(f));
                                 QMetaObject::invokeMethod(
                                     QCoreApplication::instance(),
                                     [self, seq, result] {
                                         if (self)
                                             static_cast<LiveQuery*>(self.data())
                                                 ->deliver(seq, *result);
                                     },
                                     Qt::QueuedConnection);
                             });
    }

    void deliver(std::uint64_t seq, std::future<T>& result) {
        if (seq != m_seq) return;
        try {
            T value = result.get();
            setError(nullptr);
            if (!m_data || !(*m_data == value)) {
                m_data = std::make_shared<const T>(std::move(value));
                emit dataChanged();
            }
        } catch (...) {
            setError(std::current_exception());
        }
        setLoading(false);
    }

    app::db::CurrentBook& m_current;
    Query m_query;
    std::function<void()> m_unlisten;
    std::shared_ptr<const T> m_data;
    bool m_started = false;
};

// Runs a function later on the UI thread: the zero-delay timer of the change notice.
void postToUi(std::function<void()> fn);

}  // namespace shell
