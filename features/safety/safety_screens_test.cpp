#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/backup/backup.h"
#include "app/safety/activity_log.h"
#include "app/safety/trash.h"
#include "app/users/users.h"
#include "features/safety/activity_screen.h"
#include "shell/app_shell.h"
#include "shell/auto_backup.h"
#include "shell/list_rows.h"
#include "shell/theme.h"
#include "shell/undo_toast.h"
#include "tests/support/book_records.h"
#include "tests/support/test_program.h"

namespace features::safety {
namespace {

using tarlo::test::acceptMessageBoxes;

using namespace std::chrono_literals;

// The program on a temporary app folder, signed in to the practice shop by
// keys as its owner.
struct Program : tarlo::test::TestProgram {
    Program() : life(program->lifecycle), current(program->current), backups(program->backups),
                autoBackup(program->autoBackup), shell(program->shell) {
        start();
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    shell::UndoToast* toast() { return shell->findChild<shell::UndoToast*>("undoToast"); }

    app::books::Lifecycle& life;
    app::db::CurrentBook& current;
    app::backup::BackupService& backups;
    shell::AutoBackup& autoBackup;
    shell::AppShell* shell;
};

// A party deleted elsewhere shows in the trash; Enter brings it back, the
// activity log says so, and Ctrl+Z sends it to the trash again.
TEST(SafetyScreens, TrashBringsBackAndUndoes) {
    Program p;
    const auto partyId = p.onBook([&](app::db::Session& s) {
        return s.transaction([&](app::db::Tx& tx) {
            const auto id = tarlo::test::addParty(tx, {"Ramesh Traders"});
            app::safety::moveToTrash(tx, app::safety::TrashEntity::Party, id, "Ramesh Traders", std::nullopt, p.clock);
            return id;
        });
    });
    const std::string deleted = "SELECT count(*) FROM parties WHERE deleted_at IS NOT NULL AND id = " + std::to_string(partyId);

    p.go("safety.trash");
    auto* list = p.find<QListWidget>("trashList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2; }, 5000));  // the heading and the party
    EXPECT_TRUE(list->item(1)->text().startsWith("Ramesh Traders\nDeleted "));
    EXPECT_TRUE(list->item(1)->text().endsWith("30 days left"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count(deleted) == 0; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM trash"), 0);
    EXPECT_EQ(p.count("SELECT count(*) FROM ledgers l JOIN parties p ON p.ledger_id = l.id WHERE l.deleted_at IS NULL AND p.id = " +
                      std::to_string(partyId)),
              1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.find<QLabel>("trashEmpty") != nullptr; }, 5000));

    p.go("safety.activity");
    auto* log = p.find<QListWidget>("activityList");
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->count() > 1; }, 5000));
    EXPECT_TRUE(log->item(1)->text().startsWith("Ramesh Traders brought back from trash\nOwner"));

