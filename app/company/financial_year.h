#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "app/db/book.h"

namespace app::company {

// An April-to-March year.
struct YearRecord {
    int startYear = 0;
    std::string label;  // "2024-25"
    std::string shortLabel;  // "24-25"
    std::string start;  // "2024-04-01"
    std::string end;    // "2025-03-31"
    bool operator==(const YearRecord&) const = default;
};

// The year a "YYYY-MM-DD" date falls in; throws std::invalid_argument for other text.
YearRecord yearOf(std::string_view date);

struct FinancialYear {
    std::int64_t id = 0;
    YearRecord year;
    bool isCurrent = false;
    bool isLocked = false;
};

// The current year, else the latest; fails with "no financial year" when there is none.
FinancialYear currentYear(db::Conn& book);
// The row of the date's year, inserted (not current) when missing. A date
// that is not a day of the books' years is refused (checkBookDate).
FinancialYear ensureYear(db::Conn& book, std::string_view date);
// The row of the date's year when it exists.
std::optional<FinancialYear> findYear(db::Conn& book, std::string_view date);

// Every writer of dated records calls this inside its transaction: a date
// that is not a day of the books' years is refused in the user's words
// (checkBookDate), and a date in a closed year with "financial year is
// locked: " and the label.
void checkYearOpen(db::Conn& book, std::string_view date);

// The voucher types in their order, with the default prefix of each.
struct VoucherTypeInfo {
    std::string_view type;
    std::string_view prefix;
};
std::span<const VoucherTypeInfo> voucherTypes();

struct Series {
    std::int64_t id = 0;
    std::string prefix;
    int pad = 0;
    std::string format = "{prefix}{seq}";
    std::int64_t nextSeq = 1;
};
std::string formatVoucherNumber(const Series& series, std::int64_t seq, const YearRecord& year);

struct TakenNumber {
    std::int64_t fyId = 0;
    std::int64_t seriesId = 0;
    std::int64_t seq = 0;
    std::string number;
};
// Takes the next number inside the saving transaction, so a failed save gives it back.
TakenNumber takeNumber(db::Tx& tx, std::string_view voucherType, std::string_view date);
// The number the next voucher would get; writes nothing.
std::string previewNumber(db::Conn& book, std::string_view voucherType, std::string_view date);

}  // namespace app::company
