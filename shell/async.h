#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <type_traits>

#include "app/core/background.h"
#include "app/db/book.h"
#include "app/db/current_book.h"
#include "shell/live_query.h"

namespace shell {

// How screens reach the books without waiting: a core function runs on the
// book's worker (or, when it waits on books itself, on a background thread),
// and its outcome comes back on the UI thread to `receiver`, or is dropped
// when the receiver is gone (the user left the screen). `done` reads the
// outcome with `result.get()`, which rethrows the core's error.
template <class R>
using Deliver = std::function<void(std::future<R>& result)>;

namespace detail {

template <class R>
void deliver(QPointer<QObject> receiver, Deliver<R> done, std::future<R>&& f) {
    auto result = std::make_shared<std::future<R>>(std::move(f));
    postToUi([receiver, done = std::move(done), result] {
        if (receiver) done(*result);
    });
}

template <class R>
std::future<R> failed(std::exception_ptr e) {
    std::promise<R> p;
    p.set_exception(std::move(e));
    return p.get_future();
}

}  // namespace detail

// One task on `book`'s worker.
template <class R>
void onBook(const std::shared_ptr<app::db::Book>& book, QObject* receiver,
            std::function<R(app::db::Session&)> work, Deliver<R> done) {
    QPointer<QObject> guard(receiver);
    book->run(std::move(work), [guard, done = std::move(done)](std::future<R>&& f) mutable {
        detail::deliver<R>(guard, std::move(done), std::move(f));
    });
}

// One task on the open company book's worker; with none open, `done` gets
// the "no company is open" error (on a later turn, like any result).
template <class R>
void onCurrentBook(app::db::CurrentBook& current, QObject* receiver,
                   std::function<R(app::db::Session&)> work, Deliver<R> done) {
    std::shared_ptr<app::db::Book> book;
    try {
        book = current.get();
    } catch (...) {
        detail::deliver<R>(QPointer<QObject>(receiver), std::move(done),
                           detail::failed<R>(std::current_exception()));
        return;
    }
    onBook<R>(book, receiver, std::move(work), std::move(done));
}

// Work that itself waits on books (a backup, a restore, opening a shop), on a
// thread of the program's background owner, so that neither the UI nor a
// book's worker waits on it. Long work polls `stop`: the program asks it to
// stop when it closes.
template <class R>
void inBackground(app::Background& background, QObject* receiver,
                  std::function<R(std::stop_token)> work, Deliver<R> done) {
    QPointer<QObject> guard(receiver);
    auto task = [guard, work = std::move(work), done](std::stop_token stop) mutable {
        std::promise<R> promise;
        try {
            if constexpr (std::is_void_v<R>) {
                work(stop);
                promise.set_value();
            } else {
                promise.set_value(work(stop));
            }
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
        detail::deliver<R>(guard, std::move(done), promise.get_future());
    };
    if (!background.run(std::move(task)))
        detail::deliver<R>(guard, std::move(done),
                           detail::failed<R>(std::make_exception_ptr(std::runtime_error("the program is closing"))));
}

// From background work: runs `fn` on the UI thread and waits for it. The UI
// thread never waits on background work, so this cannot deadlock while the
// window lives; once the program asks the work to stop, it gives up waiting
// and returns false (fn may then never run).
bool onUiAndWait(std::function<void()> fn, std::stop_token stop);

}  // namespace shell