    ASSERT_TRUE(p.toast()->isOpen());
    QTest::keyClick(p.shell, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count(deleted) == 1; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM trash WHERE label = 'Ramesh Traders'"), 1);
}

// The days left in the trash turn amber at 3 and red at the last day.
TEST(SafetyScreens, TrashDaysLeftTurnAmberThenRed) {
    Program p;
    struct Case {
        const char* name;
        std::chrono::hours deletedAgo;
        const char* left;
        shell::Tone tone;
    };
    const Case cases[] = {
        {"Fresh Party", std::chrono::hours(0), "30 days left", shell::Tone::Normal},
        {"Older Party", std::chrono::hours(27 * 24 + 1), "3 days left", shell::Tone::Warning},
        {"Oldest Party", std::chrono::hours(29 * 24 + 1), "1 day left", shell::Tone::Bad},
    };
    p.onBook([&](app::db::Session& s) {
        s.transaction([&](app::db::Tx& tx) {
            for (const auto& c : cases) {
                const app::FixedClock then(p.clock.now() - c.deletedAgo);
                const auto id = tarlo::test::addParty(tx, {c.name});
                app::safety::moveToTrash(tx, app::safety::TrashEntity::Party, id, c.name, std::nullopt, then);
            }
        });
    });
    p.go("safety.trash");
    auto* list = p.find<QListWidget>("trashList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 4; }, 5000));  // the heading and three parties
    for (const auto& c : cases) {
        const auto found = list->findItems(c.name, Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1) << c.name;
        EXPECT_TRUE(found[0]->text().endsWith(c.left)) << c.name;
        EXPECT_EQ(shell::itemTone(list->model()->index(list->row(found[0]), 0)), c.tone) << c.name;
    }
}

// Nobody can turn off themselves or the last owner: the button is not
// offered for them. Another person is turned off and on again by undo; a
// new person needs a PIN no one else has.
TEST(SafetyScreens, UsersSectionGuardsAndAdds) {
    Program p;
    p.go("settings.home", {{"section", "users"}});
    auto* list = p.find<QListWidget>("userList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2; }, 5000));
    auto* onOff = p.shell->findChild<QPushButton*>("turnOnOff");
    list->setCurrentRow(0);  // the owner, who is signed in and the only owner
    EXPECT_TRUE(list->currentItem()->text().startsWith("Owner (you)"));
    EXPECT_TRUE(onOff->isHidden());
    list->setCurrentRow(1);
    ASSERT_FALSE(onOff->isHidden());
    acceptMessageBoxes(1);
    onOff->click();
    const std::string staffOn = "SELECT is_active FROM users WHERE name = 'Staff'";
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count(staffOn) == 0; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.toast()->isOpen(); }, 5000));
    QTest::keyClick(p.shell, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count(staffOn) == 1; }, 5000));
    // The core holds the same line where no button is shown.
    EXPECT_THROW(p.onBook([&](app::db::Session& s) {
        s.transaction([&](app::db::Tx& tx) { app::users::setActive(tx, p.life.user()->id, p.life.user()->id, false); });
    }),
                 app::AppError);

    QTimer::singleShot(50, [] {
        auto* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        QTest::keyClicks(modal->findChild<QLineEdit*>("personName"), "Ravi");
        QTest::keyClick(modal->findChild<QLineEdit*>("personName"), Qt::Key_Return);
    });
    p.shell->findChild<QPushButton*>("addPerson")->click();
    auto* flow = p.find<QDialog>("pinFlow");
    ASSERT_NE(flow, nullptr);
    auto* pad = flow->findChild<QWidget*>("pinPad");
    auto* message = pad->findChild<QLabel*>("pinMessage");
    QTest::keyClicks(pad, app::books::kPracticeStaffPin);  // already the staff's
    QTest::keyClicks(pad, app::books::kPracticeStaffPin);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message->text().isEmpty(); }, 5000));
    EXPECT_EQ(message->text(), "Someone already uses this PIN. Pick a different one.");
    QTest::keyClicks(pad, "4321");
    QTest::keyClicks(pad, "4322");
    EXPECT_EQ(message->text(), "The two PINs were not the same. Type the new PIN again.");
    QTest::keyClicks(pad, "4321");
    QTest::keyClicks(pad, "4321");
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count("SELECT count(*) FROM users WHERE name = 'Ravi' AND role = 'staff'") == 1; }, 5000));
    EXPECT_EQ(p.count("SELECT count(*) FROM activity_log WHERE action = 'settings.users' AND summary = 'Added user Ravi'"), 1);
    const auto ravi = p.onBook([&](app::db::Session& s) { return app::users::checkPin(s, "4321", {}, p.clock); });
    ASSERT_TRUE(ravi.has_value());
    EXPECT_EQ(ravi->name, "Ravi");
}

