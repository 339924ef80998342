// Saving one sale bill (10 lines, a party, cash + UPI) into a year-long book:
// the whole save through the book's serial queue and the posting engine,
// against the floor of the SQLite C API writing the same rows with the same
// pragmas in one transaction. Both write into one scratch copy of the cached
// synthetic book, so each save meets indexes of a full year's size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/backup/backup.h"
#include "app/books/app_book.h"
#include "app/company/financial_year.h"
#include "app/core/clock.h"
#include "app/posting/voucher_posting.h"
#include "bench/percentiles.h"
#include "bench/synthetic_book.h"
#include "host/db/db_host.h"

namespace {

namespace fs = std::filesystem;
namespace posting = app::posting;
using app::BasisPoints;
using app::MilliQty;
using app::Paise;

// Seeds the generator that picks each bill's party, items and quantities, and is handed to
// cachedSyntheticBook as well, so the fixture's picks repeat from run to run as long as the book's
// items and parties do.
constexpr std::uint64_t kSeed = 1;
// Each bill gets this many distinct items, so the book must hold at least this many live items for
// the line-picking loop to finish.
constexpr std::size_t kLines = 10;
// The saves cycle through these bills: with 200 saves, 200 = 3 × 64 + 8, so the first 8 bills are
// saved four times and the rest three.
constexpr std::size_t kBills = 64;
// A fixed iteration count gives the floor, the plain save and the save beside backups the same
// number of samples for their percentiles.
constexpr int kSavesPerRun = 200;
// One instant for the clock and for every timestamp the floor writes (created_at, updated_at,
// last_used_at, the log's at), so both paths store the same text.
constexpr const char* kNow = "2026-03-31T06:30:00.000Z";

// The copy is made once per run and removed when the program ends; the
// cached book itself is never written.
class Scratch {
public:
    // A function-local static: built on the first call, shared by every benchmark, and destroyed
    // at program exit, which is when the folder goes.
    static Scratch& get() {
        static Scratch s;
        return s;
    }
    ~Scratch() {
        // The error_code overload keeps a failed removal from throwing during static destruction.
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // A copy would hold the same folder, and its destructor would remove the folder under the
    // original.
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    fs::path folder;
    // The book's file name, relative to folder.
    std::string file;

private:
    Scratch() {
        const fs::path root = fs::current_path() / "bench-books";
        const auto cached = tarlo::bench::cachedSyntheticBook(root / "cache", kSeed, 1);
        // A random suffix keeps the copies of runs made side by side from colliding. copy_file
        // below fails by throwing if the target already exists.
        folder = root / ("bill-save-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        file = cached.bookFile;
        fs::copy_file(cached.folder / file, folder / file);
    }
};

app::FixedClock& clock() {
    // Shared by the fixture, the timed saves and the backups, so every save is stamped kNow.
    static app::FixedClock c(app::parseIsoUtc(kNow));
    return c;
}

struct Bill {
    posting::TradeInput input;
    // built comes from the same input with its payments filled in; the engine path uses only
    // input.
    posting::BuiltPosting built;  // what the floor writes
};

struct Fixture {
    std::vector<Bill> bills;
    std::int64_t userId = 0;
    std::int64_t fyId = 0;
    std::int64_t seriesId = 0;
    app::company::Series series;
};

// Built once, through the engine's own buildPosting, so the floor writes
// exactly the figures the engine computes.
const Fixture& fixture() {
    // The book is opened on the scratch copy only to read and build, then closed before the static
    // is set, so each benchmark later opens its own.
    static const Fixture f = [] {
        auto& scratch = Scratch::get();
        host::db::DbHost host(scratch.folder);
        auto book = app::books::openCompanyBook(host, scratch.file, clock());
        Fixture out = book->run([](app::db::Session& s) {
                              Fixture made;
                              std::mt19937_64 rng(kSeed);
                              const auto items = s.select(R"(
                                  SELECT id, sale_rate, gst_rate, cess_rate
                                  FROM items
                                  WHERE deleted_at IS NULL
                                  ORDER BY id)");
                              const auto parties = s.select(R"(
                                  SELECT id
                                  FROM parties
                                  WHERE kind = 'customer'
                                  ORDER BY id)");
                              for (std::size_t b = 0; b < kBills; ++b) {
                                  posting::TradeInput in;
                                  in.type = posting::VoucherType::Sale;
                                  in.date = tarlo::bench::kLastDate;
                                  // Needs at least one customer, or the modulo divides by zero.
                                  in.partyId = parties[rng() % parties.size()]["id"].toInt();
                                  in.pricing = posting::Pricing::Inclusive;
                                  in.roundOff = posting::RoundOff::ToRupee;
                                  // Indices already used: a repeat pick is thrown away and drawn
                                  // again, so no item appears twice on one bill.
                                  std::vector<std::size_t> seen;
                                  while (in.lines.size() < kLines) {
                                      const std::size_t k = rng() % items.size();
                                      if (std::find(seen.begin(), seen.end(), k) != seen.end()) continue;
                                      seen.push_back(k);
                                      const auto item = items[k];
                                      posting::LineInput l;
                                      l.itemId = item["id"].toInt();
                                      // MilliQty counts thousandths: rng() % 3 of 2 gives 3 × 1000
                                      // = 3000, three whole units.
                                      l.qty = MilliQty{static_cast<std::int64_t>(1 + rng() % 3) * 1000};
                                      l.rate = Paise{item["sale_rate"].toInt()};
                                      l.gstRate = BasisPoints{item["gst_rate"].toInt()};
                                      l.cessRate = BasisPoints{item["cess_rate"].toInt()};
                                      in.lines.push_back(l);
                                  }
                                  // The first build, still without payments, is only there to
                                  // learn the total the payments must add up to.
                                  const Paise total = posting::buildPosting(s, in).header.total;
                                  // Cash is 60% cut down to whole rupees: a total of 12,345 paise
                                  // gives 12,345 × 6 / 10 = 7,407, then / 100 × 100 = 7,400, and
                                  // UPI takes the remaining 4,945.
                                  const Paise cash{total.count() * 6 / 10 / 100 * 100};
                                  in.payments = {{.mode = posting::PaymentMode::Cash, .amount = cash},
                                                 {.mode = posting::PaymentMode::Upi, .amount = total - cash}};
                                  // Built again with the payments, so the floor's payment rows and
                                  // ledger entries match what createVoucher will compute.
                                  made.bills.push_back({in, posting::buildPosting(s, in)});
                              }
                              // The lowest user id stands as the creator of every bill on both
                              // paths.
                              made.userId = s.select("SELECT min(id) FROM users")[0].at(0).toInt();
                              const auto fy = app::company::findYear(s, tarlo::bench::kLastDate);
                              if (!fy) throw std::runtime_error("the synthetic book has no year for its last date");
                              made.fyId = fy->id;
                              const auto series = s.select(R"(
                                  SELECT id, prefix, pad, format
                                  FROM voucher_series
                                  WHERE voucher_type = 'sale' AND fy_id = ? AND is_default = 1
                                  ORDER BY id
                                  LIMIT 1)",
                                                           {made.fyId});
                              // Takes the first row without a check: the book must have a default
                              // sale series for that year.
                              made.seriesId = series[0]["id"].toInt();
                              made.series = {made.seriesId, series[0]["prefix"].toText(),
                                          static_cast<int>(series[0]["pad"].toInt()),
                                          series[0]["format"].toText(), 0};
                              return made;
                          })
                          .get();
        // Closed before the fixture is returned, so no connection of its own stays open during the
        // timings.
        book->close().get();
        return out;
    }();
    return f;
}

// Saves the fixture's bills one by one through the book's queue for as long
// as the benchmark runs, while `beside` (given the open book) runs alongside.
void timeSaves(benchmark::State& state,
               const std::function<void(const std::shared_ptr<app::db::Book>&,
                                        const std::atomic<bool>& stop)>& beside = {}) {
    // The first call may build the fixture here, outside the timed loop.
    const Fixture& f = fixture();
    auto& scratch = Scratch::get();
    host::db::DbHost host(scratch.folder);
    auto book = app::books::openCompanyBook(host, scratch.file, clock());
    // The system ledgers are read once, before timing, and handed to every save.
    const posting::CreateOptions options{
        .userId = f.userId,
        .ledgers = book->run([](app::db::Session& s) { return posting::readSystemLedgers(s); }).get()};
    std::atomic<bool> stop{false};
    std::thread alongside;
    // The thread starts before the timed loop and gets the same open book; its stop flag is set
    // only after the loop.
    if (beside) alongside = std::thread([&] { beside(book, stop); });
    std::vector<double> us;
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& in = f.bills[i++ % f.bills.size()].input;
        const auto t0 = std::chrono::steady_clock::now();
        // run queues the save on the book's serial queue and get waits for it, so the time
        // includes any wait behind queued work, such as a backup's.
        const auto r = book->run([&](app::db::Session& s) {
                               return posting::createVoucher(s, in, options, clock());
                           })
                           .get();
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(r.id);
    }
    // Stop and join before close, so the thread beside the saves never uses a closed book.
    stop = true;
    if (alongside.joinable()) alongside.join();
    book->close().get();
    tarlo::bench::reportPercentiles(state, us);
}

void BM_BillSave(benchmark::State& state) { timeSaves(state); }

// The same saves while backups of the same book run back to back beside them,
// the whole way a backup goes (copy written out piece by piece, synced,
// renamed, folder synced, its row written): a backup must not stall the
// counter.
void BM_BillSaveDuringBackup(benchmark::State& state) {
    // Written only by the thread beside the saves and read after timeSaves has joined it, so the
    // join orders the read after every increment.
    int backups = 0;
    timeSaves(state, [&backups](const std::shared_ptr<app::db::Book>& book,
                                const std::atomic<bool>& stop) {
        app::backup::BackupService service(clock());
        std::error_code ec;
        while (!stop) {
            const auto r = service.runBackup(book, app::backup::BackupKind::Auto);
            // An exception here leaves the std::thread uncaught, which ends the whole program
            // through std::terminate.
            if (!r.ok) throw std::runtime_error(r.error.value_or("backup failed"));
            // Each copy is deleted as soon as it is made, so back-to-back backups do not fill the
            // disk; a failed removal is ignored.
            fs::remove(*r.path, ec);
            ++backups;
        }
    });
    state.counters["backups"] = backups;
}

// SQLITE_ROW and SQLITE_DONE count as success, so the same check serves prepare, exec and step
// results.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times; each one
        // here runs on every save.
        check(sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr), db);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& bind(int i, const std::optional<std::int64_t>& v) {
        if (v) sqlite3_bind_int64(m_stmt, i, *v);
        else sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    // Empty text is stored as NULL, as the engine stores it.
    Statement& bind(int i, std::string_view v) {
        if (v.empty()) sqlite3_bind_null(m_stmt, i);
        else sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindNull(int i) {
        sqlite3_bind_null(m_stmt, i);
        return *this;
    }
    // Steps to the end; gives the first column of the first row, if any.
    std::int64_t run() {
        // Stays 0 when the statement yields no row, as for the inserts.
        std::int64_t first = 0;
        int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) first = sqlite3_column_int64(m_stmt, 0);
        while (rc == SQLITE_ROW) rc = sqlite3_step(m_stmt);
        check(rc, m_db);
        // Reset leaves the statement ready for the next save; bindings survive a reset, and every
        // save binds them all again anyway.
        sqlite3_reset(m_stmt);
        return first;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void BM_BillSave_floor(benchmark::State& state) {
    const Fixture& f = fixture();
    auto& scratch = Scratch::get();
    sqlite3* db = nullptr;
    // On failure check reads the message from db, which sqlite3_open still sets.
    check(sqlite3_open((scratch.folder / scratch.file).c_str(), &db), db);
    // Checkpoints off, as the engine's connections leave them to a thread of
    // their own: the floor is the inserts and the commit's sync alone.
    for (const char* pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL",
                               "PRAGMA foreign_keys = ON", "PRAGMA busy_timeout = 15000",
                               "PRAGMA wal_autocheckpoint = 0"})
        check(sqlite3_exec(db, pragma, nullptr, nullptr, nullptr), db);
    std::vector<double> us;
    {
        Statement begin(db, "BEGIN IMMEDIATE");
        Statement commit(db, "COMMIT");
        // Takes a number and advances the counter in one statement: with next_seq at 5 it stores 6
        // and returns 5.
        Statement takeSeq(db, R"(
            UPDATE voucher_series
            SET next_seq = next_seq + 1
            WHERE id = ?
            RETURNING next_seq - 1)");
        Statement voucher(db, R"(
            INSERT INTO vouchers (type, fy_id, series_id, number, seq, date, party_id, party_name, party_gstin, place_of_supply, is_inter_state, price_inclusive, gross, discount, taxable, cgst, sgst, igst, cess, round_off, total, paid, payment_mode, status, reference_voucher_id, ref_no, ref_date, narration, salesperson_id, version, created_by, created_at, updated_at)
            VALUES ('sale', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'active', NULL, NULL, NULL, NULL, NULL, 1, ?, ?, ?))");
        Statement line(db, R"(
            INSERT INTO voucher_lines (voucher_id, line_no, item_id, ledger_id, description, hsn, qty, free_qty, unit_id, rate, discount_rate, discount, gross, taxable, cgst, sgst, igst, cess, total, gst_rate, cess_rate, cost_rate, batch_id, godown_id, serials)
            VALUES (?, ?, ?, NULL, NULL, NULL, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, NULL, NULL, NULL))");
        Statement movement(db, R"(
            INSERT INTO stock_movements (item_id, godown_id, batch_id, voucher_id, voucher_line_id, date, qty, rate, kind)
            VALUES (?, NULL, NULL, ?, ?, ?, ?, ?, 'sale'))");
        Statement payment(db, R"(
            INSERT INTO voucher_payments (voucher_id, mode, ledger_id, amount, cheque_id, reference)
            VALUES (?, ?, ?, ?, NULL, NULL))");
        Statement entry(db, R"(
            INSERT INTO ledger_entries (voucher_id, ledger_id, amount, date, fy_id, line_no)
            VALUES (?, ?, ?, ?, ?, ?))");
        Statement partyUse(db, R"(
            UPDATE parties
            SET use_count = use_count + 1, last_used_at = ?
            WHERE id = ?)");
        Statement itemUse(db, R"(
            UPDATE items
            SET use_count = use_count + 1, last_used_at = ?
            WHERE id = ?)");
        Statement log(db, R"(
            INSERT INTO activity_log (at, user_id, action, entity, entity_id, summary, details)
            VALUES (?, ?, 'voucher.create', 'voucher', ?, ?, NULL))");
        // Every bill is dated kLastDate, so the year for the number is worked out once, outside
        // the timing.
        const auto year = app::company::yearOf(tarlo::bench::kLastDate);
        const std::string_view date = tarlo::bench::kLastDate;

        std::size_t i = 0;
        for (auto _ : state) {
            const Bill& bill = f.bills[i++ % f.bills.size()];
            const auto& h = bill.built.header;
            const auto t0 = std::chrono::steady_clock::now();
            // IMMEDIATE takes the write lock at the start, as a save needs it anyway.
            begin.run();
            const std::int64_t seq = takeSeq.bind(1, f.seriesId).run();
            const std::string number = app::company::formatVoucherNumber(f.series, seq, year);
            voucher.bind(1, f.fyId).bind(2, f.seriesId).bind(3, number).bind(4, seq).bind(5, date)
                    .bind(6, h.partyId).bind(7, h.partyName).bind(8, h.partyGstin).bind(9, h.placeOfSupply)
                    .bind(10, std::int64_t{h.interState}).bind(11, std::int64_t{h.priceInclusive})
                    .bind(12, h.gross.count()).bind(13, h.discount.count()).bind(14, h.taxable.count())
                    .bind(15, h.cgst.count()).bind(16, h.sgst.count()).bind(17, h.igst.count())
                    .bind(18, h.cess.count()).bind(19, h.roundOff.count()).bind(20, h.total.count())
                    .bind(21, h.paid.count()).bind(22, h.paymentMode).bind(23, f.userId)
                    .bind(24, kNow).bind(25, kNow).run();
            // The new voucher's rowid on this connection, taken before any line insert replaces
            // it.
            const std::int64_t id = sqlite3_last_insert_rowid(db);
            std::int64_t lineNo = 1;
            for (const auto& l : bill.built.lines) {
                line.bind(1, id).bind(2, lineNo++).bind(3, l.itemId).bind(4, l.qty.count())
                    .bind(5, l.freeQty.count()).bind(6, l.rate.count()).bind(7, l.discountRate.count())
                    .bind(8, l.discount.count()).bind(9, l.gross.count()).bind(10, l.taxable.count())
                    .bind(11, l.cgst.count()).bind(12, l.sgst.count()).bind(13, l.igst.count())
                    .bind(14, l.cess.count()).bind(15, l.total.count()).bind(16, l.gstRate.count())
                    .bind(17, l.cessRate.count()).run();
                const std::int64_t lineId = sqlite3_last_insert_rowid(db);
                // Taxable value per whole unit, rounded half away from zero: 25,000 paise over
                // 2,000 milli-units gives 25,000 × 1,000 / 2,000 = 12,500; a zero quantity gives 0
                // rather than a division by zero.
                const std::int64_t rate =
                    l.qty.count() == 0 ? 0
                                       : app::units::mulDivHalfAway(l.taxable.count(), app::kMilliPerUnit,
                                                                    l.qty.count());
                // Stock goes out, so the movement is negative and includes the free quantity along
                // with the sold one.
                movement.bind(1, *l.itemId).bind(2, id).bind(3, lineId).bind(4, date)
                    .bind(5, -(l.qty.count() + l.freeQty.count())).bind(6, rate).run();
            }
            for (const auto& p : bill.built.payments)
                payment.bind(1, id).bind(2, posting::paymentModeCode(p.mode)).bind(3, p.ledgerId)
                    .bind(4, p.amount.count()).run();
            // Ledger entries are numbered from 0, unlike voucher lines, which start at 1.
            std::int64_t entryNo = 0;
            for (const auto& e : bill.built.entries)
                entry.bind(1, id).bind(2, e.ledgerId).bind(3, e.amount.count()).bind(4, date)
                    .bind(5, f.fyId).bind(6, entryNo++).run();
            // Every fixture bill has a party, so the dereference holds here.
            partyUse.bind(1, kNow).bind(2, *h.partyId).run();
            for (const auto& l : bill.built.lines) itemUse.bind(1, kNow).bind(2, *l.itemId).run();
            log.bind(1, kNow).bind(2, f.userId).bind(3, id).bind(4, "sale " + number).run();
            // With synchronous FULL in WAL mode the commit waits for the WAL to sync, and that
            // wait is inside the timed span.
            commit.run();
            us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    sqlite3_close(db);
    tarlo::bench::reportPercentiles(state, us);
}

}  // namespace

// Microseconds here, since a single save is expected to take well under the 50 ms that the screen
// benchmarks aim for.
BENCHMARK(BM_BillSave_floor)->Iterations(kSavesPerRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BillSave)->Iterations(kSavesPerRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BillSaveDuringBackup)->Iterations(kSavesPerRun)->Unit(benchmark::kMicrosecond);
