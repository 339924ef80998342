#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/db/commands.h"
#include "app/db/serial_queue.h"
#include "app/db/value.h"

namespace app::db {

class Session;
class Tx;

// What core functions read and write through: a transaction handle, or the
// auto-commit session of a book's worker. `execute` refuses, with AppError
// textNotReadable and before the statement runs, any bound text that is not
// valid UTF-8 or holds a NUL.
class Conn {
public:
    virtual ~Conn() = default;
    virtual Rows select(std::string_view sql, const Params& values = {}) = 0;
    virtual ExecResult execute(std::string_view sql, const Params& values = {}) = 0;
    virtual void script(std::string_view sql) = 0;
};

// An open transaction. Only Session::transaction makes one, and it always ends
// it: committed when the work returns, rolled back when the work throws. The
// destructor rolls back anything still open, so no path leaves the book's write
// lock held.
class Tx final : public Conn {
public:
    ~Tx() override;
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;

    Rows select(std::string_view sql, const Params& values = {}) override;
    ExecResult execute(std::string_view sql, const Params& values = {}) override;
    void script(std::string_view sql) override;
    std::uint64_t id() const { return m_id; }

    // Work that must outlast a rollback of this transaction: when it is rolled
    // back, `work` runs right after in a transaction of its own (a failure
    // there is ignored); when it commits, `work` is dropped. A wrong PIN is
    // counted this way although the refusal it causes rolls everything back.
    void afterRollback(std::function<void(Tx&)> work);

private:
    friend class Session;
    Tx(Commands& cmds, std::uint64_t id) : m_cmds(cmds), m_id(id) {}
    void commit();
    void rollbackQuietly() noexcept;

    Commands& m_cmds;
    std::uint64_t m_id;
    bool m_open = true;
    std::vector<std::function<void(Tx&)>> m_afterRollback;
};

// The book as seen from its worker thread: synchronous calls, in auto-commit
// mode unless inside transaction(). Core functions that need several reads or a
// transaction of their own take a Session&.
class Session final : public Conn {
public:
    Session(Commands& cmds, std::string db) : m_cmds(cmds), m_db(std::move(db)) {}

    Rows select(std::string_view sql, const Params& values = {}) override;
    ExecResult execute(std::string_view sql, const Params& values = {}) override;
    // A multi-statement text, all or nothing.
    void script(std::string_view sql) override;
    template <class Work>
    auto transaction(Work&& work) -> std::invoke_result_t<Work&, Tx&> {
        Tx tx(m_cmds, m_cmds.txBegin(m_db));
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&, Tx&>>) {
                work(tx);
                tx.commit();
                m_wrote = true;
            } else {
                auto result = work(tx);
                tx.commit();
                m_wrote = true;
                return result;
            }
        } catch (...) {
            tx.rollbackQuietly();
            runAfterRollback(tx);
            throw;
        }
    }

    const std::string& connectionString() const { return m_db; }
    // Whether a write through this session has succeeded since the last reset.
    bool takeWrote() { return std::exchange(m_wrote, false); }

private:
    void runAfterRollback(Tx& rolledBack) noexcept;

    Commands& m_cmds;
    std::string m_db;
    bool m_wrote = false;
};

// One open book file: its connection string and its serial queue. Every
// operation is one task on the queue and runs on the book's worker thread; the
// results come back as futures, or through a callback that runs on the worker.
// Never wait on a future of a book from inside one of its own tasks.
class Book : public std::enable_shared_from_this<Book> {
public:
    // Registers the file with the host (db_open) and starts its worker.
    static std::shared_ptr<Book> open(Commands& cmds, const std::string& file);
    ~Book();

    const std::string& file() const { return m_file; }
    const std::string& connectionString() const { return m_session.connectionString(); }
    Commands& commands() const { return m_cmds; }

    // Runs fn(Session&) on the worker; done(std::future<R>&&) is called on the
    // worker with the ready outcome.
    template <class Fn, class Done>
    void run(Fn fn, Done done) {
        using R = std::invoke_result_t<Fn&, Session&>;
        m_queue.post([this, fn = std::move(fn), done = std::move(done)]() mutable {
            std::promise<R> promise;
            try {
                if constexpr (std::is_void_v<R>) {
                    fn(m_session);
                    promise.set_value();
                } else {
                    promise.set_value(fn(m_session));
                }
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
            afterTask();
            done(promise.get_future());
        });
    }

    template <class Fn>
    auto run(Fn fn) -> std::future<std::invoke_result_t<Fn&, Session&>> {
        using R = std::invoke_result_t<Fn&, Session&>;
        auto promise = std::make_shared<std::promise<R>>();
        auto future = promise->get_future();
        run(std::move(fn), [promise](std::future<R>&& f) {
            try {
                if constexpr (std::is_void_v<R>) {
                    f.get();
                    promise->set_value();
                } else {
                    promise->set_value(f.get());
                }
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return future;
    }

    std::future<Rows> select(std::string sql, Params values = {});
    std::future<ExecResult> execute(std::string sql, Params values = {});
    std::future<void> script(std::string sql);
    template <class Work>
    auto transaction(Work work) {
        return run([work = std::move(work)](Session& s) mutable { return s.transaction(work); });
    }
    // Copies the whole book into the new file `destination` from one
    // consistent snapshot. Runs on the calling thread, beside the queue rather
    // than in it, so saves go on during a backup; never call it on the UI thread.
    void backup(const std::string& destination, const CopyPieces& pieces = {});
    // Queued like everything else: work posted before it completes first.
    std::future<void> close();

    // Called on the worker after any task in which a write succeeded.
    void setChangeHook(std::function<void()> hook);

private:
    Book(Commands& cmds, std::string file);
    void afterTask();

    Commands& m_cmds;
    std::string m_file;
    Session m_session;
    std::mutex m_hookMutex;
    std::function<void()> m_changeHook;
    SerialQueue m_queue;  // last: its worker must stop before the members it uses go
};

}  // namespace app::db