// The owner ends a session on another screen; their own offers no log out.
// The data check finds nothing wrong in a fresh book.
TEST(SafetyScreens, DevicesEndAnotherSession) {
    Program p;
    const auto other = p.onBook([&](app::db::Session& s) {
        const auto staff = app::users::checkPin(s, app::books::kPracticeStaffPin, {}, p.clock);
        return app::users::startSession(s, staff->id, "browser:Phone", p.clock);
    });
    p.go("safety.devices");
    auto* out = p.find<QPushButton>(QString("logOut-%1").arg(other).toUtf8().constData());
    ASSERT_NE(out, nullptr);
    const auto mine = p.life.sessionId();
    ASSERT_TRUE(mine.has_value());
    EXPECT_EQ(p.shell->findChild<QPushButton*>(QString("logOut-%1").arg(*mine)), nullptr);
    acceptMessageBoxes(1);
    out->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.count("SELECT count(*) FROM sessions WHERE ended_at IS NOT NULL AND id = " + std::to_string(other)) == 1; },
        5000));
    EXPECT_EQ(p.count("SELECT ended_by FROM sessions WHERE id = " + std::to_string(other)), p.life.user()->id);
    EXPECT_EQ(p.count("SELECT count(*) FROM activity_log WHERE action = 'session.logout' AND summary = 'Staff'"), 1);
    // That screen finds out at its next heartbeat; this one carries on.
    bool alive = false;
    p.life.heartbeat([&](bool a) { alive = a; });
    ASSERT_TRUE(tarlo::test::waitFor([&] { return !p.life.busy(); }));
    EXPECT_TRUE(alive);

    // The data check runs on the book's worker and reports on the screen.
    p.go("safety.check");
    auto* check = p.find<QPushButton>("checkNow");
    ASSERT_NE(check, nullptr);
    check->click();
    auto* title = p.shell->findChild<QLabel*>("checkTitle");
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->text() == "All good"; }, 10000));
    EXPECT_EQ(title->property("tone").toString(), "good");
    EXPECT_EQ(check->text(), "Check again");
    EXPECT_EQ(p.count("SELECT count(*) FROM activity_log WHERE action = 'data.check' AND summary = 'ok'"), 1);
    // A party that lost its account: amber, in the title and on its card.
    p.onBook([](app::db::Session& s) {
        const auto party = tarlo::test::addParty(s, {"Ramesh Traders"});
        s.execute("UPDATE ledgers SET deleted_at = '2026-12-01T00:00:00.000Z' WHERE id = "
                  "(SELECT ledger_id FROM parties WHERE id = ?)",
                  {party});
    });
    check->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->text() == "1 thing needs a look"; }, 10000));
    EXPECT_EQ(title->property("tone").toString(), "warning");
    auto* card = p.find<QWidget>("problem-partyNoLedger");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChildren<QLabel*>().at(0)->property("tone").toString(), "warning");
}

// The language section is found by Go-to in the words shopkeepers use for
// it; choosing a language there switches the program and logs who did.
TEST(SafetyScreens, LanguageSectionFromGoTo) {
    Program p;
    for (const char* word : {"language", "bhasha", "भाषा"}) {
        QTest::keyClick(p.shell, Qt::Key_K, Qt::ControlModifier);
        auto* input = p.find<QLineEdit>("gotoInput");
        ASSERT_NE(input, nullptr);
        input->insert(QString::fromUtf8(word));
        auto* list = p.find<QListWidget>("gotoList");
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentItem() != nullptr; }, 5000)) << word;
        EXPECT_EQ(list->currentItem()->text(), "Language") << word;
        QTest::keyClick(input, Qt::Key_Return);
        EXPECT_EQ(p.shell->navigator().current().route, "settings.home") << word;
        EXPECT_EQ(p.shell->navigator().current().params, (nlohmann::json{{"section", "language"}})) << word;
        ASSERT_TRUE(QTest::qWaitFor([&] { return p.shell->findChild<QWidget*>("gotoPalette") == nullptr; }, 2000));
        p.shell->navigator().back();
    }
    p.go("settings.home", {{"section", "language"}});
    auto* hindi = p.find<QPushButton>("language-hi");
    ASSERT_NE(hindi, nullptr);
    hindi->click();
    EXPECT_EQ(p.program->language.get(), app::text::Language::Hi);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.count("SELECT count(*) FROM activity_log WHERE action = 'settings.language' AND summary = 'Hindi'") == 1; },
        5000));
    p.program->language.set(app::text::Language::En);
}

