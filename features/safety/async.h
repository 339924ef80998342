#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

#include "app/db/book.h"
#include "shell/live_query.h"

namespace features::safety {

// The outcome of background work, delivered on the UI thread to a receiver
// that may be gone by then (the user left the screen): then it is dropped.
template <class R>
using Deliver = std::function<void(std::future<R>&)>;

// One task on the book's worker; the result comes back to `owner`.
template <class R>
void onBook(const std::shared_ptr<app::db::Book>& book, QObject* owner,
            std::function<R(app::db::Session&)> work, Deliver<R> done) {
    QPointer<QObject> guard(owner);
    book->run(std::move(work), [guard, done = std::move(done)](std::future<R>&& f) {
        auto result = std::make_shared<std::future<R>>(std::move(f));
        shell::postToUi([guard, done, result] {
            if (guard) done(*result);
        });
    });
}

// Work that itself waits on a book (a backup, a restore, the file list): on a
// thread of its own, so neither the UI nor the book's worker waits on it.
template <class R>
void offUi(QObject* owner, std::function<R()> work, Deliver<R> done) {
    QPointer<QObject> guard(owner);
    std::thread([guard, work = std::move(work), done = std::move(done)] {
        auto promise = std::make_shared<std::promise<R>>();
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                promise->set_value();
            } else {
                promise->set_value(work());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
        auto result = std::make_shared<std::future<R>>(promise->get_future());
        shell::postToUi([guard, done, result] {
            if (guard) done(*result);
        });
    }).detach();
}

// From a background thread: runs `fn` on the UI thread and waits for it. The
// UI thread must never wait on that background thread meanwhile.
template <class R>
R onUiAndWait(std::function<R()> fn) {
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    shell::postToUi([promise, fn = std::move(fn)] {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                promise->set_value();
            } else {
                promise->set_value(fn());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future.get();
}

}  // namespace features::safety
