// How long the UI thread stalls while the whole program starts on the
// one-year synthetic book, signs in, and runs the data check on it. The
// window never waits on a book, so every figure should stay under 50 ms.
//   build/ci/bench/tarlo_ui_stall [--runs N]
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "bench/synthetic_book.h"
#include "host/application.h"
#include "host/program.h"
#include "tests/support/memory_preferences.h"
#include "tests/support/qt_app.h"
#include "tests/support/ui_stall_probe.h"

namespace fs = std::filesystem;

namespace {

// Longest UI stall, in milliseconds, for each of the three phases of one run.
struct Run {
    double start = 0, signIn = 0, check = 0;
};

Run once(const fs::path& cached) {
    // A fresh folder for each run with a random suffix, so the cached book is never written to, as
    // the header requires of callers that write.
    const fs::path folder = fs::current_path() / "bench-books" / ("ui-stall-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    // Only the .db files are copied into the run's folder.
    for (const auto& entry : fs::directory_iterator(cached))
        if (entry.path().extension() == ".db") fs::copy_file(entry.path(), folder / entry.path().filename());
    Run run;
    {
        tarlo::test::MemoryPreferences preferences;
        const app::SystemClock clock;
        tarlo::test::UiStallProbe probe;
        host::Program program({folder, preferences, clock});
        auto page = [&] { return program.shell->currentWidget()->objectName(); };
        // Each phase resets the probe first, so its figure covers that phase alone.
        probe.reset();
        program.start();
        // Any phase that does not finish within its timeout aborts the whole benchmark instead of
        // reporting a partial figure.
        if (!tarlo::test::waitFor([&] { return page() == "pinScreen"; }, 60000)) std::abort();
        run.start = probe.longestStall();

        probe.reset();
        // Types the PIN into whichever widget has focus on the PIN screen.
        QTest::keyClicks(QApplication::focusWidget(), "1234");
        if (!tarlo::test::waitFor([&] { return page() == "frame"; }, 60000)) std::abort();
        run.signIn = probe.longestStall();

        program.shell->navigator().go({"safety.check", nlohmann::json::object()});
        QPushButton* check = nullptr;
        if (!tarlo::test::waitFor([&] { return (check = program.shell->findChild<QPushButton*>("checkNow")) != nullptr; }))
            std::abort();
        probe.reset();
        check->click();
        // The data check counts as done once the button reports enabled again, and it gets ten
        // minutes instead of one.
        if (!tarlo::test::waitFor([&] { return check->isEnabled(); }, 600000)) std::abort();
        run.check = probe.longestStall();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // For an even count this takes the upper middle: with 4 runs it returns the third smallest.
    // main never passes an empty vector, since runs is at least 1.
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    // --runs counts only when a value follows it; a non-number makes atoi return 0, which is
    // raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    tarlo::test::qtApp();
    // Seed 1, one year, default size. The book is built once and reused across runs and across
    // later invocations.
    const auto cached = tarlo::bench::cachedSyntheticBook(fs::current_path() / "bench-books" / "cache", 1, 1);
    std::vector<double> start, signIn, check;
    for (int i = 0; i < runs; ++i) {
        const Run r = once(cached.folder);
        std::printf("run %d: start %.1f ms, sign-in %.1f ms, data check %.1f ms\n", i + 1, r.start, r.signIn, r.check);
        start.push_back(r.start);
        signIn.push_back(r.signIn);
        check.push_back(r.check);
    }
    std::printf("longest UI stall, median of %d: start %.1f ms, sign-in %.1f ms, data check %.1f ms (target 50)\n",
                runs, median(start), median(signIn), median(check));
    return 0;
}
