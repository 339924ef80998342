#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

#include "app/backup/backup.h"
#include "app/core/background.h"
#include "app/db/current_book.h"

namespace shell {

// The backups the running program takes on its own: the evening backup,
// checked 4 seconds after a book opens and every minute after, and the
// closing backup, given at most 8 seconds. Nothing here waits on the UI
// thread: the due check runs on the book's worker and the copy on a thread
// of the background owner. A new `backups` row is a change of the book, so
// the footer's backup state follows by itself.
class AutoBackup : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFirstCheck{4'000};
    static constexpr std::chrono::milliseconds kEvery{60'000};
    static constexpr std::chrono::milliseconds kClosingWait{8'000};

    // `inUse`: a company book is open for work (not only left behind the picker).
    AutoBackup(app::db::CurrentBook& current, app::backup::BackupService& backups,
               app::Background& background, std::function<bool()> inUse, QObject* parent = nullptr);
    ~AutoBackup() override;

    // While held (a restore swaps the book), no backup starts and closing
    // waits for the release.
    void hold();
    void release();
    bool held() const { return m_holds > 0; }
    // How long closing waits before it cancels a copy still running (tests shorten it).
    void setClosingWait(std::chrono::milliseconds wait) { m_closingWait = wait; }

    // Takes the evening backup when it is due.
    void check();
    // The window is closing: after any hold and any backup already running,
    // the closing backup for at most 8 seconds; a copy still running then is
    // cancelled (it removes its partial file). `done` runs on the UI thread
    // once no background work is left, so the window never goes with a copy
    // half written under its final name.
    void closing(std::function<void()> done);

signals:
    // An automatic or closing backup has ended.
    void finished(bool ok);

private:
    void take(const std::shared_ptr<app::db::Book>& book, app::backup::BackupKind kind,
              std::function<void(bool ok)> after);
    void closeWhenFree(std::function<void()> done);
    void waitForBackground(std::function<void()> done);

    app::db::CurrentBook& m_current;
    app::backup::BackupService& m_backups;
    app::Background& m_background;
    std::function<bool()> m_inUse;
    std::function<void()> m_unlisten;
    std::weak_ptr<app::db::Book> m_seen;
    QTimer m_first;
    QTimer m_every;
    int m_holds = 0;
    bool m_busy = false;
    std::chrono::milliseconds m_closingWait = kClosingWait;
    bool m_closing = false;
    bool m_closeTaken = false;
    bool m_gaveUp = false;
};

}  // namespace shell
