/*
 * Builds the backup page as one scrolling column of cards: last-backup status, automatic backup, a
 * second folder, the list of copies with restore buttons, and either a practice-reset card or a
 * close-business card. The live status query feeds showStatus, while the copy list is fetched
 * separately by reloadFiles, on construction and whenever ui.current signals through listen.
 * Backup, restore preview, restore and full copy run on ui.background through shell::inBackground,
 * and their results return to lambdas on the UI thread. The single m_running flag keeps a backup,
 * a preview and a restore from overlapping, and each result handler clears it.
 */
#include "features/safety/backup_screen.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>
#include <tuple>

#include "app/backup/backup_names.h"
#include "app/company/settings.h"
#include "app/core/fs_path.h"
#include "app/safety/activity_log.h"
#include "app/users/users.h"
#include "app/backup/backup_settings.h"
#include "shell/async.h"
#include "shell/dialogs.h"
#include "features/safety/widgets.h"
#include "shell/flow_layout.h"
#include "shell/auto_backup.h"

namespace features::safety {

namespace fs = std::filesystem;

namespace {

// Each list row keeps its file path (UTF-8) and its displayed date under these roles; the restore
// button reads both back from the current item.
constexpr int kPathRole = Qt::UserRole;
constexpr int kWhenRole = Qt::UserRole + 1;

// Past this many calendar days the status card asks for a backup.
constexpr int kFreshDays = 2;

// Below 1 MiB the size is rounded up to whole KB: 1500 bytes gives (1500 + 1023) / 1024 = 2, and 0
// bytes gives 0. From 1 MiB it is shown in MB with one decimal: 1572864 bytes gives 1.5.
QString sizeText(const shell::UiContext& ui, std::uintmax_t bytes) {
    if (bytes < 1024 * 1024)
        return safetyText(ui, "sizeKb", {{"size", std::to_string((bytes + 1023) / 1024)}});
    const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    return safetyText(ui, "sizeMb", {{"size", QString::number(mb, 'f', 1).toStdString()}});
}

// The time of day of a "H:MM" setting in the reader's language.
std::string clockText(app::text::Language language, const std::string& time) {
    // backupTimeMinutes turns the stored text into minutes, which app::text::clockText then
    // formats for the language.
    return app::text::clockText(language, app::backup::backupTimeMinutes(time));
}

}  // namespace

// m_status reads the backup status from whichever book ui.current holds; it is started only at the
// end of the constructor, after its signals are connected.
BackupScreen::BackupScreen(const shell::ScreenContext& context, Services& services, QWidget* parent)
    : QWidget(parent),
      m_ctx(context),
      m_services(services),
      m_status(context.ui.current, [](app::db::Session& s) { return app::backup::readBackupStatus(s); }) {
    setObjectName("backupScreen");
    const auto& ui = m_ctx.ui;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* layout = new QVBoxLayout(page);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    layout->addWidget(plainLabel(safetyText(ui, "backupSubtitle"), page));

    auto* status = card(page, "statusCard");
    // The cast is unchecked: card() must give its card a QVBoxLayout, since addLayout is called on
    // it below.
    auto* sl = static_cast<QVBoxLayout*>(status->layout());
    m_last = heading(safetyText(ui, "noBackupYet"), status, shell::TextRole::Heading);
    m_last->setObjectName("lastBackup");
    m_health = plainLabel("", status, "backupHealth");
    m_where = plainLabel("", status, "backupWhere");
    sl->addWidget(m_last);
    sl->addWidget(m_health);
    sl->addWidget(m_where);
    auto* nowRow = new QHBoxLayout;
    m_backupNow = new QPushButton(safetyText(ui, "backupNow"), status);
    m_backupNow->setObjectName("backupNow");
    shell::setButtonKind(m_backupNow, shell::ButtonKind::Primary);
    nowRow->addWidget(m_backupNow);
    m_busy = new QProgressBar(status);
    // A range of 0 to 0 makes the bar an endless busy indicator; it is shown only while a backup
    // or restore preview is running.
    m_busy->setRange(0, 0);
    m_busy->setVisible(false);
    nowRow->addWidget(m_busy, 1);
    nowRow->addStretch();
    sl->addLayout(nowRow);
    m_message = plainLabel("", status, "backupMessage");
    sl->addWidget(m_message);
    layout->addWidget(status);

    auto* autoCard = card(page, "autoCard");
    m_auto = new QCheckBox(safetyText(ui, "autoBackup"), autoCard);
    m_auto->setObjectName("autoBackup");
    m_autoLine = plainLabel("", autoCard, "autoLine");
    autoCard->layout()->addWidget(m_auto);
    autoCard->layout()->addWidget(m_autoLine);
    layout->addWidget(autoCard);

    auto* second = card(page, "pendriveCard");
    second->layout()->addWidget(heading(safetyText(ui, "pendriveTitle"), second, shell::TextRole::Heading));
    m_folder = plainLabel("", second, "pendriveFolder");
    second->layout()->addWidget(m_folder);
    auto* folderRowBox = new QWidget(second);
    auto* folderRow = new shell::FlowLayout(folderRowBox);
    shell::spaceLayout(folderRow, 0, 2);
    m_choose = new QPushButton(safetyText(ui, "chooseFolder"), second);
    m_choose->setObjectName("chooseFolder");
    m_remove = new QPushButton(safetyText(ui, "removeFolder"), second);
    m_remove->setObjectName("removeFolder");
    folderRow->addWidget(m_choose);
    folderRow->addWidget(m_remove);
    second->layout()->addWidget(folderRowBox);
    layout->addWidget(second);

    auto* files = card(page, "backupsCard");
    auto* fl = static_cast<QVBoxLayout*>(files->layout());
    fl->addWidget(heading(safetyText(ui, "backupsTitle"), files, shell::TextRole::Heading));
    m_count = plainLabel("", files, "backupCount");
    fl->addWidget(m_count);
    m_list = new QListWidget(files);
    m_list->setObjectName("backupList");
    // Keeps the list tall enough to click even with one or two copies.
    m_list->setMinimumHeight(shell::space(40));
    fl->addWidget(m_list);
    // Shown in place of the list and the count when there are no copies; showFiles switches
    // between them.
    m_noFiles = plainLabel(safetyText(ui, "noBackupsYet"), files, "noBackups");
    fl->addWidget(m_noFiles);
    auto* restoreRowBox = new QWidget(files);
    auto* restoreRow = new shell::FlowLayout(restoreRowBox);
    shell::spaceLayout(restoreRow, 0, 2);
    m_restore = new QPushButton(safetyText(ui, "restore"), files);
    m_restore->setObjectName("restore");
    m_restoreFile = new QPushButton(safetyText(ui, "restoreFromFile"), files);
    m_restoreFile->setObjectName("restoreFromFile");
    restoreRow->addWidget(m_restore);
    restoreRow->addWidget(m_restoreFile);
    fl->addWidget(restoreRowBox);
    fl->addWidget(plainLabel(safetyText(ui, "backupsFooter"), files));
    layout->addWidget(files);

    // The practice card and the close card both start hidden; showStatus shows exactly one of them
    // once the status has loaded.
    m_practiceCard = card(page, "practiceCard");
    m_practiceCard->layout()->addWidget(heading(safetyText(ui, "practiceTitle"), m_practiceCard, shell::TextRole::Heading));
    m_practiceCard->layout()->addWidget(plainLabel(safetyText(ui, "practiceBody"), m_practiceCard));
    auto* fresh = new QPushButton(safetyText(ui, "practiceFresh"), m_practiceCard);
    fresh->setObjectName("practiceFresh");
    m_practiceCard->layout()->addWidget(fresh);
    m_practiceCard->setVisible(false);
    layout->addWidget(m_practiceCard);

    m_closeCard = card(page, "closeCard");
    m_closeCard->layout()->addWidget(heading(safetyText(ui, "closeTitle"), m_closeCard, shell::TextRole::Heading));
    m_closeCard->layout()->addWidget(plainLabel(safetyText(ui, "closeBody"), m_closeCard));
    auto* closeRowBox = new QWidget(m_closeCard);
    auto* closeRow = new shell::FlowLayout(closeRowBox);
    shell::spaceLayout(closeRow, 0, 2);
    m_saveCopy = new QPushButton(safetyText(ui, "saveFullCopy"), m_closeCard);
    m_saveCopy->setObjectName("saveFullCopy");
    auto* closeBusinessButton = new QPushButton(safetyText(ui, "closeBusiness"), m_closeCard);
    closeBusinessButton->setObjectName("closeBusiness");
    shell::setButtonKind(closeBusinessButton, shell::ButtonKind::Danger);
    closeRow->addWidget(m_saveCopy);
    closeRow->addWidget(closeBusinessButton);
    m_closeCard->layout()->addWidget(closeRowBox);
    m_closeCard->setVisible(false);
    layout->addWidget(m_closeCard);
    layout->addStretch();

    connect(m_backupNow, &QPushButton::clicked, this, [this] { backupNow(); });
    // clicked fires only on user action, not on setChecked, so showStatus updating the box does
    // not write the setting back.
    connect(m_auto, &QCheckBox::clicked, this, [this](bool on) { setAuto(on); });
    connect(m_choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
    // An empty folder means no second folder; showStatus treats an empty setting the same way.
    connect(m_remove, &QPushButton::clicked, this, [this] { setFolder(""); });
    connect(m_restore, &QPushButton::clicked, this, [this] {
        // With no row selected the click does nothing.
        if (auto* item = m_list->currentItem())
            askRestore(app::pathFromUtf8(item->data(kPathRole).toString().toStdString()),
                       item->data(kWhenRole).toString().toStdString());
    });
    // Activating a row goes through the restore button's click, so it takes the same path as
    // pressing Restore.
    connect(m_list, &QListWidget::itemActivated, m_restore, &QPushButton::click);
    connect(m_restoreFile, &QPushButton::clicked, this, [this] { restoreFromFile(); });
    connect(m_saveCopy, &QPushButton::clicked, this, [this] {
        // The copy is saved through the same routine as the close dialog's step; on success this
        // screen only reports it.
        saveFullCopy(this, [this](const fs::path&) { say(safetyText(m_ctx.ui, "fullCopySaved")); });
    });
    connect(closeBusinessButton, &QPushButton::clicked, this, [this] { closeBusiness(); });
    connect(fresh, &QPushButton::clicked, this, [this] { startPracticeFresh(); });
    // Every new status load repaints the cards; a failed load shows its error in the message line.
    connect(&m_status, &shell::LiveQueryBase::dataChanged, this, [this] { showStatus(); });
    connect(&m_status, &shell::LiveQueryBase::failed, this,
            [this] { say(m_ctx.ui.errorText(m_status.error())); });
    // The copies on disk change with every backup, wherever it came from.
    m_unlisten = m_ctx.ui.current.listen([this] { reloadFiles(); });
    // Focus given to the screen goes to the Backup now button.
    setFocusProxy(m_backupNow);
    m_status.start();
    // reloadFiles returns at once when no book is open, so a screen built without a book shows the
    // empty state.
    reloadFiles();
}

// m_unlisten came from listen() in the constructor; it is called here because that callback
// captures this.
BackupScreen::~BackupScreen() { m_unlisten(); }

void BackupScreen::say(const QString& text) { m_message->setText(text); }

void BackupScreen::showStatus() {
    const auto st = m_status.data();
    // Before the first load there is no data and nothing is changed.
    if (!st) return;
    const auto& ui = m_ctx.ui;
    const auto language = ui.language.get();
    if (st->lastAt) {
        const app::Clock::TimePoint at = *st->lastAt;
        m_last->setText(safetyText(ui, "lastBackup") + ": " + QString::fromStdString(whenText(language, at)));
        // With kFreshDays = 2, a difference of 0 or 1 calendar day reads booksSafe; 2 or more
        // shows the age, for example "2 days".
        const int days = calendarDaysBetween(at, ui.clock.now());
        m_health->setText(days < kFreshDays ? safetyText(ui, "booksSafe")
                                            : safetyText(ui, "backupDaysOld", {{"days", std::int64_t(days)}}));
    } else {
        m_last->setText(safetyText(ui, "noBackupYet"));
        m_health->setText(safetyText(ui, "takeFirstBackup"));
    }
    // Only the last path component is named in the status line; the full path is shown on the
    // folder card below.
    const QString folderName =
        st->settings.folder.empty() ? QString() : QString::fromStdString(app::utf8FromPath(app::pathFromUtf8(st->settings.folder).filename()));
    m_where->setText(st->settings.folder.empty() ? safetyText(ui, "savedOnPc")
                                        : safetyText(ui, "savedOnPcAnd", {{"folder", folderName.toStdString()}}));
    m_auto->setChecked(st->settings.autoOn);
    m_autoLine->setText(st->settings.autoOn ? safetyText(ui, "autoAt", {{"time", clockText(language, st->settings.time)}})
                                   : safetyText(ui, "autoOff"));
    m_folder->setText(st->settings.folder.empty() ? safetyText(ui, "pendriveHint") : QString::fromStdString(st->settings.folder));
    m_choose->setText(safetyText(ui, st->settings.folder.empty() ? "chooseFolder" : "changeFolder"));
    m_remove->setVisible(!st->settings.folder.empty());
    // Practice books can be reset but not closed; real ones can be closed but not reset.
    m_practiceCard->setVisible(st->practice);
    m_closeCard->setVisible(!st->practice);
}


// The main backup folder is found on the UI thread first; if that throws, the list is left as it
// was and no query runs.
void BackupScreen::reloadFiles() {
    if (!m_ctx.ui.current.isOpen()) return;
    auto book = m_ctx.ui.current.get();
    fs::path mainFolder;
    try {
        mainFolder = m_services.backups.mainFolder(*book);
    } catch (...) {
        return;
    }
    // The lambda captures the file and folder by value, not this, because it runs on a Session
    // away from the UI thread.
    shell::onBook<std::vector<app::backup::BackupFile>>(
        book, this,
        [file = book->file(), mainFolder](app::db::Session& s) {
            return app::backup::listBackupFiles(s, file, mainFolder);
        },
        [this](std::future<std::vector<app::backup::BackupFile>>& f) {
            try {
                // A failed listing is shown as an empty list rather than an error.
                m_files = f.get();
            } catch (...) {
                m_files.clear();
            }
            showFiles();
        });
}

void BackupScreen::showFiles() {
    const auto& ui = m_ctx.ui;
    const auto language = ui.language.get();
    // A path waiting in m_select, set by a finished backup, wins over the row the user had
    // selected; with neither, nothing is kept.
    const QString keep = !m_select.isEmpty()        ? m_select
                         : m_list->currentItem() ? m_list->currentItem()->data(kPathRole).toString()
                                                 : QString();
    m_list->clear();
    m_count->setText(safetyText(ui, "copiesKept", {{"count", std::int64_t(m_files.size())}}));
    bool first = true;
    for (const auto& f : m_files) {
        const std::string when = whenText(language, f.at);
        QString line = QString::fromStdString(when);
        if (f.where == app::backup::Where::Second) line += " · " + safetyText(ui, "pendrive");
        if (f.size) line += " · " + sizeText(ui, *f.size);
        // The first entry of m_files carries the lastBackup tag; the order is the one
        // listBackupFiles returns.
        if (first) line += " · " + safetyText(ui, "lastBackup");
        first = false;
        auto* item = new QListWidgetItem(line, m_list);
        item->setData(kPathRole, QString::fromStdString(app::utf8FromPath(f.path)));
        item->setData(kWhenRole, QString::fromStdString(when));
        // A matching row is selected and m_select is cleared only when found, so an unlisted path
        // waits for the next reload. Otherwise the first row is selected: with keep = B and rows
        // A, B, A is selected first and B then replaces it.
        if (item->data(kPathRole).toString() == keep) {
            m_list->setCurrentItem(item);
            m_select.clear();
        } else if (m_list->count() == 1) {
            m_list->setCurrentItem(item);
        }
    }
    const bool empty = m_files.empty();
    m_list->setVisible(!empty);
    m_count->setVisible(!empty);
    m_noFiles->setVisible(empty);
    // Restore stays disabled while a backup or restore is running.
    m_restore->setEnabled(!empty && !m_running);
}

void BackupScreen::backupNow() {
    // m_running is shared with askRestore and restore, so only one of these runs at a time.
    if (m_running || !m_ctx.ui.current.isOpen()) return;
    m_running = true;
    m_backupNow->setEnabled(false);
    m_backupNow->setText(safetyText(m_ctx.ui, "takingBackup"));
    m_busy->setVisible(true);
    say("");
    // On the background owner's thread: closing the program cancels it cleanly.
    shell::inBackground<app::backup::BackupResult>(
        m_ctx.ui.background, this,
        [&backups = m_services.backups, book = m_ctx.ui.current.get()](std::stop_token stop) {
            // The stop token reaches runBackup, which can end the backup early when the background
            // owner stops.
            return backups.runBackup(book, app::backup::BackupKind::Manual, stop);
        },
        [this](std::future<app::backup::BackupResult>& f) {
            // The button and busy bar are reset before the result is read, so they recover even
            // when get() throws.
            m_running = false;
            m_busy->setVisible(false);
            m_backupNow->setEnabled(true);
            m_backupNow->setText(safetyText(m_ctx.ui, "backupNow"));
            try {
                const auto result = f.get();
                // Three outcomes: the backup failed, it was written but the second folder copy
                // failed, or both copies succeeded.
                if (!result.ok)
                    say(m_ctx.ui.text("errors", "backupFailed"));
                else if (result.secondError)
                    say(m_ctx.ui.text("errors", "backupSecondFailed"));
                else
                    say(safetyText(m_ctx.ui, "backupTakenSafe"));
                // Remembering the new file makes showFiles select it once the list reloads.
                if (result.ok && result.path) m_select = QString::fromStdString(app::utf8FromPath(*result.path));
            } catch (...) {
                say(m_ctx.ui.text("errors", "backupFailed"));
            }
            // Both the status card, for the new last-backup time, and the copy list are refreshed
            // after every attempt, failed or not.
            m_status.reload();
            reloadFiles();
            m_backupNow->setFocus();
        });
}

// Only the status is reloaded afterwards, since the checkbox and auto line come from it.
void BackupScreen::setAuto(bool on) {
    saveSetting([on](app::db::Tx& tx, std::int64_t userId, const app::Clock& clock) {
        app::backup::setAutoBackup(tx, userId, on, clock);
    }, [this] { m_status.reload(); });
}

// After the write the file list is reloaded, even when the write failed.
void BackupScreen::setFolder(const std::string& folder) {
    saveSetting([folder](app::db::Tx& tx, std::int64_t userId, const app::Clock& clock) {
        app::backup::setBackupFolder(tx, userId, folder, clock);
    }, [this] { reloadFiles(); });
}

// One backup setting, written in one transaction by the core, which checks the
// acting user's right and logs the change; `after` refreshes what the screen
// shows of it.
void BackupScreen::saveSetting(std::function<void(app::db::Tx&, std::int64_t, const app::Clock&)> write,
                               std::function<void()> after) {
    // Without a signed-in user nothing is written and `after` is not called.
    if (!m_ctx.user) return;
    shell::onCurrentBook<void>(
        m_ctx.ui.current, this,
        [write, userId = m_ctx.user->id, &clock = m_ctx.ui.clock](app::db::Session& s) {
            // write gets the acting user's id and the clock, captured by value and by reference;
            // the clock must outlive the task.
            s.transaction([&](app::db::Tx& tx) { write(tx, userId, clock); });
        },
        [this, after](std::future<void>& f) {
            try {
                f.get();
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
            }
            // `after` runs on failure too, so the screen re-reads whatever is now stored.
            after();
        });
}

void BackupScreen::chooseFolder() {
    const QString dir = QFileDialog::getExistingDirectory(this, safetyText(m_ctx.ui, "pendriveTitle"));
    // A cancelled dialog returns an empty string and changes nothing.
    if (dir.isEmpty()) return;
    const fs::path chosen = app::pathFromUtf8(dir.toStdString());
    // The optional folderChosen hook sees the path before the setting is saved.
    if (m_services.folderChosen) m_services.folderChosen(chosen);
    setFolder(app::utf8FromPath(chosen));
}

void BackupScreen::askRestore(const fs::path& source, const std::string& when) {
    if (m_running || !m_ctx.ui.current.isOpen()) return;
    // The copy is checked first (off this thread: the check reads the whole
    // file), so the question already says what the user should know.
    m_running = true;
    m_busy->setVisible(true);
    say("");
    shell::inBackground<app::backup::RestorePreview>(
        m_ctx.ui.background, this,
        [backups = &m_services.backups, book = m_ctx.ui.current.get(), source,
         userId = m_ctx.user ? std::optional(m_ctx.user->id) : std::nullopt](std::stop_token) {
            return app::backup::previewRestore(*backups, book, source, userId);
        },
        [this, source, when](std::future<app::backup::RestorePreview>& result) {
            // The busy state is cleared before the result is read, so a failed preview still frees
            // the screen.
            m_running = false;
            m_busy->setVisible(false);
            const auto& ui = m_ctx.ui;
            app::backup::RestorePreview preview;
            try {
                preview = result.get();
            } catch (...) {
                say(ui.errorText(std::current_exception()));
                return;
            }
            QString body = safetyText(ui, "restoreAskBody", {{"when", when}});
            // Broken links in the copy are counted in the question, for example "3", so the user
            // decides knowing them.
            if (preview.brokenLinks > 0)
                body += "\n\n" + safetyText(ui, "restoreBrokenLinks", {{"count", preview.brokenLinks}});
            if (!shell::confirm(this, safetyText(ui, "restoreAsk", {{"when", when}}), body, safetyText(ui, "yesRestore"),
                                safetyText(ui, "cancel"), "restoreAsk"))
                return;
            // A copy from another shop needs a second yes; only then is Accept passed, otherwise
            // Refuse.
            if (preview.otherShop &&
                !shell::confirm(this, safetyText(ui, "otherShopTitle"),
                                ui.text("errors", "restoreOtherShop", {{"name", preview.shopName}}),
                                safetyText(ui, "yesRestore"), safetyText(ui, "cancel"), "otherShopAsk"))
                return;
            // m_running is already false here, so restore's own guard lets it start.
            restore(source, when, preview.otherShop ? app::backup::OtherShop::Accept : app::backup::OtherShop::Refuse);
        });
}

void BackupScreen::restoreFromFile() {
    // Only files ending in .db are offered; the row label is replaced by a generic name for the
    // file.
    const QString file = QFileDialog::getOpenFileName(this, safetyText(m_ctx.ui, "restoreFromFile"), QString(),
                                                      safetyText(m_ctx.ui, "backupFilter") + " (*.db)");
    if (file.isEmpty()) return;
    const fs::path path = app::pathFromUtf8(file.toStdString());
    askRestore(path, safetyText(m_ctx.ui, "theBackupFile").toStdString());
}

void BackupScreen::restore(const fs::path& source, const std::string& label, app::backup::OtherShop otherShop) {
    // Restore needs an open book and a signed-in user, as well as no other running task.
    if (m_running || !m_ctx.ui.current.isOpen() || !m_ctx.user) return;
    const auto& ui = m_ctx.ui;
    m_running = true;
    // Automatic backups are held for the whole swap and released in the result handler, whatever
    // the outcome.
    m_services.autoBackup.hold();

    // Full-window notice: nothing else may touch the book while it is swapped.
    auto* notice = new QDialog(window());
    notice->setObjectName("restoreNotice");
    notice->setModal(true);
    notice->setWindowFlag(Qt::FramelessWindowHint);
    auto* nl = new QVBoxLayout(notice);
    nl->addStretch();
    nl->addWidget(heading(safetyText(ui, "restoring"), notice, shell::TextRole::Title), 0, Qt::AlignCenter);
    auto* bar = new QProgressBar(notice);
    bar->setRange(0, 0);
    nl->addWidget(bar);
    nl->addStretch();
    // The notice covers the main window's area, so nothing behind it can be clicked during the
    // swap.
    if (window()) notice->setGeometry(window()->geometry());
    // open() shows the modal notice without blocking, so this method returns and the result
    // handler closes it later.
    notice->open();

    auto book = ui.current.get();
    app::backup::BackupService* backups = &m_services.backups;
    app::db::CurrentBook* current = &ui.current;
    // Set to true once the book slot was emptied on the UI thread; the handler uses it to tell a
    // failure before the handover, which leaves the old book current, from one after it.
    auto released = std::make_shared<std::atomic<bool>>(false);
    app::backup::RestoreOptions options;
    options.label = label;
    options.otherShop = otherShop;
    options.actingUserId = m_ctx.user ? std::optional(m_ctx.user->id) : std::nullopt;
    // The book leaves the program's hands on the UI thread, where the slot
    // for it lives, and comes back through the lifecycle, which migrates it.
    // The restore reopens the book itself (and puts the old one back if the
    // restored one will not open); the lifecycle then makes whichever came
    // back current and asks for a PIN.
    auto back = std::make_shared<std::shared_ptr<app::db::Book>>();
    // The notice belongs to the window, so the handler checks it still exists before deleting it.
    QPointer<QDialog> noticeGuard(notice);
    shell::inBackground<app::backup::RestoreResult>(
        ui.background, this,
        [backups, book, source, options, current, released, back](std::stop_token stop) {
            app::backup::BookHandover handover;
            // restoreBackup is given this function as the handover. A false result from
            // onUiAndWait becomes an exception, so the restore does not go on as if the book had
            // been released.
            handover.release = [current, released, stop] {
                // The book leaves the program's hands on the UI thread, where its slot lives.
                const bool done = shell::onUiAndWait([current, released] {
                    released->store(true);
                    current->set(nullptr);
                }, stop);
                if (!done) throw std::runtime_error("the program is closing");
            };
            auto result = app::backup::restoreBackup(*backups, book, source, options, handover);
            *back = result.book;
            return result;
        },
        [this, noticeGuard, released, back, source, label, &ui](std::future<app::backup::RestoreResult>& f) {
            // deleteLater, since the notice may still be handling its own events.
            if (noticeGuard) noticeGuard->deleteLater();
            m_running = false;
            m_services.autoBackup.release();
            // The lifecycle adopts the returned book only when the old one was let go and
            // something came back.
            if (released->load() && *back) m_services.lifecycle.adopt(*back);
            try {
                const auto result = f.get();
                if (result.restored) {
                    shell::tell(window(), safetyText(ui, "restoredTitle"),
                                             safetyText(ui, "restoredTo", {{"when", label}}) + "\n" +
                                                 safetyText(ui, "restoredUndoHint"));
                } else {
                    shell::tell(window(), safetyText(ui, "restoredTitle"), ui.text("errors", "restoreFailed"));
                }
            } catch (const app::backup::RestoreError& e) {
                // Another shop's copy refused before the handover leaves the old book untouched,
                // so the user can be asked and the restore retried with Accept; m_running and the
                // auto-backup hold are already reset for that second call.
                if (e.reason() == app::backup::RestoreReason::OtherShop && !released->load()) {
                    if (shell::confirm(this, safetyText(ui, "otherShopTitle"),
                                ui.text("errors", "restoreOtherShop", {{"name", e.shopName()}}),
                                safetyText(ui, "yesRestore"), safetyText(ui, "cancel"), "otherShopAsk"))
                        restore(source, label, app::backup::OtherShop::Accept);
                    return;
                }
                say(ui.errorText(std::current_exception()));
                // Before the handover the old book is still current, so the message alone is
                // enough; after it, the code falls through to the phase change.
                if (!released->load()) return;
            } catch (...) {
                say(ui.text("errors", "restoreFailed"));
                if (!released->load()) return;
            }
            // The book was handed over: whatever came back is open again and
            // wants a PIN; with nothing open, the shop list.
            if (!ui.current.isOpen()) m_services.lifecycle.leave();
            if (m_services.phaseChanged) m_services.phaseChanged();
        });
}

void BackupScreen::saveFullCopy(QWidget* dialogParent, std::function<void(const fs::path&)> saved) {
    if (!m_ctx.ui.current.isOpen()) return;
    const auto& ui = m_ctx.ui;
    const QString name = QString::fromStdString(
        app::backup::backupFileName(m_ctx.shopName.empty() ? "shop" : m_ctx.shopName, ui.clock.now()));
    const QString file = QFileDialog::getSaveFileName(dialogParent, safetyText(ui, "saveFullCopy"), name,
                                                      safetyText(ui, "backupFilter") + " (*.db)");
    if (file.isEmpty()) return;
    const fs::path destination = app::pathFromUtf8(file.toStdString());
    auto book = ui.current.get();
    app::backup::BackupService* backups = &m_services.backups;
    // This disables the screen's own button even when the copy is started from the close dialog;
    // it is enabled again when the task ends.
    m_saveCopy->setEnabled(false);
    shell::inBackground<void>(
        ui.background, this,
        [backups, book, destination](std::stop_token stop) {
            // Closing the program stops the copy; it leaves no file behind.
            std::stop_callback onStop(stop, [backups] { backups->cancel(); });
            backups->saveFullCopy(book, destination);
        },
        [this, destination, saved](std::future<void>& f) {
            m_saveCopy->setEnabled(true);
            try {
                f.get();
                // The saved path is remembered; closeBusiness allows closing only while this file
                // still exists.
                m_fullCopy = destination;
                saved(destination);
            } catch (...) {
                say(m_ctx.ui.errorText(std::current_exception()));
            }
        });
}

void BackupScreen::closeBusiness() {
    const auto& ui = m_ctx.ui;
    const auto company = m_services.lifecycle.company();
    // Practice books and companies without an id cannot be closed.
    if (!company || company->practice || !company->id) return;
    const std::string name = m_ctx.shopName;
    // The dialog lives on the stack and runs modally through exec(), so the lambdas below may
    // capture it and its widgets by reference.
    QDialog dialog(this);
    dialog.setObjectName("closeDialog");
    dialog.setWindowTitle(safetyText(ui, "closeAsk", {{"name", name}}));
    auto* l = new QVBoxLayout(&dialog);
    l->addWidget(heading(safetyText(ui, "closeAsk", {{"name", name}}), &dialog, shell::TextRole::Title));
    l->addWidget(plainLabel(safetyText(ui, "closeAskBody"), &dialog));
    l->addWidget(plainLabel(safetyText(ui, "closeStep1"), &dialog));
    auto* save = new QPushButton(safetyText(ui, "saveFullCopy"), &dialog);
    save->setObjectName("stepSave");
    l->addWidget(save, 0, Qt::AlignLeft);
    l->addWidget(plainLabel(safetyText(ui, "closeStep2"), &dialog));
    auto* typed = new QLineEdit(&dialog);
    typed->setObjectName("typedName");
    typed->setPlaceholderText(safetyText(ui, "typeName", {{"name", name}}));
    l->addWidget(typed);
    auto* error = plainLabel("", &dialog, "closeError");
    l->addWidget(error);
    auto* buttons = new QDialogButtonBox(&dialog);
    auto* close = buttons->addButton(safetyText(ui, "closeBusiness"), QDialogButtonBox::AcceptRole);
    close->setObjectName("confirmClose");
    buttons->addButton(safetyText(ui, "cancel"), QDialogButtonBox::RejectRole);
    l->addWidget(buttons);

    // Gates the two steps: until a full copy exists on disk only the save button works; then save
    // is disabled, the name box opens, and close is enabled only when sameShopName accepts the
    // typed name.
    const auto refresh = [&] {
        const bool saved = m_fullCopy && fs::exists(*m_fullCopy);
        save->setText(safetyText(ui, saved ? "fullCopySaved" : "saveFullCopy"));
        save->setEnabled(!saved);
        typed->setEnabled(saved);
        close->setEnabled(saved && app::backup::sameShopName(typed->text().toStdString(), name));
    };
    refresh();
    // The copy or close task may finish after the dialog has gone; each callback checks this guard
    // first.
    QPointer<QDialog> guard(&dialog);
    connect(save, &QPushButton::clicked, &dialog, [&, guard] {
        // refresh is copied into the callback, but it still refers to this call's locals, which
        // the guard protects.
        saveFullCopy(&dialog, [guard, refresh, typed](const fs::path&) {
            if (!guard) return;
            refresh();
            typed->setFocus();
        });
    });
    connect(typed, &QLineEdit::textChanged, &dialog, [&] { refresh(); });
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // accepted can fire while Close is disabled; without a saved copy and matching name
        // nothing happens.
        if (!close->isEnabled()) return;
        app::backup::CloseBusiness request;
        request.companyId = *company->id;
        request.typedName = typed->text().toStdString();
        // Close is enabled only after refresh found m_fullCopy set and present, so it holds a
        // value here.
        request.fullCopy = *m_fullCopy;
        request.actingUserId = m_ctx.user ? std::optional(m_ctx.user->id) : std::nullopt;
        auto book = ui.current.get();
        auto appBook = m_services.lifecycle.appBook();
        const app::Clock& clock = ui.clock;
        // Disabled while the request runs, so a second press cannot send it twice; refresh
        // re-enables it after an error.
        close->setEnabled(false);
        // The dialog is the owner, so the result is dropped if the dialog is gone by then.
        shell::inBackground<void>(
            ui.background, &dialog,
            [book, appBook, request, &clock](std::stop_token) { app::backup::closeBusiness(*book, *appBook, request, clock); },
            [&, guard](std::future<void>& f) {
                if (!guard) return;
                try {
                    f.get();
                    // accept() ends exec() with Accepted, which runs the sign-out steps below.
                    dialog.accept();
                } catch (...) {
                    error->setText(ui.errorText(std::current_exception()));
                    // The error stays in the dialog and the buttons are recomputed, so the user
                    // may try again.
                    refresh();
                }
            });
    });
    save->setFocus();
    // Cancelling, or closing the dialog, leaves the shop open.
    if (dialog.exec() != QDialog::Accepted) return;
    // The shop is hidden for good: sign out, let the book go, show the shop list.
    m_services.lifecycle.leave();
    // The book is released after leaving, so the shop list opens with nothing current.
    ui.current.set(nullptr);
    if (m_services.phaseChanged) m_services.phaseChanged();
}

void BackupScreen::startPracticeFresh() {
    const auto& ui = m_ctx.ui;
    if (!shell::confirm(this, safetyText(ui, "practiceFreshAsk"), safetyText(ui, "practiceFreshBody"),
                 safetyText(ui, "practiceFresh"), safetyText(ui, "cancel"), "practiceFreshAsk"))
        return;
    auto phaseChanged = m_services.phaseChanged;
    // The callback captures copies of ui and phaseChanged, not this, since this screen may be
    // destroyed when it runs.
    m_services.lifecycle.openPractice(app::books::Reset::Yes, [phaseChanged, ui](std::exception_ptr error) {
        // This screen has gone with the old book; the words go to the window.
        if (error) shell::tell(QApplication::activeWindow(), QStringLiteral("Tarlo"), ui.errorText(error));
        if (phaseChanged) phaseChanged();
    });
    // phaseChanged is called right away, and again from the callback once the practice book has
    // opened or failed.
    if (phaseChanged) phaseChanged();
}

}  // namespace features::safety
