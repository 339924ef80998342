// A bill from print data to a PDF file: the layout (every line measured and
// broken, pages filled) and the painting of each page through the PDF
// writer, for a 30-line A4 bill and for a 12-line bill on an 80 mm roll.
// The two figures a cashier waits on between "Print" and the dialog.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <chrono>
#include <string>

#include "app/text/texts.h"
#include "bench/percentiles.h"
#include "print/bill_layout.h"
#include "print/bill_painter.h"
#include "print/fonts/bundled_fonts.h"

namespace {

using Clock = std::chrono::steady_clock;

// Creates the one QGuiApplication that painting needs, and only on the first call. argc and argv
// are static because Qt keeps referring to them for the application's whole life, and the
// application is never deleted.
void ensureApp() {
    static int argc = 1;
    static char name[] = "tarlo_print_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        // Falls back to the offscreen platform so the benchmark runs without a display, while a
        // platform set in the environment still wins. Fonts are loaded only once the application
        // exists.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* created = new QGuiApplication(argc, argv);
        print::loadBundledFonts();
        return created;
    }();
    (void)app;
}

// Builds a Hindi bill with the given number of lines, where shop, party and place of supply share
// one state code. Quantities cycle through 1000, 1250, 1500 and 1750 MilliQty. Sums are added line
// by line so the totals match the lines, and the whole total is paid in cash.
app::print::BillPrintData bill(int lines, app::text::Language language) {
    app::print::BillPrintData d;
    d.language = language;
    d.shop = {.name = "Sharma General Store", .nameLocal = "शर्मा जनरल स्टोर", .gstin = "27AAPFU0939F1ZV",
              .stateCode = "27", .address = "Shop 4, Station Road", .city = "Nashik", .pincode = "422001",
              .phone = "98220 12345", .upiId = "", .upiQr = std::nullopt, .practice = false};
    d.type = "sale";
    d.number = "S-1042";
    d.date = "2026-12-14";
    d.status = "active";
    d.party = app::print::PartyInfo{"Ramesh Patil", "98765 43210", "", "27", "12 MG Road, Nashik"};
    d.placeOfSupply = "27";
    for (int i = 0; i < lines; ++i) {
        app::print::PrintLine l;
        l.name = "Item number " + std::to_string(i) + " of the synthetic bill";
        l.nameLocal = "सामान " + std::to_string(i);
        l.hsn = i % 2 == 0 ? "1006" : "3401";
        l.qty = app::MilliQty{1000 + 250 * (i % 4)};
        l.unitCode = "kg";
        l.unitNameHi = "किलो";
        l.rate = app::Paise{11800 + 100 * i};
        l.total = app::Paise{11800 * (i + 1)};
        l.taxable = app::Paise{10000 * (i + 1)};
        l.gstRate = app::BasisPoints{1800};
        l.cgst = app::Paise{900 * (i + 1)};
        l.sgst = app::Paise{900 * (i + 1)};
        d.lines.push_back(l);
        d.sums.gross += l.total;
        d.sums.taxable += l.taxable;
        d.sums.cgst += l.cgst;
        d.sums.sgst += l.sgst;
        d.sums.total += l.total;
    }
    d.payments = {{"cash", d.sums.total}};
    d.sums.paid = d.sums.total;
    return d;
}

// Times layout and PDF writing together in each iteration. The PDF goes to a temporary folder that
// is removed when the function returns. The Texts table is built once and shared by both
// benchmarks.
void toPdf(benchmark::State& state, app::print::Paper paper, int lines) {
    ensureApp();
    static const app::text::Texts texts;
    QTemporaryDir dir;
    const QString path = dir.filePath("bill.pdf");
    const auto data = bill(lines, app::text::Language::Hi);
    // TARLO_PRINT_BENCH_OUT=<folder> keeps one copy of each bill there, to
    // look at or compare between builds.
    if (const QString keep = qEnvironmentVariable("TARLO_PRINT_BENCH_OUT"); !keep.isEmpty())
        print::printToPdf(print::billLayout(data, paper, texts),
                          keep + "/" + QString::fromUtf8(app::print::paperCode(paper)) + ".pdf");
    // The kept copy above is written before timing starts, so it is not in the figures. Each
    // sample is the microseconds of one layout plus one PDF.
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const auto layout = print::billLayout(data, paper, texts);
        // A failed write marks the run as failed, but that iteration's time is still recorded.
        if (!print::printToPdf(layout, path)) state.SkipWithError("the PDF was not written");
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    tarlo::bench::reportPercentiles(state, us);
}

void BM_PrintA4Bill30Lines(benchmark::State& state) { toPdf(state, app::print::Paper::A4, 30); }
void BM_PrintRollBill12Lines(benchmark::State& state) { toPdf(state, app::print::Paper::Roll80, 12); }

// Each runs for at least two seconds and is reported in milliseconds, with per-iteration p50_us
// and p99_us counters beside the mean.
BENCHMARK(BM_PrintA4Bill30Lines)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PrintRollBill12Lines)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
