/*
 * Tests the year arithmetic and voucher numbering. It covers yearOf's labels and refusals, number
 * formatting, series for each type and year on a created book, the return of a number when its
 * save fails, previews that write nothing, refusal in a locked year, and the error on a book with
 * no year at all. The Numbering fixture creates a book whose first year is 2026-27. Its take
 * helper runs takeNumber in its own transaction.
 */
#include "app/company/financial_year.h"

#include <gtest/gtest.h>

#include "tests/support/company_book.h"

namespace app::company {
namespace {

TEST(FinancialYear, YearOfADate) {
    struct Case {
        const char* date;
        const char* label;
        const char* shortLabel;
        const char* start;
    };
    // 2100-01-15 falls in the year from April 2099, whose two-digit end wraps to 00.
    const Case cases[] = {
        {"2025-03-31", "2024-25", "24-25", "2024-04-01"},
        {"2025-04-01", "2025-26", "25-26", "2025-04-01"},
        {"2100-01-15", "2099-00", "99-00", "2099-04-01"},
        {"2000-12-31", "2000-01", "00-01", "2000-04-01"},
    };
    for (const auto& c : cases) {
        const auto y = yearOf(c.date);
        EXPECT_EQ(y.label, c.label) << c.date;
        EXPECT_EQ(y.shortLabel, c.shortLabel) << c.date;
        EXPECT_EQ(y.start, c.start) << c.date;
    }
    // Each of these is refused: a 13th month, a two-digit year, 30 February, a signed year, and a
    // leading space with a one-digit day.
    for (const char* notADate :
         {"2025-13-01", "25-03-31", "2025-02-30", "+025-04-01", " 2025-04-1"})
        EXPECT_THROW(yearOf(notADate), std::invalid_argument) << notADate;
}

TEST(FinancialYear, NumberFormat) {
    Series s;
    s.prefix = "INV-";
    s.pad = 4;
    s.format = "{fy}/{prefix}{seq}";
    // Pad 4 widens 7 to 0007. With pad 2, the three-digit 123 is left whole.
    EXPECT_EQ(formatVoucherNumber(s, 7, yearOf("2024-06-01")), "2024-25/INV-0007");
    s.format = "{prefix}{seq}/{fyShort}";
    s.pad = 2;
    EXPECT_EQ(formatVoucherNumber(s, 123, yearOf("2024-06-01")), "INV-123/24-25");
}

class Numbering : public ::testing::Test {
protected:
    void SetUp() override { book.create(); }
    std::string take(const char* type, const char* date) {
        return book.tx([&](db::Tx& tx) { return takeNumber(tx, type, date).number; });
    }
    tarlo::test::CompanyBook book;
};

TEST_F(Numbering, SeriesPerTypeAndYear) {
    // sale has an empty prefix, so its numbers are bare.
    EXPECT_EQ(take("sale", "2026-12-14"), "1");
    EXPECT_EQ(take("sale", "2026-12-14"), "2");
    EXPECT_EQ(take("receipt", "2026-12-14"), "R-1");
    // The next year gets its own series, made on demand.
    EXPECT_EQ(take("sale", "2027-04-01"), "1");
    EXPECT_EQ(book.count("SELECT count(*) FROM financial_years"), 2);
    // This query selects the flag itself, expected as 0: the new year was added as not current, so
    // currentYear still reports 2026-27.
    EXPECT_EQ(book.count("SELECT is_current FROM financial_years WHERE label = '2027-28'"), 0);
    EXPECT_EQ(book.session([](db::Session& s) { return currentYear(s).year.label; }), "2026-27");
}

TEST_F(Numbering, FailedSaveGivesTheNumberBack) {
    EXPECT_THROW(book.tx([](db::Tx& tx) {
        takeNumber(tx, "sale", "2026-12-14");
        throw std::runtime_error("save failed");
    }),
                 std::runtime_error);
    // The throw rolled back the transaction together with the next_seq raise, so the next take
    // gets 1 again.
    EXPECT_EQ(take("sale", "2026-12-14"), "1");
}

TEST_F(Numbering, PreviewWritesNothing) {
    book.session([](db::Session& s) {
        EXPECT_EQ(previewNumber(s, "sale", "2026-12-14"), "1");
        EXPECT_EQ(previewNumber(s, "sale", "2026-12-14"), "1");
        // 2028-05-01 has no year row, so the preview falls back to a fresh journal series. The
        // counts after the session show nothing was inserted.
        EXPECT_EQ(previewNumber(s, "journal", "2028-05-01"), "J-1");
    });
    EXPECT_EQ(book.count("SELECT count(*) FROM financial_years"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM voucher_series"), 14);
}

TEST_F(Numbering, LockedYearRefusesDatedWrites) {
    book.exec("UPDATE financial_years SET is_locked = 1");
    book.session([](db::Session& s) {
        try {
            checkYearOpen(s, "2026-06-01");
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "financial year is locked: 2026-27");
        }
        // 2027-06-01 has no year row at all, and checkYearOpen lets it through.
        EXPECT_NO_THROW(checkYearOpen(s, "2027-06-01"));
    });
}

TEST(NumberingEmptyBook, NoYearAtAll) {
    // Without create(), the book has no financial year, and currentYear throws.
    tarlo::test::CompanyBook book;
    try {
        book.session([](db::Session& s) { return currentYear(s); });
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no financial year");
    }
}

}  // namespace
}  // namespace app::company
