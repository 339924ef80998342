// A cashier's machine losing power mid-bill: the process is killed while it
// keeps writing the draft, and the next start offers the bill back with every
// line whose draft write had returned.
#include <gtest/gtest.h>

#if defined(__linux__)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "app/company/create_company.h"
#include "app/sale/drafts.h"
#include "app/schema/migrations.h"
#include "host/db/db_host.h"
#include "tests/support/company_book.h"
#include "tests/support/temp_dir.h"

namespace app::sale {
namespace {

namespace fs = std::filesystem;

// Sent once setup is done. Draft counts start at 1, so 0 cannot be confused with a write.
constexpr std::int64_t kReady = 0;

// The whole count must go through. A short write ends the forked child with _exit, which skips
// atexit handlers and static destructors in the copy.
void send(int fd, std::int64_t n) {
    if (write(fd, &n, sizeof n) != sizeof n) _exit(3);
}

// The bill is deterministic for a given line count (keys l0…, quantity i + 1 units). This lets the
// parent rebuild the expected payload from however many lines it found and compare the whole of
// it.
SalePayload billWith(std::int64_t lines) {
    SalePayload p;
    p.state.date = "2026-12-14";
    p.state.walkInName = "Asha";
    for (std::int64_t i = 0; i < lines; ++i) {
        SaleLine l;
        l.key = "l" + std::to_string(i);
        l.itemId = 1;
        l.name = "Sugar";
        l.qty = MilliQty{(i + 1) * 1000};
        l.rate = Paise{4500};
        p.state.lines.push_back(l);
    }
    p.partyLabel = "Asha";
    return p;
}

// Runs until killed: the bill grows by a line per keystroke, and each draft
// write is reported only after it returned.
[[noreturn]] void child(const fs::path& folder, int out) {
    // Any exception ends the child with status 2. The parent then sees it did not die by signal
    // and fails.
    try {
        FixedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 12 / 14} +
                         std::chrono::hours{6});
        host::db::DbHost host(folder);
        auto book = db::Book::open(host, "company-1.db");
        book->run([&](db::Session& s) {
                schema::runMigrations(s, schema::companyMigrations(), clock);
                s.transaction([&](db::Tx& tx) {
                    company::createCompany(tx, tarlo::test::CompanyBook::sampleDetails(), clock);
                });
            })
            .get();
        // Migrations and company creation have finished, so the parent's kill timer starts only
        // after setup.
        send(out, kReady);
        for (std::int64_t lines = 1;; ++lines) {
            // Each write gets a later time than the one before.
            clock.advance(std::chrono::milliseconds(200));
            // .get() waits for the transaction to finish, so a count is reported only after its
            // write returned.
            book->transaction([&](db::Tx& tx) {
                    writeDraft(tx, saleDraftRecord("sale:power-cut", billWith(lines)), clock);
                })
                .get();
            send(out, lines);
        }
    } catch (...) {
        _exit(2);
    }
}

TEST(DraftKill, KilledMidBillOffersTheBillBack) {
    // A fixed seed makes the kill delays the same on every run.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayMs(20, 300);
    std::int64_t checked = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        tarlo::test::TempDir dir;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // The child branch never returns.
        if (pid == 0) {
            close(fds[0]);
            child(dir.path(), fds[1]);
        }
        // The parent closes its copy of the write end so reads reach end-of-file once the child is
        // gone.
        close(fds[1]);
        std::int64_t n = -1;
        ASSERT_EQ(read(fds[0], &n, sizeof n), static_cast<ssize_t>(sizeof n))
            << "child died in setup";
        ASSERT_EQ(n, kReady);
        // The child is killed at a random point between 20 and 300 ms after setup, usually in the
        // middle of some draft write.
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child stopped on its own, status " << status;
        std::int64_t written = 0;
        while (read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) written = n;
        close(fds[0]);

        host::db::DbHost host(dir.path());
        auto book = db::Book::open(host, "company-1.db");
        const auto found = book->run([](db::Session& s) { return findBillToResume(s); }).get();
        book->close().get();
        // With no report, a draft may or may not exist, but any draft found must be a whole bill.
        if (written == 0) {
            // Killed before the first draft write returned; any found bill is whole.
            if (found) {
                const auto lines = static_cast<std::int64_t>(found->payload.state.lines.size());
                EXPECT_EQ(found->payload, billWith(lines));
            }
            continue;
        }
        ASSERT_TRUE(found) << written << " draft writes had returned";
        EXPECT_EQ(found->key, "sale:power-cut");
        const auto lines = static_cast<std::int64_t>(found->payload.state.lines.size());
        // The found bill can be longer than reported, because a write may have returned just
        // before the kill while its report never arrived.
        EXPECT_GE(lines, written);
        EXPECT_EQ(found->payload, billWith(lines)) << "a draft is written whole or not at all";
        ++checked;
    }
    // This fails if every round died before the first reported write, since such rounds check
    // almost nothing.
    EXPECT_GT(checked, 0) << "never killed after a draft write; the test proved nothing";
}

}  // namespace
}  // namespace app::sale

#endif
