#include "app/books/lifecycle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/errors.h"
#include "host/db/db_host.h"
#include "tests/support/company_book.h"

namespace app::books {
namespace {

using namespace std::chrono;

class LifecycleTest : public ::testing::Test {
protected:
    tarlo::test::TempDir dir;
    host::db::DbHost host{dir.path()};
    FixedClock clock{sys_days{year{2026} / 12 / 14} + hours{6}};
    db::CurrentBook current{[](std::function<void()> f) { f(); }};
};

// The inline runner finishes every step before the call returns.
bool enterPin(Lifecycle& life, std::string pin) {
    bool in = false;
    std::exception_ptr error;
    life.enterPin(std::move(pin), [&](std::exception_ptr e, bool signedIn) {
        error = e;
        in = signedIn;
    });
    if (error) std::rethrow_exception(error);
    return in;
}

bool heartbeat(Lifecycle& life) {
    bool alive = true;
    life.heartbeat([&](bool a) { alive = a; });
    return alive;
}

TEST_F(LifecycleTest, NoCompanyGoesToThePickerAndSetupOpensTheNewShop) {
    {
        Lifecycle life(host, current, clock, inlineRunner());
        life.boot();
        EXPECT_EQ(life.phase(), Phase::Pick);
        life.startSetup();
        life.finishSetup(tarlo::test::CompanyBook::sampleDetails());
        EXPECT_EQ(life.phase(), Phase::Pin);
        EXPECT_EQ(life.company()->name, "Sharma General Store");
        EXPECT_FALSE(enterPin(life, "9999"));
        EXPECT_EQ(life.phase(), Phase::Pin);
        EXPECT_TRUE(enterPin(life, "1234"));
        EXPECT_EQ(life.phase(), Phase::Ready);
        EXPECT_EQ(life.user()->name, "Sunil");
        ASSERT_EQ(life.companies().size(), 1u);
        EXPECT_TRUE(life.companies()[0].lastOpenedAt.has_value());
        current.set(nullptr);
    }
    // With exactly one company the next start goes straight to its PIN; picking
    // the same shop again keeps its book usable.
    Lifecycle again(host, current, clock, inlineRunner());
    again.boot();
    EXPECT_EQ(again.phase(), Phase::Pin);
    again.leave();
    again.openCompany(again.companies().front());
    EXPECT_TRUE(enterPin(again, "1234"));
    current.set(nullptr);
}

// The wait after five wrong PINs started afresh with every start of the
// program, so each restart gave five more guesses.
TEST_F(LifecycleTest, SignInWaitSurvivesARestart) {
    {
        Lifecycle life(host, current, clock, inlineRunner());
        life.boot();
        life.startSetup();
        life.finishSetup(tarlo::test::CompanyBook::sampleDetails());
        for (int i = 0; i < 4; ++i) EXPECT_FALSE(enterPin(life, "9999"));
        EXPECT_THROW(enterPin(life, "9999"), AppError);  // the fifth miss starts the wait
        current.set(nullptr);
    }
    Lifecycle again(host, current, clock, inlineRunner());
    again.boot();
    ASSERT_EQ(again.phase(), Phase::Pin);
    try {
        enterPin(again, "1234");
        ADD_FAILURE() << "signed in during the wait";
    } catch (const AppError& e) {
        EXPECT_EQ(e.key(), "pinWait");
    }
    clock.advance(seconds(30));
    EXPECT_TRUE(enterPin(again, "1234"));
    current.set(nullptr);
}

// A restore cut short once left no book file, and the next start quietly
// made an empty book in its place: no company row, the owner's PIN refused,
// the real books sitting beside it unseen.
TEST_F(LifecycleTest, MissingBookFileIsNeverMadeEmpty) {
    {
        Lifecycle life(host, current, clock, inlineRunner());
        life.boot();
        life.startSetup();
        life.finishSetup(tarlo::test::CompanyBook::sampleDetails());
        current.set(nullptr);
    }
    const auto file = dir.path() / "company-1.db";
    for (const bool emptyFile : {false, true}) {
        std::filesystem::remove(file);
        if (emptyFile) std::ofstream(file).flush();
        Lifecycle life(host, current, clock, inlineRunner());
        life.boot();
        EXPECT_EQ(life.phase(), Phase::Pick);
        ASSERT_TRUE(life.error());
        try {
            std::rethrow_exception(life.error());
        } catch (const AppError& e) {
            EXPECT_EQ(e.key(), "bookMissing");
            EXPECT_EQ(std::get<std::string>(e.args().at("file")), "company-1.db");
        } catch (...) {
            ADD_FAILURE() << "not the missing-book error";
        }
        EXPECT_EQ(std::filesystem::exists(file), emptyFile);
        if (emptyFile) {
            EXPECT_EQ(std::filesystem::file_size(file), 0u);
        }
        EXPECT_FALSE(current.isOpen());
    }
    // The practice shop is still made when it is not there.
    Lifecycle life(host, current, clock, inlineRunner());
    life.boot();
    life.openPractice(Reset::No);
    EXPECT_EQ(life.phase(), Phase::Pin);
    current.set(nullptr);
}

TEST_F(LifecycleTest, PracticeShopOpensWithItsPinsAndStartsFresh) {
    Lifecycle life(host, current, clock, inlineRunner());
    life.boot();
    life.openPractice(Reset::No);
    EXPECT_TRUE(life.company()->practice);
    EXPECT_EQ(current.get()->file(), "practice.db");
    const auto begins = current.get()->select("SELECT books_begin, is_practice FROM company").get()[0];
    EXPECT_EQ(begins["books_begin"].toText(), "2026-04-01");  // 84 days back is still 2026-27
    EXPECT_EQ(begins["is_practice"].toInt(), 1);
    EXPECT_TRUE(enterPin(life, kPracticeStaffPin));
    EXPECT_EQ(life.user()->role, users::Role::Staff);
    current.get()->execute("UPDATE company SET name = 'Changed'").get();

    life.openPractice(Reset::Yes);
    EXPECT_EQ(life.company()->name, "Annapurna Kirana Stores");
    EXPECT_EQ(life.phase(), Phase::Pin);
    EXPECT_TRUE(enterPin(life, kPracticeOwnerPin));
    life.leave();
    EXPECT_EQ(life.phase(), Phase::Pick);
    EXPECT_FALSE(life.user());
    EXPECT_TRUE(life.companies().empty());  // the practice book is never listed
    current.set(nullptr);
}

// Every sign-in is a session; locking ends it, and a session the owner ended
// elsewhere locks this screen at its next heartbeat.
TEST_F(LifecycleTest, SessionsFollowSignInLockAndTheOwner) {
    Lifecycle life(host, current, clock, inlineRunner());
    life.boot();
    life.openPractice(Reset::No);
    const auto open = [&] {
        return current.get()->select("SELECT count(*) AS n FROM sessions WHERE ended_at IS NULL").get()[0]["n"].toInt();
    };
    ASSERT_TRUE(enterPin(life, kPracticeOwnerPin));
    ASSERT_TRUE(life.sessionId().has_value());
    EXPECT_EQ(open(), 1);
    life.lock();
    EXPECT_EQ(open(), 0);
    ASSERT_TRUE(enterPin(life, kPracticeStaffPin));  // another person at the lock screen
    EXPECT_EQ(open(), 1);
    EXPECT_TRUE(heartbeat(life));
    current.get()->execute("UPDATE sessions SET ended_at = 'x', ended_by = 1 WHERE ended_at IS NULL").get();
    EXPECT_FALSE(heartbeat(life));
    EXPECT_TRUE(life.locked());
    EXPECT_FALSE(life.sessionId().has_value());
    current.set(nullptr);
}

}  // namespace
}  // namespace app::books
