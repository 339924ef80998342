#include "shell/auto_backup.h"

#include <QPointer>

#include "app/backup/backup_settings.h"
#include "shell/async.h"

namespace shell {

namespace {

constexpr std::chrono::milliseconds kPoll{100};

}  // namespace

AutoBackup::AutoBackup(app::db::CurrentBook& current, app::backup::BackupService& backups,
                       app::Background& background, std::function<bool()> inUse, QObject* parent)
    : QObject(parent), m_current(current), m_backups(backups), m_background(background), m_inUse(std::move(inUse)) {
    m_first.setSingleShot(true);
    m_first.setInterval(kFirstCheck);
    connect(&m_first, &QTimer::timeout, this, &AutoBackup::check);
    m_every.setInterval(kEvery);
    connect(&m_every, &QTimer::timeout, this, &AutoBackup::check);
    m_every.start();
    // Every change notice passes here; only a different book restarts the 4 seconds.
    m_unlisten = m_current.listen([this] {
        const auto book = m_current.isOpen() ? m_current.get() : nullptr;
        if (book && book != m_seen.lock()) m_first.start();
        m_seen = book;
    });
}

AutoBackup::~AutoBackup() { m_unlisten(); }

void AutoBackup::hold() { ++m_holds; }

void AutoBackup::release() {
    if (m_holds > 0) --m_holds;
}

void AutoBackup::check() {
    if (held() || m_busy || m_closing || !m_current.isOpen() || (m_inUse && !m_inUse())) return;
    auto book = m_current.get();
    m_busy = true;
    onBook<bool>(
        book, this,
        [&clock = m_backups.clock()](app::db::Session& s) { return app::backup::autoBackupDue(s, clock.now()); },
        [this, book](std::future<bool>& result) {
            bool due = false;
            try {
                due = result.get();
            } catch (...) {
                // Asked again in a minute.
            }
            // The book may have changed, or a restore begun, while the worker answered.
            if (!due || held() || m_closing || !m_current.isOpen() || m_current.get() != book) {
                m_busy = false;
                return;
            }
            take(book, app::backup::BackupKind::Auto, [this](bool) { m_busy = false; });
        });
}

void AutoBackup::take(const std::shared_ptr<app::db::Book>& book, app::backup::BackupKind kind,
                      std::function<void(bool ok)> after) {
    inBackground<app::backup::BackupResult>(
        m_background, this,
        [&backups = m_backups, book, kind](std::stop_token stop) { return backups.runBackup(book, kind, stop); },
        [this, after = std::move(after)](std::future<app::backup::BackupResult>& result) {
            bool ok = false;
            try {
                ok = result.get().ok;
            } catch (...) {
            }
            after(ok);
            emit finished(ok);
        });
}

void AutoBackup::closing(std::function<void()> done) {
    if (m_closing) return;
    m_closing = true;
    m_every.stop();
    m_first.stop();
    // Closing never hangs on a slow pendrive: after 8 seconds whatever copy
    // runs is cancelled and removes its partial file; the copies already
    // made stay.
    QTimer::singleShot(m_closingWait, this, [this] {
        m_gaveUp = true;
        m_background.requestStop();
    });
    closeWhenFree(std::move(done));
}

void AutoBackup::closeWhenFree(std::function<void()> done) {
    if (held() || m_busy) {
        // A restore is swapping the book, or a backup is running: the closing
        // backup comes after it, of the book that stays.
        QTimer::singleShot(kPoll, this, [this, done = std::move(done)]() mutable { closeWhenFree(std::move(done)); });
        return;
    }
    if (!m_closeTaken && !m_gaveUp && m_current.isOpen() && (!m_inUse || m_inUse())) {
        m_closeTaken = true;
        m_busy = true;
        take(m_current.get(), app::backup::BackupKind::Close, [this](bool) { m_busy = false; });
    }
    waitForBackground(std::move(done));
}

void AutoBackup::waitForBackground(std::function<void()> done) {
    if (m_background.running() == 0) {
        done();
        return;
    }
    QTimer::singleShot(kPoll, this, [this, done = std::move(done)]() mutable { waitForBackground(std::move(done)); });
}

}  // namespace shell
