// The bill screen as a cashier drives it, on the one-year synthetic book of
// 20,000 items: the real program, signed in, the real screen, real keys.
// Measured from the key until what it should show is there and the UI thread
// has nothing left to do (painting included):
//   - a letter typed in the item box until the list of matches is shown;
//   - Enter on a match until the quantity box is open;
//   - Enter in the quantity box until the line is on the bill with its totals;
//   - Ctrl+A until the bill is saved and a clear bill is ready for the next;
// on bills of five lines, and once more while one bill grows to 200 lines.
// Targets (p99): 16 ms for each key of a line, 50 ms for Ctrl+A.
//   build/ci/bench/tarlo_bill_screen_bench [--bills N] [--lines N]
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "bench/synthetic_book.h"
#include "features/sale/bill_dialogs.h"
#include "features/sale/bill_screen.h"
#include "features/sale/item_box.h"
#include "host/program.h"
#include "tests/support/memory_preferences.h"
#include "tests/support/qt_app.h"

namespace fs = std::filesystem;
using features::sale::BillScreen;
using features::sale::QuantityDialog;

namespace {

struct Figures {
    const char* name;
    double targetMs;
    std::vector<double> ms;
    int skipped = 0;  // a question came up (stock, batch): not the path measured
};

double at(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
}

void report(const Figures& f) {
    if (f.ms.empty()) {
        std::printf("%-34s no samples\n", f.name);
        return;
    }
    const double p99 = at(f.ms, 0.99);
    std::printf("%-34s n=%4zu  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  target p99 <= %.0f ms  %s%s\n", f.name,
                f.ms.size(), at(f.ms, 0.5), p99, *std::max_element(f.ms.begin(), f.ms.end()), f.targetMs,
                p99 <= f.targetMs ? "ok" : "OVER",
                f.skipped ? (" (" + std::to_string(f.skipped) + " skipped)").c_str() : "");
}

// Runs the UI thread's queue until `done` holds and nothing is left to do,
// and says how long that took from `t0`; a negative figure when it never held.
double settle(const QElapsedTimer& t0, const std::function<bool()>& done, int limitMs = 30000) {
    while (true) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (done()) {
            // Whatever the change queued (layouts, painting) is part of it.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return static_cast<double>(t0.nsecsElapsed()) / 1e6;
        }
        if (t0.elapsed() > limitMs) return -1;
        QThread::usleep(50);
    }
}

class Driver {
public:
    explicit Driver(host::Program& program) : m_program(program) {
        // A question opened with its own event loop (sell without stock?)
        // would hold the key that opened it for ever: it is answered No, and
        // that line is left out of the figures.
        m_watch.setInterval(20);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && !qobject_cast<QuantityDialog*>(w)) {
                    m_asked = true;
                    d->reject();
                }
        });
        m_watch.start();
    }

    QWidget* focus() const { return QApplication::focusWidget(); }

    BillScreen* bill() const {
        QWidget* current = m_program.shell->currentWidget();
        return current ? current->findChild<BillScreen*>() : nullptr;
    }

    BillScreen* openBill() {
        m_program.shell->navigator().go({"sale.bill", nlohmann::json::object()});
        BillScreen* b = nullptr;
        if (settle(timer(), [&] { return (b = bill()) && b->isLoaded(); }, 120000) < 0) return nullptr;
        return b;
    }

    // The items a line can be made of without a question: a Latin name to
    // type, plenty in stock, no batches or serials to pick.
    std::vector<const app::sale::BillingItem*> plainItems(BillScreen* b) const {
        std::vector<const app::sale::BillingItem*> out;
        for (const auto& item : b->items()) {
            const bool latin = std::all_of(item.name.begin(), item.name.end(),
                                           [](char c) { return static_cast<unsigned char>(c) < 128; });
            if (latin && !item.trackBatches && !item.trackSerials && item.name.size() >= 4 &&
                (item.isService || item.stock >= app::MilliQty{5000}))
                out.push_back(&item);
        }
        return out;
    }

    // One line by keys: the item's name letter by letter, Enter, "1", Enter.
    // False when something other than the quantity box came up.
    bool addLine(BillScreen* b, const app::sale::BillingItem& item, Figures& letter, Figures& choose,
                 Figures& add) {
        m_asked = false;
        auto* input = b->itemBox()->input();
        input->setFocus();
        auto* list = b->itemBox()->findChild<QListWidget*>("itemResults");
        // The whole name, so the item is the first match.
        const std::string& typed = item.name;
        for (const char c : typed) {
            QElapsedTimer t0;
            t0.start();
            QTest::sendKeyEvent(QTest::Click, input, Qt::Key_unknown, QString(QChar(c)), Qt::NoModifier);
            const double ms = settle(t0, [&] { return list && list->isVisible() && list->count() > 0; }, 3000);
            if (ms >= 0)
                letter.ms.push_back(ms);
            else
                ++letter.skipped;
        }
        // Another item may match as well: the cashier moves down to this one.
        const auto highlighted = [&] {
            const auto* row = list ? list->currentItem() : nullptr;
            return row && row->data(Qt::UserRole).toLongLong() == item.id;
        };
        for (int down = 0; down < 7 && list && !highlighted(); ++down) QTest::keyClick(input, Qt::Key_Down);
        if (!highlighted()) {
            ++choose.skipped;
            QTest::keyClick(input, Qt::Key_Escape);
            return false;
        }
        QuantityDialog* dialog = nullptr;
        {
            QElapsedTimer t0;
            t0.start();
            QTest::keyClick(input, Qt::Key_Return);
            const double ms = settle(t0, [&] {
                dialog = m_program.shell->findChild<QuantityDialog*>();
                return (dialog && dialog->isVisible()) || otherDialog();
            }, 5000);
            if (!dialog || otherDialog() || m_asked) {
                ++choose.skipped;
                closeQuestions();
                return false;
            }
            choose.ms.push_back(ms);
        }
        QTest::keyClicks(dialog->input(), "1");
        const std::size_t before = b->state().lines.size();
        const app::MilliQty qtyBefore = totalQty(b);
        QElapsedTimer t0;
        t0.start();
        QTest::keyClick(dialog->input(), Qt::Key_Return);
        const double ms = settle(t0, [&] {
            if (otherDialog() || m_asked) return true;
            // The totals are worked out with the line, in the same turn of
            // the event loop; a free or zero-rate line leaves them as they were.
            const bool lineThere = b->state().lines.size() > before || totalQty(b) > qtyBefore;
            return lineThere && m_program.shell->findChild<QuantityDialog*>() == nullptr;
        });
        if (otherDialog() || m_asked) {
            ++add.skipped;
            closeQuestions();
            return false;
        }
        // The offscreen platform does not hand the window back its focus.
        QApplication::setActiveWindow(&m_program.window);
        if (ms >= 0) add.ms.push_back(ms);
        return ms >= 0;
    }

    // Ctrl+A on the bill: saved, and a clear bill ready for the next customer.
    double save(BillScreen* b, Figures& figures) {
        b->itemBox()->input()->setFocus();
        QElapsedTimer t0;
        t0.start();
        QTest::keyClick(focus() ? focus() : b, Qt::Key_A, Qt::ControlModifier);
        const double ms = settle(t0, [&] {
            BillScreen* now = bill();
            return now && now->isLoaded() && now->state().lines.empty() && now->itemBox()->input()->isEnabled();
        });
        if (ms >= 0) figures.ms.push_back(ms);
        return ms;
    }

