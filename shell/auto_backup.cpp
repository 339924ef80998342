#include "shell/auto_backup.h"

#include <QCoreApplication>
#include <QPointer>

#include "app/backup/backup_names.h"
#include "app/company/settings.h"

namespace shell {

namespace {

constexpr std::chrono::milliseconds kPoll{100};

}  // namespace

AutoBackup::AutoBackup(app::db::CurrentBook& current, app::backup::BackupService& backups,
                       std::function<bool()> inUse, QObject* parent)
    : QObject(parent), m_current(current), m_backups(backups), m_inUse(std::move(inUse)) {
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
    const app::Clock& clock = m_backups.clock();
    m_busy = true;
    QPointer<AutoBackup> self(this);
    book->run(
        [&clock](app::db::Session& s) {
            const auto on = app::company::readSetting(s, "backup.auto", true);
            const auto time = app::company::readSetting(s, "backup.time", "20:00");
            return app::backup::eveningBackupDue(
                clock.now(), app::backup::lastBackupAt(s),
                time && time->is_string() ? time->get<std::string>() : "20:00",
                on && on->is_boolean() && !on->get<bool>() ? app::backup::AutoBackup::Off
                                                           : app::backup::AutoBackup::On);
        },
        [self, book](std::future<bool>&& f) {
            bool due = false;
            try {
                due = f.get();
            } catch (...) {
                // Asked again in a minute.
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, book, due] {
                    auto* const me = self.data();
                    if (!me) return;
                    // The book may have changed, or a restore begun, while the worker answered.
                    if (!due || me->held() || me->m_closing || !me->m_current.isOpen() ||
                        me->m_current.get() != book) {
                        me->m_busy = false;
                        return;
                    }
                    me->watch(me->m_backups.startBackup(book, app::backup::BackupKind::Auto),
                                [self] {
                                    if (auto* const m = self.data()) m->m_busy = false;
                                });
                },
                Qt::QueuedConnection);
        });
}

void AutoBackup::watch(std::shared_future<app::backup::BackupResult> running, std::function<void()> after) {
    auto* poll = new QTimer(this);
    poll->setInterval(kPoll);
    connect(poll, &QTimer::timeout, this, [this, poll, running, after] {
        if (running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        poll->deleteLater();
        bool ok = false;
        try {
            ok = running.get().ok;
        } catch (...) {
        }
        after();
        emit finished(ok);
    });
    poll->start();
}

void AutoBackup::closing(std::function<void()> done) {
    m_closing = true;
    if (held()) {
        // A restore is swapping the book; the closing backup is of the book it leaves.
        QTimer::singleShot(kPoll, this, [this, done] { closing(done); });
        return;
    }
    if (!m_current.isOpen() || (m_inUse && !m_inUse())) {
        done();
        return;
    }
    const auto running = m_backups.startBackup(m_current.get(), app::backup::BackupKind::Close);
    const auto deadline = std::chrono::steady_clock::now() + kClosingWait;
    auto* poll = new QTimer(this);
    poll->setInterval(kPoll);
    connect(poll, &QTimer::timeout, this, [poll, running, deadline, done] {
        // Closing never hangs: after 8 seconds the window goes, the copy
        // finishes on its own thread or leaves only a ".part" file.
        if (running.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
            std::chrono::steady_clock::now() < deadline)
            return;
        poll->deleteLater();
        done();
    });
    poll->start();
}

}  // namespace shell
