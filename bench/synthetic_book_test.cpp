/*
 * Builds small synthetic books and checks them against what the header promises: the same seed
 * gives the same journal, the journal balances and agrees with the book's ledger entries, every
 * voucher type and the expected mix are present, several years work, and a folder that already
 * holds a book is refused. build() runs the generator into a fresh temporary folder and reads the
 * journal back as text. query() opens the finished book through the host for one SELECT.
 * sumJournal() totals the journal per account so the two can be compared, and tests that only read
 * share one seed-7 build through seven().
 */
#include "bench/synthetic_book.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "app/db/book.h"
#include "host/db/db_host.h"
#include "tests/support/temp_dir.h"

namespace tarlo::bench {
namespace {

// Small enough to build inside a test yet still holding every voucher type; its 300 items make the
// one-in-three name check come out exact at 100.
constexpr SynthSize kSmall{.items = 300, .parties = 60, .vouchersPerYear = 2000};

// Owns the temporary directory, so the built book and its journal live as long as this object
// does. The book goes into a subfolder that does not exist yet, and the journal sits beside it,
// outside the app folder.
struct Built {
    test::TempDir dir;
    SynthReport report;
    std::string journal;

    std::filesystem::path folder() const { return dir.path() / "book"; }
};

std::unique_ptr<Built> build(std::uint64_t seed, int years, SynthSize size = kSmall) {
    auto b = std::make_unique<Built>();
    SynthOptions o;
    o.folder = b->folder();
    o.seed = seed;
    o.years = years;
    o.size = size;
    o.journal = b->dir.path() / "journal.txt";
    // Uses 500 instead of the default 2,000. The header's rule that batch size leaves the rows
    // unchanged is what lets these tests ignore it.
    o.vouchersPerTransaction = 500;
    b->report = buildSyntheticBook(o);
    // Read in binary so that the determinism test compares the journal byte for byte.
    std::ifstream in(o.journal, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    b->journal = text.str();
    return b;
}

// Builds are slow enough to share between the tests that only read them.
const Built& seven() {
    // A function-local static, built on the first call and then shared until the process ends.
    static const auto b = build(7, 1);
    return *b;
}

// Opens a fresh host and book on every call and closes the book before returning, blocking on each
// step with get(). Every query therefore sees the finished book and leaves nothing open behind it.
app::db::Rows query(const Built& b, const std::string& sql) {
    host::db::DbHost host(b.folder());
    auto book = app::db::Book::open(host, b.report.bookFile);
    auto rows = book->select(sql).get();
    book->close().get();
    return rows;
}

struct JournalSums {
    std::int64_t transactions = 0;
    std::int64_t unbalanced = 0;
    std::map<std::string, std::int64_t> byLedger;  // last segment of the account name
};

// Reads the journal as the tools do: a dated line opens a transaction, each
// indented line is an account, four spaces and "INR <amount>".
JournalSums sumJournal(const std::string& text) {
    JournalSums s;
    std::istringstream in(text);
    std::string line;
    // Running sum of the current transaction in paise; it must be zero when the transaction
    // closes.
    std::int64_t open = 0;
    bool inTx = false;
    // Ends the current transaction; only one that was opened and left a nonzero sum counts as
    // unbalanced.
    const auto close = [&] {
        if (inTx && open != 0) ++s.unbalanced;
        inTx = false;
        open = 0;
    };
    while (std::getline(in, line)) {
        // Blank lines and ';' lines end a transaction without starting a new one.
        if (line.empty() || line[0] == ';') {
            close();
            continue;
        }
        // Any line that does not start with a space is the dated header of a new transaction.
        if (line[0] != ' ') {
            close();
            inTx = true;
            ++s.transactions;
            continue;
        }
        const auto sep = line.rfind("    INR ");
        EXPECT_NE(sep, std::string::npos) << line;
        // The account name lies between the four-space indent and the last "    INR " separator.
        const std::string account = line.substr(4, sep - 4);
        const std::string amount = line.substr(sep + 8);
        const bool negative = amount[0] == '-';
        const auto dot = amount.find('.');
        // Whole rupees times 100, plus the digits after the point, which must be exactly two:
        // "-12.05" gives 12*100 + 5 = 1205, then negated to -1205.
        std::int64_t paise = std::stoll(amount.substr(negative ? 1 : 0, dot - (negative ? 1 : 0))) * 100 +
                             std::stoll(amount.substr(dot + 1));
        if (negative) paise = -paise;
        open += paise;
        // Keyed by the text after the last ':'. With no ':' in the name, rfind returns npos, and
        // npos + 1 wraps to 0, so the whole name is used.
        s.byLedger[account.substr(account.rfind(':') + 1)] += paise;
    }
    // Closes the last transaction, which has no blank line after it to close it.
    close();
    return s;
}

TEST(SyntheticBook, SameSeedGivesTheSameJournalAndAnotherSeedDoesNot) {
    // Fresh builds rather than seven() alone, so the comparison is between two separate runs of
    // the generator.
    const auto again = build(7, 1);
    const auto other = build(8, 1);
    EXPECT_FALSE(seven().journal.empty());
    EXPECT_EQ(again->journal, seven().journal);
    EXPECT_NE(other->journal, seven().journal);
    // The book's totals must match as well, not only the journal text.
    EXPECT_EQ(query(*again, "SELECT sum(total) FROM vouchers")[0].at(0).toInt(),
              query(seven(), "SELECT sum(total) FROM vouchers")[0].at(0).toInt());
}

// The journal is what the outside tools check the book against, so it must
// say what the book says: every voucher, balanced, with the same ledger sums.
TEST(SyntheticBook, JournalAgreesWithTheLedgerEntriesOfTheBook) {
    const Built& b = seven();
    const JournalSums j = sumJournal(b.journal);
    // Expects one dated line per voucher.
    EXPECT_EQ(j.transactions, b.report.vouchers);
    EXPECT_EQ(j.unbalanced, 0);

    ASSERT_EQ(query(b, "SELECT count(DISTINCT name) - count(*) FROM ledgers")[0].at(0).toInt(), 0)
        << "ledger names must be unique for the journal's accounts to be";
    // Only ledgers with at least one entry appear here, so the maps are equal only when the
    // journal names exactly those ledgers.
    std::map<std::string, std::int64_t> book;
    for (const auto& r : query(b, R"(
            SELECT l.name, sum(e.amount) AS balance
            FROM ledger_entries e
            JOIN ledgers l ON l.id = e.ledger_id
            GROUP BY l.id)"))
        book[r["name"].toText()] = r["balance"].toInt();
    EXPECT_EQ(j.byLedger, book);
}

TEST(SyntheticBook, HoldsEveryPostingTypeAndTheMixOfABusyShop) {
    const Built& b = seven();
    // With one year, the voucher count equals one year's size.
    EXPECT_EQ(b.report.vouchers, kSmall.vouchersPerYear);
    EXPECT_EQ(b.report.items, kSmall.items);
    EXPECT_EQ(b.report.parties, kSmall.parties);
    for (const char* type :
         {"sale", "purchase", "credit_note", "debit_note", "receipt", "payment", "contra", "journal"})
        EXPECT_GT(b.report.vouchersByType.count(type) ? b.report.vouchersByType.at(type) : 0, 0) << type;
    // One year ending on kLastDate starts on the April 1st before it.
    EXPECT_EQ(b.report.firstDate, "2025-04-01");
    EXPECT_EQ(b.report.lastDate, kLastDate);

    const auto lines = query(b, R"(
        SELECT min(n), max(n)
        FROM (SELECT count(*) AS n FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id
              WHERE v.type = 'sale' GROUP BY v.id))");
    // Sales run from a single line up to a largest count between 10 and 15.
    EXPECT_EQ(lines[0].at(0).toInt(), 1);
    EXPECT_LE(lines[0].at(1).toInt(), 15);
    EXPECT_GE(lines[0].at(1).toInt(), 10);

    const auto mix = query(b, R"(
        SELECT
          (SELECT count(*) FROM vouchers WHERE type = 'sale' AND payment_mode = 'credit') AS credit,
          (SELECT count(*) FROM vouchers WHERE type = 'sale' AND payment_mode = 'split') AS split,
          (SELECT count(*) FROM vouchers WHERE igst > 0) AS inter,
          (SELECT count(*) FROM vouchers WHERE cess > 0) AS cess,
          (SELECT count(DISTINCT gst_rate) FROM voucher_lines) AS rates,
          (SELECT count(*) FROM vouchers WHERE type = 'sale' AND party_id IS NULL) AS walkin)");
    for (const char* column : {"credit", "split", "inter", "cess", "walkin"})
        EXPECT_GT(mix[0][column].toInt(), 0) << column;
    // At least four distinct GST rates must appear across all lines.
    EXPECT_GE(mix[0]["rates"].toInt(), 4);

    // Counts item names containing the searched byte pair; exactly one item in three must have it,
    // which is 100 of 300.
    std::int64_t devanagari = 0;
    const auto names = query(b, "SELECT name FROM items");
    for (const auto& r : names)
        if (r["name"].toText().find("\xE0\xA4") != std::string::npos) ++devanagari;
    EXPECT_EQ(devanagari, kSmall.items / 3);
}

// Each year restarts its numbers, and the book holds one row per year.
TEST(SyntheticBook, SeveralYearsEndOnTheSameDayWithNumbersPerYear) {
    // Two years of 300 vouchers each give 600 vouchers, starting one year earlier on 2024-04-01.
    const auto b = build(3, 2, {.items = 60, .parties = 20, .vouchersPerYear = 300});
    EXPECT_EQ(b->report.firstDate, "2024-04-01");
    EXPECT_EQ(b->report.lastDate, kLastDate);
    EXPECT_EQ(b->report.vouchers, 600);
    EXPECT_EQ(query(*b, "SELECT count(*) FROM financial_years")[0].at(0).toInt(), 2);
    // Numbers restart each year, so there is one sale numbered '1' per year.
    EXPECT_EQ(query(*b, "SELECT count(*) FROM vouchers WHERE type = 'sale' AND number = '1'")[0].at(0).toInt(),
              2);
    EXPECT_EQ(sumJournal(b->journal).unbalanced, 0);
}

TEST(SyntheticBook, RefusesAFolderThatHoldsABook) {
    SynthOptions o;
    // seven() has already built its book here, so this folder is certain to hold one when the
    // build is attempted.
    o.folder = seven().folder();
    o.size = kSmall;
    EXPECT_THROW(buildSyntheticBook(o), std::runtime_error);
}

}  // namespace
}  // namespace tarlo::bench