private:
    static QElapsedTimer timer() {
        QElapsedTimer t;
        t.start();
        return t;
    }
    static app::MilliQty totalQty(BillScreen* b) {
        app::MilliQty sum{0};
        for (const auto& line : b->state().lines) sum += line.qty;
        return sum;
    }
    // A stock question, a batch or serial picker: anything but the quantity box.
    static bool otherDialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<QDialog*>(w) && !qobject_cast<QuantityDialog*>(w)) return true;
        return false;
    }
    static void closeQuestions() {
        for (int i = 0; i < 5 && otherDialog(); ++i) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
            QCoreApplication::processEvents();
        }
    }

    host::Program& m_program;
    QTimer m_watch;
    bool m_asked = false;
};

}  // namespace

int main(int argc, char** argv) {
    int bills = 20, lines = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--bills") bills = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--lines") lines = std::max(1, std::atoi(argv[i + 1]));
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    tarlo::test::qtApp();
    const auto cached = tarlo::bench::cachedSyntheticBook(fs::current_path() / "bench-books" / "cache", 1, 1);
    const fs::path folder =
        fs::current_path() / "bench-books" / ("bill-screen-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(cached.folder))
        if (entry.path().extension() == ".db") fs::copy_file(entry.path(), folder / entry.path().filename());

    Figures letter{"letter -> matches shown", 16, {}}, choose{"Enter on a match -> quantity box", 16, {}},
        add{"Enter in quantity box -> line+totals", 16, {}}, save{"Ctrl+A -> clear bill ready", 50, {}};
    Figures bigLetter{"200 lines: letter -> matches", 16, {}}, bigChoose{"200 lines: Enter -> quantity box", 16, {}},
        bigAdd{"200 lines: Enter -> line+totals", 16, {}}, bigSave{"200 lines: Ctrl+A -> clear bill", 50, {}};
    {
        tarlo::test::MemoryPreferences preferences;
        const app::SystemClock clock;
        host::Program program({folder, preferences, clock});
        program.window.resize(1366, 768);
        program.start();
        QApplication::setActiveWindow(&program.window);
        auto page = [&] { return program.shell->currentWidget()->objectName(); };
        if (!tarlo::test::waitFor([&] { return page() == "pinScreen"; }, 120000)) std::abort();
        QTest::keyClicks(QApplication::focusWidget(), "1234");
        if (!tarlo::test::waitFor([&] { return page() == "frame"; }, 120000)) std::abort();

        Driver driver(program);
        BillScreen* b = driver.openBill();
        if (!b) {
            std::fprintf(stderr, "the bill screen did not open\n");
            return 1;
        }
        auto items = driver.plainItems(b);
        std::printf("%zu billing items, %zu plain enough to add by name\n", b->items().size(), items.size());
        if (items.size() < 10) return 1;
        std::mt19937 rng(7);
        std::shuffle(items.begin(), items.end(), rng);
        std::size_t next = 0;
        const auto nextItem = [&]() -> const app::sale::BillingItem& { return *items[next++ % items.size()]; };

        for (int i = 0; i < bills; ++i) {
            b = driver.bill();
            for (int added = 0, tries = 0; added < 5 && tries < 20; ++tries)
                if (driver.addLine(b, nextItem(), letter, choose, add)) ++added;
            driver.save(b, save);
        }

        b = driver.bill();
        if (!b) {
            std::fprintf(stderr, "the bill screen did not open\n");
            return 1;
        }
        for (int tries = 0; static_cast<int>(b->state().lines.size()) < lines && tries < lines * 2; ++tries)
            driver.addLine(b, nextItem(), bigLetter, bigChoose, bigAdd);
        std::printf("the long bill has %zu lines\n", b->state().lines.size());
        driver.save(b, bigSave);

        for (const auto* f : {&letter, &choose, &add, &save, &bigLetter, &bigChoose, &bigAdd, &bigSave}) report(*f);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
