#include "app/db/book.h"

#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/db/db_error.h"

namespace app::db {

namespace {

// Every text a write binds passes here, whatever the table: the one gate for
// text from outside (imports, pasted text, a restored book's rows carried
// into this one). Text that is not UTF-8 saved once could never be kept in a
// bill's version snapshot again, so the bill could not be edited, cancelled
// or undone; a NUL cut a shop's name short wherever it was compared.
// Reads are not checked: an old row with such bytes still loads.
void refuseUnstorableText(const Params& values) {
    for (const auto& v : values) {
        if (!v.isText()) continue;
        const std::string& text = v.toText();
        if (text.find('\0') != std::string::npos || !utf8::isValidUtf8(text))
            throw AppError("textNotReadable");
    }
}

}  // namespace

Tx::~Tx() { rollbackQuietly(); }

Rows Tx::select(std::string_view sql, const Params& values) {
    return m_cmds.txSelect(m_id, sql, values);
}

ExecResult Tx::execute(std::string_view sql, const Params& values) {
    refuseUnstorableText(values);
    return m_cmds.txExecute(m_id, sql, values);
}

void Tx::script(std::string_view sql) { m_cmds.txScript(m_id, sql); }

void Tx::afterRollback(std::function<void(Tx&)> work) {
    m_afterRollback.push_back(std::move(work));
}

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
    refuseUnstorableText(values);
    auto r = m_cmds.execute(m_db, sql, values);
    m_wrote = true;
    return r;
}

void Session::runAfterRollback(Tx& rolledBack) noexcept {
    auto pending = std::exchange(rolledBack.m_afterRollback, {});
    for (auto& work : pending) {
        try {
            transaction([&work](Tx& tx) { work(tx); });
        } catch (...) {
            // The caller is failing with its own error, which is the one to report.
        }
    }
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