// Each change in the log says what, who and when, and its two lines get a
// row with room to spare, so one change does not run into the next.
TEST(SafetyScreens, ActivityRowsShowWhoAndWhen) {
    Program p;
    const auto owner = p.life.user()->id;
    p.onBook([&](app::db::Session& s) {
        app::safety::logActivity(s, {owner, "backup.full", "", std::nullopt, "D:/copy.db", std::nullopt}, p.clock);
        app::safety::logActivity(s, {std::nullopt, "backup.run", "backup", std::nullopt, "auto", std::nullopt}, p.clock);
    });
    p.go("safety.activity");
    auto* log = p.find<QListWidget>("activityList");
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->count() >= 3; }, 5000));  // the day's heading and two lines
    const QStringList expected{"Evening backup taken\nThe app · 11:30 am", "Full copy saved\nOwner · 11:30 am"};
    EXPECT_GE(log->visualItemRect(log->item(0)).height(), shell::space(8));  // the day's heading
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(log->item(row)->text(), expected[row - 1]);
        const int height = log->visualItemRect(log->item(row)).height();
        EXPECT_GE(height, shell::space(8)) << row;
        EXPECT_GE(height, 2 * log->fontMetrics().lineSpacing() + shell::space(2)) << row;
    }
}

// "Backup now" with an older copy selected: the new copy is selected after,
// so Restore never brings back the older one by mistake.
TEST(SafetyScreens, BackupNowSelectsTheNewCopy) {
    Program p;
    p.go("safety.backup");
    auto* now = p.find<QPushButton>("backupNow");
    auto* list = p.shell->findChild<QListWidget*>("backupList");
    ASSERT_NE(now, nullptr);
    ASSERT_NE(list, nullptr);
    const auto newest = [&] {
        return QString::fromStdString(p.onBook([](app::db::Session& s) {
            return s.select("SELECT path FROM backups ORDER BY id DESC LIMIT 1")[0].at(0).toText();
        }));
    };
    now->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1 && now->isEnabled(); }, 10000));
    list->setCurrentRow(0);
    p.clock.advance(std::chrono::minutes(2));  // a later name, so the new copy lists first
    now->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2 && now->isEnabled(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentRow() == 0; }, 2000));
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toString(), newest());
}

// A file that is not a book is refused before anything changes; a real copy
// comes back over the book, which is reopened and asks for a PIN.
TEST(SafetyScreens, RestoreRefusesBadFileAndBringsBackGoodOne) {
    Program p;
    const auto book = p.current.get();
    p.go("safety.backup");
    auto* now = p.find<QPushButton>("backupNow");
    ASSERT_NE(now, nullptr);
    now->setFocus();
    QTest::keyClick(now, Qt::Key_Space);
    auto* message = p.shell->findChild<QLabel*>("backupMessage");
    ASSERT_TRUE(QTest::qWaitFor([&] { return message->text() == "Backup taken. Your books are safe."; }, 10000));
    auto* evening = p.shell->findChild<QCheckBox*>("autoBackup");
    evening->setFocus();
    QTest::keyClick(evening, Qt::Key_Space);
    auto* line = p.shell->findChild<QLabel*>("autoLine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return line->text() == "Off. Turn it on so you never lose a day."; }, 5000));
    {
        // Named like a backup so the list offers it, but only text inside.
        const auto bad = p.backups.mainFolder(*book) / "tarlo-annapurna-kirana-stores-20300101-101010.db";
        std::ofstream(bad) << std::string(200, 'x');
    }
    p.onBook([](app::db::Session& s) { tarlo::test::addParty(s, {"Added Later"}); });

    auto* list = p.find<QListWidget>("backupList");
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2; }, 5000));
    message->clear();
    list->setCurrentRow(0);  // the newest: the bad file, refused before any question
    p.shell->findChild<QPushButton*>("restore")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message->text().isEmpty(); }, 5000));
    EXPECT_EQ(message->text(), "This file is not a Tarlo backup. Pick a file whose name starts with tarlo-.");
    EXPECT_EQ(p.current.get(), book);
    EXPECT_EQ(p.life.phase(), app::books::Phase::Ready);
    EXPECT_EQ(p.count("SELECT count(*) FROM parties WHERE name = 'Added Later'"), 1);
    EXPECT_EQ(p.count("SELECT count(*) FROM backups WHERE kind = 'before_restore'"), 0);

    list->setCurrentRow(1);
    acceptMessageBoxes(2);  // "Bring books back …?", then "Books brought back …"
    p.shell->findChild<QPushButton*>("restore")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.shell->currentWidget()->objectName() == "pinScreen"; }, 15000));
    EXPECT_EQ(p.life.phase(), app::books::Phase::Pin);
    EXPECT_NE(p.current.get(), book);
    EXPECT_EQ(p.count("SELECT count(*) FROM parties WHERE name = 'Added Later'"), 0);
    EXPECT_EQ(p.count("SELECT count(*) FROM backups WHERE kind = 'before_restore' AND status = 'ok'"), 1);
    EXPECT_EQ(p.count("SELECT count(*) FROM activity_log WHERE action = 'backup.restore'"), 1);
}

