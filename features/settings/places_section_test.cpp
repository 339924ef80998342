#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/books/lifecycle.h"
#include "shell/app_shell.h"
#include "shell/undo_toast.h"
#include "tests/support/test_program.h"

namespace features::settings {
namespace {

using tarlo::test::acceptMessageBoxes;

struct Program : tarlo::test::TestProgram {
    Program() {
        start();
        enterPractice(app::books::kPracticeOwnerPin);
        EXPECT_EQ(page(), "frame");
    }
    bool waitCount(const std::string& sql, std::int64_t n) {
        return QTest::qWaitFor([&] { return count(sql) == n; }, 5000);
    }
};

// By keys: a godown is added, made the main one, renamed in its row (Esc
// leaves the name and the screen alone), removed and brought back by undo as
// the main one again. A godown holding stock is refused in the user's words.
TEST(PlacesSection, GodownsByKeys) {
    Program p;
    // Empty shelves, so that any godown may go until the stock below comes in.
    p.onBook([](app::db::Session& s) {
        s.script("UPDATE items SET opening_stock = 0; DELETE FROM stock_movements;");
    });
    p.go("settings.home", {{"section", "branches"}});
    auto* list = p.find<QListWidget>("godownList");
    ASSERT_NE(list, nullptr);
    // The practice shop keeps its goods in the shop and a godown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2; }, 5000));
    EXPECT_TRUE(list->item(0)->text().startsWith("Shop\n"));

    auto* name = p.find<QLineEdit>("newGodownName");
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QTest::keyClicks(name, "Back store");
    QTest::keyClick(name, Qt::Key_Return);
    ASSERT_TRUE(p.waitCount(
        "SELECT count(*) FROM godowns WHERE name = 'Back store' AND is_default = 0", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 3; }, 5000));
    EXPECT_EQ(name->text(), "");
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), "Back store");  // the new one is picked

    auto* makeMain = p.find<QPushButton>("mainGodown");
    ASSERT_NE(makeMain, nullptr);
    makeMain->setFocus();
    QTest::keyClick(makeMain, Qt::Key_Space);
    ASSERT_TRUE(p.waitCount("SELECT is_default FROM godowns WHERE name = 'Back store'", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->item(0)->text() == "Back store\nMain"; }, 5000));
    EXPECT_EQ(list->item(2)->text(), QString::fromUtf8("Shop\nदुकान"));
    EXPECT_FALSE(makeMain->isEnabled());  // it is the main one already

    list->setFocus();
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_F2);
    auto* edit = p.find<QLineEdit>("godownRename");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Back store");
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.shell().findChild<QLineEdit*>("godownRename") == nullptr; }, 2000));
    EXPECT_EQ(p.shell().navigator().current().route, "settings.home");
    QTest::keyClick(list, Qt::Key_F2);
    edit = p.find<QLineEdit>("godownRename");
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "Cold room");  // over the selected old name
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(
        p.waitCount("SELECT count(*) FROM godowns WHERE name = 'Cold room' AND is_default = 1", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->item(0)->text() == "Cold room\nMain"; }, 5000));

    list->setFocus();
    list->setCurrentRow(0);
    acceptMessageBoxes(1);
    QTest::keyClick(list, Qt::Key_Delete);
    const std::string gone =
        "SELECT count(*) FROM godowns WHERE name = 'Cold room' AND deleted_at IS NOT NULL";
    ASSERT_TRUE(p.waitCount(gone, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2; }, 5000));
    EXPECT_EQ(list->item(0)->text(), QString::fromUtf8("Shop\nदुकान · Main"));  // first by id now
    auto* toast = p.shell().findChild<shell::UndoToast*>("undoToast");
    ASSERT_TRUE(QTest::qWaitFor([&] { return toast->isOpen(); }, 5000));
    QTest::keyClick(&p.shell(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(
        p.waitCount("SELECT count(*) FROM godowns WHERE name = 'Cold room' AND deleted_at IS NULL "
                    "AND is_default = 1",
                    1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return list->count() == 3 && list->item(0)->text() == "Cold room\nMain"; }, 5000));

    // Stock without a godown is in the main one, Cold room, which is refused.
    p.onBook([](app::db::Session& s) {
        s.execute(
            "INSERT INTO items (id, name, unit_id, created_at, updated_at) VALUES (900, 'Sugar', "
            "1, 'x', 'x')");
        s.execute(
            "INSERT INTO stock_movements (item_id, date, qty, kind) VALUES (900, '2026-12-01', "
            "5000, 'purchase')");
    });
    list->setCurrentRow(0);
    acceptMessageBoxes(1);
    QTest::keyClick(list, Qt::Key_Delete);
    auto* message = p.find<QLabel>("godownListMessage");
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !message->text().isEmpty(); }, 5000));
    EXPECT_EQ(message->text(), "Cold room still holds stock. Move it to another godown first.");
    EXPECT_EQ(p.count("SELECT count(*) FROM godowns WHERE deleted_at IS NULL"), 3);
}

// The first branch is the main one. Which branch a godown belongs to is
// asked only once there are two.
TEST(PlacesSection, BranchChoiceWithTwoBranches) {
    Program p;
    p.go("settings.home", {{"section", "branches"}});
    auto* name = p.find<QLineEdit>("newBranchName");
    // Both hidden while there is nothing to show in them.
    auto* branches = p.shell().findChild<QListWidget*>("branchList");
    auto* godownBranch = p.shell().findChild<QComboBox*>("godownBranch");
    ASSERT_TRUE(branches && name && godownBranch);
    const auto addBranch = [&](const char* branch) {
        name->setFocus();
        QTest::keyClicks(name, branch);
        QTest::keyClick(name, Qt::Key_Return);
        return QTest::qWaitFor([&] { return name->text().isEmpty(); }, 5000);
    };
    ASSERT_TRUE(addBranch("Main road"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return branches->count() == 1; }, 5000));
    EXPECT_FALSE(godownBranch->isVisible());
    ASSERT_TRUE(addBranch("Bazaar"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return branches->count() == 2; }, 5000));
    EXPECT_EQ(branches->item(0)->text(), "Main road\nMain");
    EXPECT_EQ(branches->item(1)->text(), "Bazaar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return godownBranch->isVisible(); }, 5000));
    EXPECT_EQ(godownBranch->currentText(), "All branches");  // Shop was there before any branch

    godownBranch->setFocus();
    QTest::keyClick(godownBranch, Qt::Key_Down);
    ASSERT_TRUE(
        p.waitCount("SELECT count(*) FROM godowns g JOIN branches b ON b.id = g.branch_id "
                    "WHERE g.name = 'Shop' AND b.name = 'Main road'",
                    1));
    auto* godowns = p.find<QListWidget>("godownList");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return godowns->item(0)->text().endsWith(QString::fromUtf8("Main · Main road")); },
        5000));
    // Filling the list again does not take the focus away from the choice.
    EXPECT_EQ(QApplication::focusWidget(), godownBranch);
}

}  // namespace
}  // namespace features::settings
