/*
 * Exercises UndoToast against a real book file: each test opens shop.db with an empty table t, and
 * an undo inserts rows, so the row count shows whether it ran and whether it was kept. Time moves
 * only through the fixed clock's advance(), and tick() is what lets the toast act on elapsed time.
 * Ctrl+Z comes through the KeyDispatcher, the undo runs on the book's worker, and waitFor pumps
 * the event loop until the state leaves Undoing.
 */
#include "shell/undo_toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include "app/core/preferences.h"
#include "app/db/current_book.h"
#include "host/db/db_host.h"
#include "shell/keys.h"
#include "shell/live_query.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace shell {
namespace {

using tarlo::test::waitFor;

using namespace std::chrono_literals;

class NoPreferences final : public app::Preferences {
public:
    std::optional<std::string> get(std::string_view) const override { return std::nullopt; }
    void set(std::string_view, const std::string&) override {}
};

class UndoToastTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        tarlo::test::qtApp();
    }
    // Waits on the CREATE so the table exists before any undo inserts into it, then makes this
    // book the current one the toast was given.
    void SetUp() override {
        book = app::db::Book::open(host, "shop.db");
        book->script("CREATE TABLE t (x)").get();
        current.set(book);
    }
    // Clears the current book so it is not held past the test.
    void TearDown() override { current.set(nullptr); }

    // 0 means the undo never ran or was rolled back; 1 means it ran once and was kept.
    std::int64_t rows() { return book->select("SELECT count(*) AS n FROM t").get()[0]["n"].toInt(); }
    QString message() const { return toast.findChild<QLabel*>("undoMessage")->text(); }
    UndoToast::BookUndo insertRow() {
        return [](app::db::Session& s) { s.execute("INSERT INTO t VALUES (1)"); };
    }

    tarlo::test::TempDir dir;
    host::db::DbHost host{dir.path()};
    app::db::CurrentBook current{postToUi};
    std::shared_ptr<app::db::Book> book;
    // Starts far from the clock's epoch and moves only by advance().
    app::FixedClock clock{app::Clock::TimePoint{} + 1'000'000h};
    app::text::Texts texts;
    NoPreferences preferences;
    app::text::CurrentLanguage language{preferences, texts};
    KeyDispatcher keys;
    app::Background background;
    // Declared last, so it is built after everything it takes and destroyed before them.
    UndoToast toast{{current, clock, language, background}, keys};
};

TEST_F(UndoToastTest, CtrlZUndoesOnTheBookThenTheOutcomeGoesAfterThreeSeconds) {
    toast.showNotice("Bill #12 made", {"Walk-in, ₹450"}, insertRow());
    EXPECT_FALSE(toast.isHidden());
    EXPECT_EQ(message(), "Bill #12 made");
    // 9.9 s is still inside the ten-second undo window.
    clock.advance(9'900ms);
    toast.tick();
    ASSERT_TRUE(toast.isOpen());

    EXPECT_TRUE(keys.dispatch("Ctrl+Z", false));
    EXPECT_EQ(toast.state(), UndoState::Undoing);
    EXPECT_FALSE(keys.dispatch("Ctrl+Z", false));  // a second press while undoing is not a second undo
    ASSERT_TRUE(waitFor([&] { return toast.state() != UndoState::Undoing; }));
    EXPECT_EQ(toast.state(), UndoState::Undone);
    // The undo itself inserted the one row.
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(message(), "Undone. Everything is as it was.");
    EXPECT_FALSE(toast.findChild<QPushButton*>("undoButton")->isVisibleTo(&toast));

    // 2.9 s after the outcome it still shows; 200 ms more passes three seconds and tick() closes
    // it.
    clock.advance(2'900ms);
    toast.tick();
    EXPECT_TRUE(toast.isOpen());
    clock.advance(200ms);
    toast.tick();
    EXPECT_FALSE(toast.isOpen());
    EXPECT_TRUE(toast.isHidden());
}

TEST_F(UndoToastTest, AfterTenSecondsCtrlZFallsThrough) {
    toast.showNotice("Bill #12 made", {}, insertRow());
    // Exactly ten seconds is already outside the window, with no tick() in between.
    clock.advance(10s);
    // Even before the timer closes it, a late press does not undo.
    EXPECT_FALSE(keys.dispatch("Ctrl+Z", false));
    EXPECT_FALSE(toast.isOpen());
    EXPECT_EQ(rows(), 0);
}

TEST_F(UndoToastTest, ASecondNoticeReplacesTheFirstAndOnlyItIsUndone) {
    int firstRuns = 0;
    toast.showNoticeAsync("first", {}, [&](UndoToast::Done done) {
        ++firstRuns;
        done(nullptr);
    });
    clock.advance(4s);
    toast.showNotice("second", {}, insertRow());
    EXPECT_EQ(message(), "second");
    clock.advance(9s);  // 13 s after the first, 9 after the second
    toast.tick();
    EXPECT_TRUE(keys.dispatch("Ctrl+Z", false));
    ASSERT_TRUE(waitFor([&] { return toast.state() == UndoState::Undone; }));
    // The replaced notice's undo is dropped, never run, and the window counts from the second
    // notice.
    EXPECT_EQ(firstRuns, 0);
    EXPECT_EQ(rows(), 1);
}

TEST_F(UndoToastTest, AFailedUndoShowsTheUsersErrorTextAndLeavesTheBook) {
    toast.showNotice("Bill #12 made", {}, [](app::db::Session& s) {
        s.transaction([](app::db::Tx& tx) {
            tx.execute("INSERT INTO t VALUES (1)");
            tx.execute("INSERT INTO missing VALUES (1)");
        });
    });
    ASSERT_TRUE(toast.undo());
    ASSERT_TRUE(waitFor([&] { return toast.state() != UndoState::Undoing; }));
    EXPECT_EQ(toast.state(), UndoState::Failed);
    // The failed transaction rolled back its first insert too.
    EXPECT_EQ(rows(), 0);
    EXPECT_FALSE(message().isEmpty());
    EXPECT_FALSE(message().contains("missing"));  // never the raw SQLite text
}

TEST_F(UndoToastTest, AnUndoFinishingAfterANewerNoticeIsNotShownOverIt) {
    UndoToast::Done pending;
    toast.showNoticeAsync("first", {}, [&](UndoToast::Done done) { pending = std::move(done); });
    ASSERT_TRUE(toast.undo());
    toast.showNotice("second", {}, insertRow());
    // Finishes the first undo only now, after the second notice is up.
    pending(nullptr);
    EXPECT_EQ(message(), "second");
    EXPECT_EQ(toast.state(), UndoState::Open);
}

}  // namespace
}  // namespace shell
