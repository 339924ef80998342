/*
 * Tests LiveQuery against a real book in a temporary directory. They check that a query reruns on
 * change notices and keeps an equal result, that older results are dropped in favour of newer
 * ones, that a failure leaves the old data in place, and that a result for a destroyed receiver is
 * dropped. The fixture makes a single QCoreApplication for the suite, and a CurrentBook whose
 * change notices are delivered through postToUi.
 */
#include "shell/live_query.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <QElapsedTimer>
#include <QThread>

#include "host/db/db_host.h"
#include "shell/async.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace shell {
namespace {

using tarlo::test::waitFor;

using app::db::Rows;
using app::db::Session;

class LiveQueryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        // Static, so the one application object outlives every test in the process.
        static QCoreApplication app(argc, argv);
    }
    void SetUp() override {
        book = app::db::Book::open(host, "shop.db");
        // Two tables: a write to `other` produces a change notice without changing the count in
        // `t`.
        book->script("CREATE TABLE t (x); CREATE TABLE other (y);").get();
        current.set(book);
    }

    tarlo::test::TempDir dir;
    host::db::DbHost host{dir.path()};
    app::db::CurrentBook current{postToUi};
    std::shared_ptr<app::db::Book> book;
};

TEST_F(LiveQueryTest, RerunsOnChangeAndKeepsAnEqualResult) {
    LiveQuery<Rows> q(current, [](Session& s) { return s.select("SELECT count(*) AS n FROM t"); });
    int changes = 0;
    QObject::connect(&q, &LiveQueryBase::dataChanged, [&] { ++changes; });
    // A query is reported as loading before it has ever been started.
    EXPECT_TRUE(q.loading());
    q.start();
    ASSERT_TRUE(waitFor([&] { return !q.loading(); }));
    EXPECT_EQ((*q.data())[0]["n"].toInt(), 0);
    const auto first = q.data();

    // A write that does not change the answer: same object, no redraw.
    current.get()->execute("INSERT INTO other VALUES (1)").get();
    const auto generation = current.generation();
    // Waits until the change notice has moved the generation on and the rerun it caused has
    // finished.
    ASSERT_TRUE(waitFor([&] { return current.generation() > generation && !q.loading(); }));
    EXPECT_EQ(q.data(), first);
    // The one change counted is the first delivery; the equal rerun emitted nothing.
    EXPECT_EQ(changes, 1);

    current.get()->execute("INSERT INTO t VALUES (1)").get();
    ASSERT_TRUE(waitFor([&] { return q.data() != first; }));
    EXPECT_EQ((*q.data())[0]["n"].toInt(), 1);
    EXPECT_EQ(changes, 2);
}

TEST_F(LiveQueryTest, FailureKeepsTheOldDataAndSupersededResultsAreDropped) {
    int runs = 0;
    // Each run returns one more than the last. start gives 1, and the three reloads run three
    // times, so the newest result is 4.
    LiveQuery<int> q(current, [&](Session&) { return ++runs; });
    q.start();
    ASSERT_TRUE(waitFor([&] { return !q.loading(); }));
    EXPECT_EQ(*q.data(), 1);

    // Three quick reloads: only the newest result is taken.
    q.reload();
    q.reload();
    q.reload();
    ASSERT_TRUE(waitFor([&] { return !q.loading(); }));
    EXPECT_EQ(*q.data(), 4);

    q.setQuery([](Session&) -> int { throw std::runtime_error("no"); });
    ASSERT_TRUE(waitFor([&] { return !q.loading(); }));
    // The throwing query leaves 4 in place and only sets the error.
    EXPECT_EQ(*q.data(), 4);
    EXPECT_TRUE(q.error());
}

// A screen that goes while its read is still on the book's worker: the
// result is dropped on arrival, never delivered to the object that is gone,
// while a result for a receiver that is still there arrives.
TEST_F(LiveQueryTest, ResultForAReceiverThatIsGoneIsDropped) {
    std::promise<void> release;
    // Shared, so that the copied query lambda can hold the gate.
    auto gate = release.get_future().share();
    std::atomic<bool> ran = false;
    {
        LiveQuery<int> q(current, [gate, &ran](Session&) {
            gate.wait();
            ran = true;
            return 1;
        });
        // q is destroyed while its query is blocked on the gate; the QPointer captured in run
        // turns the later delivery into a no-op.
        q.start();
    }
    int goneDeliveries = 0, liveDeliveries = 0;
    auto* gone = new QObject;
    QObject live;
    // These jobs queue on the worker behind the blocked query, and gone is deleted before any of
    // them can finish.
    onBook<int>(book, gone, [](Session&) { return 2; }, [&](std::future<int>&) { ++goneDeliveries; });
    onBook<int>(book, &live, [](Session&) { return 3; }, [&](std::future<int>& f) { liveDeliveries += f.get(); });
    delete gone;
    release.set_value();
    ASSERT_TRUE(waitFor([&] { return liveDeliveries != 0; }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(goneDeliveries, 0);
    EXPECT_EQ(liveDeliveries, 3);
}

}  // namespace
}  // namespace shell
