/*
 * Checks the pure naming and scheduling rules of the backup code with no files or database: slug
 * folding, stamped file names and their parsing, the choice of what to prune, the SQLite header
 * test, the time setting and the evening rule. Every time point comes from the local helper in the
 * machine's local zone, so the expected stamps hold whatever zone the tests run in.
 */
#include "app/backup/backup_names.h"

#include <gtest/gtest.h>

#include <ctime>

namespace app::backup {
namespace {

// Builds a time point from local calendar fields. A tm_isdst of -1 lets mktime decide daylight
// saving itself, so a wall-clock time maps to the same stamp that stamp() writes back.
Clock::TimePoint local(int y, int mo, int d, int h, int mi, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// In the last two cases the first 40 characters of the folded text are
// "abcdefghij-abcdefghij-abcdefghij-abcdef-" (10+1+10+1+10+1+6 = 39, then the dash), so 39 remain.
// With seven letters in the last word, the 40th character is a letter and the cut falls before the
// dash.
TEST(ShopSlug, FoldsNamesToSafeFileText) {
    const struct {
        const char* name;
        const char* slug;
    } cases[] = {
        {"Sharma General Store", "sharma-general-store"},
        {"  --Sharma & Sons!!  ", "sharma-sons"},
        {"Café Déjà Vu", "cafe-deja-vu"},           // accents fall away in NFKD
        {"Ｇａｎｅｓｈ ﬁne ２", "ganesh-fine-2"},    // full-width and ligatures fold
        {"शर्मा किराना", "shop"},                     // only Devanagari: nothing survives
        {"श्री Ganesh Traders", "ganesh-traders"},
        {"", "shop"},
        {"!!!", "shop"},
        // 40 characters end on a dash, which is cut again.
        {"abcdefghij abcdefghij abcdefghij abcdef xyz", "abcdefghij-abcdefghij-abcdefghij-abcdef"},
        {"abcdefghij abcdefghij abcdefghij abcdefg xyz", "abcdefghij-abcdefghij-abcdefghij-abcdefg"},
    };
    // Streaming c.name into the failure message lets a broken case name itself.
    for (const auto& c : cases) EXPECT_EQ(shopSlug(c.name), c.slug) << c.name;
}

// Attempt n carries counter n+1: attempt 1 writes "-2" and attempt 4 writes "-5", while attempt 0
// writes no counter.
TEST(BackupName, CounterFromTwoAndRoundTrip) {
    const auto at = local(2026, 12, 14, 9, 5, 7);
    EXPECT_EQ(backupFileName("Sharma Store", at), "tarlo-sharma-store-20261214-090507.db");
    EXPECT_EQ(backupFileName("Sharma Store", at, 1), "tarlo-sharma-store-20261214-090507-2.db");
    EXPECT_EQ(backupFileName("शर्मा", at, 4), "tarlo-shop-20261214-090507-5.db");

    const auto parsed = parseBackupName("tarlo-sharma-store-20261214-090507-2.db");
    ASSERT_TRUE(parsed);
    // The round trip compares equal because both the stamp and local() work in whole seconds.
    EXPECT_EQ(parsed->at, at);
    EXPECT_EQ(parsed->counter, 2);
}

// Slugs may hold digits and dashes ("a-1", "2024") and still parse. The rejected list covers a
// trailing ".part", an empty or missing slug, capitals, an impossible month or hour, a short time
// and a dash with no counter.
TEST(BackupName, OnlyOurNamesParse) {
    for (const char* name : {"tarlo-shop-20261214-090507.db", "tarlo-a-1-20261214-090507-12.db",
                             "tarlo-2024-20261214-090507.db"})
        EXPECT_TRUE(parseBackupName(name)) << name;
    for (const char* name :
         {"tarlo-shop-20261214-090507.db.part", "tarlo--20261214-090507.db", "tarlo-20261214-090507.db",
          "Tarlo-shop-20261214-090507.db", "tarlo-Shop-20261214-090507.db",
          "tarlo-shop-20261314-090507.db",  // month 13
          "tarlo-shop-20261214-250507.db", "tarlo-shop-20261214-0905.db", "my-notes.db",
          "full-1765700000000.tmp", "tarlo-shop-20261214-090507-.db"})
        EXPECT_FALSE(parseBackupName(name)) << name;
}

// Thirty-one daily backups with the default keep of 30 leave exactly one to prune, the oldest (day
// 1). The three other names never parse, so they are never offered for deletion.
TEST(PickToPrune, KeepsNewestThirtyAndNeverTouchesOtherFiles) {
    std::vector<std::string> names;
    for (int day = 1; day <= 31; ++day) names.push_back(backupFileName("Shop", local(2026, 10, day, 20, 0)));
    names.push_back("notes.txt");
    names.push_back("tarlo-shop-20200101-000000.db.part");
    names.push_back("tarlo-shop-20261314-000000.db");  // looks close, does not parse
    EXPECT_EQ(pickToPrune(names), std::vector<std::string>{backupFileName("Shop", local(2026, 10, 1, 20, 0))});

    // Within one second "-2" is the later copy, though it sorts first as text.
    const auto at = local(2026, 12, 14, 20, 0);
    // With keep 1, the plain name (counter 1) is the older of the pair and is the one pruned.
    EXPECT_EQ(pickToPrune({backupFileName("Shop", at), backupFileName("Shop", at, 1)}, 1),
              std::vector<std::string>{backupFileName("Shop", at)});
    // Keep 0 would prune every backup, yet names that do not parse still give an empty result.
    EXPECT_TRUE(pickToPrune({"a.db", "b.db"}, 0).empty());
}

// The header is 16 bytes including its trailing zero byte, hence the explicit length. At 99 bytes
// the check fails even with the right header.
TEST(LooksLikeSqlite, NeedsHeaderAndHundredBytes) {
    std::string book("SQLite format 3\0", 16);
    book.resize(100, 'x');
    EXPECT_TRUE(looksLikeSqlite(book));
    EXPECT_FALSE(looksLikeSqlite(book.substr(0, 99)));
    EXPECT_FALSE(looksLikeSqlite(std::string(100, 'x')));
    EXPECT_FALSE(looksLikeSqlite("SQLite format 3" + std::string(85, ' ')));  // no zero byte
}

// Only H:MM and HH:MM with hour 0–23 and minute 00–59 count. A trailing space, a three-digit hour
// or a dot all fall back to 20:00, which is 1200 minutes.
TEST(BackupTime, OnlyHourColonTwoDigitMinutes) {
    const struct {
        const char* text;
        int minutes;
    } cases[] = {{"7:05", 7 * 60 + 5}, {"07:05", 7 * 60 + 5}, {"23:59", 23 * 60 + 59}, {"0:00", 0},
                 {"7:5", 20 * 60},     {"24:00", 20 * 60},    {"7:60", 20 * 60},       {"", 20 * 60},
                 {"19:30 ", 20 * 60},  {"123:00", 20 * 60},   {"7.05", 20 * 60}};
    for (const auto& c : cases) EXPECT_EQ(backupTimeMinutes(c.text), c.minutes) << c.text;
}

// With yesterday2100 as the last backup, those cases turn only on the configured time. In the
// two-calendar-days case the last backup (12 Dec 23:59) is only 24 h 31 min before now (14 Dec
// 00:30), yet the gap of two calendar days makes it due at once, well before 20:00. In the "7:5"
// case the bad text reads as 20:00, so 08:00 is not yet due.
TEST(EveningBackupDue, Edges) {
    const auto yesterday2100 = local(2026, 12, 13, 21, 0);
    const struct {
        const char* what;
        Clock::TimePoint now;
        std::optional<Clock::TimePoint> last;
        const char* time;
        AutoBackup autoBackup;
        bool due;
    } cases[] = {
        {"before the time, last yesterday", local(2026, 12, 14, 19, 59, 59), yesterday2100, "20:00", AutoBackup::On, false},
        {"at the time", local(2026, 12, 14, 20, 0), yesterday2100, "20:00", AutoBackup::On, true},
        {"already today", local(2026, 12, 14, 23, 0), local(2026, 12, 14, 0, 5), "20:00", AutoBackup::On, false},
        {"three days old: at once", local(2026, 12, 14, 9, 0), local(2026, 12, 11, 21, 0), "20:00", AutoBackup::On, true},
        {"two calendar days, under 48 hours", local(2026, 12, 14, 0, 30), local(2026, 12, 12, 23, 59), "20:00", AutoBackup::On, true},
        {"none yet", local(2026, 12, 14, 9, 0), std::nullopt, "20:00", AutoBackup::On, true},
        {"off", local(2026, 12, 14, 23, 0), std::nullopt, "20:00", AutoBackup::Off, false},
        {"7:5 reads as 20:00", local(2026, 12, 14, 8, 0), yesterday2100, "7:5", AutoBackup::On, false},
        {"7:05 is morning", local(2026, 12, 14, 7, 5), yesterday2100, "7:05", AutoBackup::On, true},
        {"7:05 not yet", local(2026, 12, 14, 7, 4), yesterday2100, "7:05", AutoBackup::On, false},
    };
    for (const auto& c : cases) EXPECT_EQ(eveningBackupDue(c.now, c.last, c.time, c.autoBackup), c.due) << c.what;
}

}  // namespace
}  // namespace app::backup