// The evening backup when due, and the closing one, both from the running
// program; the footer shows the new backup without being asked.
TEST(SafetyScreens, AutomaticAndClosingBackups) {
    Program p;
    auto* footer = p.shell->findChild<QLabel*>("backupState");
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->text() == "No backup yet"; }, 5000));
    EXPECT_EQ(footer->property("tone").toString(), "bad");
    p.autoBackup.check();  // no backup yet: due at once
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.count("SELECT count(*) FROM backups WHERE kind = 'auto'") == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return footer->text().startsWith("Backup: today"); }, 5000));
    // 11:30 in the shop, written the way every other screen writes a time.
    EXPECT_EQ(footer->text(), "Backup: today 11:30 am");
    EXPECT_EQ(footer->property("tone").toString(), "good");
    p.autoBackup.check();  // not twice on one day
    QTest::qWait(300);
    EXPECT_EQ(p.count("SELECT count(*) FROM backups"), 1);

    bool closed = false;
    p.autoBackup.closing([&] { closed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 10000));
    EXPECT_EQ(p.count("SELECT count(*) FROM backups WHERE kind = 'close' AND status = 'ok'"), 1);
}

// Closing the window while a backup to a slow pendrive runs: the window says
// it is finishing the backup, gives it its time, then cancels it; it goes
// without a torn copy under a backup's name and without a partial file.
TEST(SafetyScreens, ClosingDuringASlowBackupLeavesNoTornCopy) {
    Program p;
    std::atomic<bool> copying = false;
    p.backups.setPieceHook([&] {
        copying = true;
        std::this_thread::sleep_for(200ms);
    });
    p.autoBackup.setClosingWait(300ms);
    p.go("safety.backup");
    auto* now = p.find<QPushButton>("backupNow");
    ASSERT_NE(now, nullptr);
    now->click();
    ASSERT_TRUE(tarlo::test::waitFor([&] { return copying.load(); }));

    p.program->window.close();
    EXPECT_EQ(p.page(), "busy");  // "Finishing the backup before closing…"
    EXPECT_TRUE(p.program->window.isVisible());
    ASSERT_TRUE(tarlo::test::waitFor([&] { return !p.program->window.isVisible(); }, 20000));
    EXPECT_EQ(p.program->background.running(), 0u);

    const auto folder = p.backups.mainFolder(*p.current.get());
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
        ++copies;
    }
    // Whatever stands under a backup's name was recorded as a whole backup.
    EXPECT_EQ(copies, p.count("SELECT count(*) FROM backups WHERE status = 'ok'"));
}

// "This week" starts at local midnight of Monday, also on a Monday itself.
TEST(SafetyScreens, WeekStartsOnMonday) {
    using namespace std::chrono;
    // Mon 14 Dec 2026, 10:00 in India is 04:30 UTC; midnight there is 18:30 UTC the day before.
    const auto monday = sys_days{year{2026} / 12 / 14} + hours{4} + minutes{30};
    EXPECT_EQ(periodStart(Period::Week, monday), "2026-12-13T18:30:00.000Z");
    EXPECT_EQ(periodStart(Period::Week, monday + days{6}), "2026-12-13T18:30:00.000Z");
    EXPECT_EQ(periodStart(Period::Today, monday + days{2}), "2026-12-15T18:30:00.000Z");
    EXPECT_EQ(periodStart(Period::Month, monday), "2026-11-30T18:30:00.000Z");
    EXPECT_EQ(periodStart(Period::All, monday), "");
}

}  // namespace
}  // namespace features::safety
