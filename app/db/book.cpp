#include "app/db/book.h"

#include "app/db/db_error.h"

namespace app::db {

Tx::~Tx() { rollbackQuietly(); }

Rows Tx::select(std::string_view sql, const Params& values) {
    return m_cmds.txSelect(m_id, sql, values);
}

ExecResult Tx::execute(std::string_view sql, const Params& values) {
    return m_cmds.txExecute(m_id, sql, values);
}

void Tx::script(std::string_view sql) { m_cmds.txScript(m_id, sql); }

void Tx::commit() {
    m_open = false;  // the host has rolled back when COMMIT fails
    m_cmds.txFinish(m_id, Finish::Commit);
}

void Tx::rollbackQuietly() noexcept {
    if (!m_open) return;
    m_open = false;
    try {
        m_cmds.txFinish(m_id, Finish::Rollback);
    } catch (...) {
        // The caller is already failing with the work's own error, which matters more.
    }
}

Rows Session::select(std::string_view sql, const Params& values) {
    return m_cmds.select(m_db, sql, values);
}

ExecResult Session::execute(std::string_view sql, const Params& values) {
    auto r = m_cmds.execute(m_db, sql, values);
    m_wrote = true;
    return r;
}

void Session::script(std::string_view sql) {
    transaction([sql](Tx& tx) { tx.script(sql); });
}

std::shared_ptr<Book> Book::open(Commands& cmds, const std::string& file) {
    cmds.dbOpen("sqlite:" + file);
    return std::shared_ptr<Book>(new Book(cmds, file));
}

Book::Book(Commands& cmds, std::string file)
    : m_cmds(cmds), m_file(std::move(file)), m_session(cmds, "sqlite:" + m_file) {}

Book::~Book() = default;

std::future<Rows> Book::select(std::string sql, Params values) {
    return run([sql = std::move(sql), values = std::move(values)](Session& s) {
        return s.select(sql, values);
    });
}

std::future<ExecResult> Book::execute(std::string sql, Params values) {
    return run([sql = std::move(sql), values = std::move(values)](Session& s) {
        return s.execute(sql, values);
    });
}

std::future<void> Book::script(std::string sql) {
    return run([sql = std::move(sql)](Session& s) { s.script(sql); });
}

void Book::backup(const std::string& destination, const CopyPieces& pieces) {
    m_cmds.backup(m_session.connectionString(), destination, pieces);
}

std::future<void> Book::close() {
    return run([this](Session& s) { m_cmds.close(s.connectionString()); });
}

void Book::setChangeHook(std::function<void()> hook) {
    std::lock_guard lock(m_hookMutex);
    m_changeHook = std::move(hook);
}

void Book::afterTask() {
    if (!m_session.takeWrote()) return;
    std::function<void()> hook;
    {
        std::lock_guard lock(m_hookMutex);
        hook = m_changeHook;
    }
    if (hook) hook();
}

}  // namespace app::db
