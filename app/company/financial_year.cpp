/*
 * Maps dates to April-to-March financial years and hands out voucher numbers. yearOf is pure date
 * arithmetic, and findYear, ensureYear and currentYear use it to look up or create financial_years
 * rows, matching them by label. takeNumber runs inside the saving transaction. It ensures the
 * date's year exists, finds or creates the type's default series for that year, raises next_seq
 * and formats the value held before the raise. previewNumber reads the same way but writes
 * nothing, falling back to a fresh series that starts at 1.
 */
#include "app/company/financial_year.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "app/core/clock.h"
#include "app/core/errors.h"

namespace app::company {

namespace {

// Returns the last two digits of n, always non-negative and zero-padded: 2099 gives 99 and 2100
// gives 00. The +100 keeps a negative n from printing a minus sign, so -5 gives 95.
std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", ((n % 100) + 100) % 100);
    return buf;
}

// The year is recomputed from start_date with yearOf rather than read from the label, so
// start_date must be a valid date or yearOf throws.
FinancialYear fromRow(const db::Row& row) {
    FinancialYear fy;
    fy.id = row["id"].toInt();
    fy.year = yearOf(row["start_date"].toText());
    fy.isCurrent = row["is_current"].toInt() != 0;
    fy.isLocked = row["is_locked"].toInt() != 0;
    return fy;
}

// sale has an empty prefix, so its numbers are bare sequence numbers such as 1 and 2.
const VoucherTypeInfo kVoucherTypes[] = {
    {"quotation", "QT-"},  {"proforma", "PI-"},    {"sales_order", "SO-"},
    {"delivery_challan", "DC-"}, {"sale", ""},     {"credit_note", "CN-"},
    {"debit_note", "DN-"}, {"purchase", "P-"},     {"receipt", "R-"},
    {"payment", "PY-"},    {"contra", "C-"},       {"journal", "J-"},
    {"stock_journal", "SJ-"}, {"physical_stock", "PS-"},
};

// An unknown type throws std::invalid_argument. That happens in takeNumber before the series
// insert and in previewNumber before any formatting.
std::string_view defaultPrefix(std::string_view type) {
    for (const auto& t : kVoucherTypes)
        if (t.type == type) return t.prefix;
    throw std::invalid_argument("unknown voucher type: " + std::string(type));
}

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    // Moving pos past the inserted text means text that came from to is never scanned again.
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

}  // namespace

YearRecord yearOf(std::string_view date) {
    // A lenient reading took "+025-04-01" for the year 25 and "2025-02-30"
    // for a day of February; each then got a year it does not lie in.
    if (!isCalendarDate(date)) throw std::invalid_argument("not a date: " + std::string(date));
    // Digits are read by fixed position, relying on isCalendarDate having accepted only the
    // YYYY-MM-DD layout.
    const auto number = [&](std::size_t from, std::size_t length) {
        int n = 0;
        for (std::size_t i = from; i < from + length; ++i) n = n * 10 + (date[i] - '0');
        return n;
    };
    const int y = number(0, 4);
    const int m = number(5, 2);
    // January to March belong to the year that began the previous April. So 2025-03-31 starts in
    // 2024 and is labelled 2024-25, while 2025-04-01 is labelled 2025-26.
    const int start = m >= 4 ? y : y - 1;
    YearRecord r;
    r.startYear = start;
    // Only the second half is cut to two digits, so a start in 2099 gives 2099-00.
    r.label = std::to_string(start) + "-" + twoDigits(start + 1);
    r.shortLabel = twoDigits(start) + "-" + twoDigits(start + 1);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-04-01", start);
    r.start = buf;
    std::snprintf(buf, sizeof buf, "%04d-03-31", start + 1);
    r.end = buf;
    return r;
}

FinancialYear currentYear(db::Conn& book) {
    // Sorts the row flagged current first, and otherwise takes the one with the latest start_date.
    const auto rows = book.select(R"(
        SELECT id, start_date, is_current, is_locked
        FROM financial_years
        ORDER BY is_current DESC, start_date DESC
        LIMIT 1)");
    if (rows.empty()) throw std::runtime_error("no financial year");
    return fromRow(rows[0]);
}

std::optional<FinancialYear> findYear(db::Conn& book, std::string_view date) {
    const YearRecord y = yearOf(date);
    // Looks up by the computed label, so any date from 2024-04-01 to 2025-03-31 finds the
    // '2024-25' row.
    const auto rows = book.select(R"(
        SELECT id, start_date, is_current, is_locked
        FROM financial_years
        WHERE label = ?)",
                                  {y.label});
    if (rows.empty()) return std::nullopt;
    return fromRow(rows[0]);
}

FinancialYear ensureYear(db::Conn& book, std::string_view date) {
    // checkBookDate runs first, so yearOf never sees a refused date. A missing year is then
    // inserted with is_current 0, which keeps currentYear where it was.
    checkBookDate(date);
    if (auto fy = findYear(book, date)) return *fy;
    const YearRecord y = yearOf(date);
    const auto id = book.execute(R"(
        INSERT INTO financial_years (label, start_date, end_date, is_current)
        VALUES (?, ?, ?, 0))",
                                 {y.label, y.start, y.end})
                        .lastInsertId;
    return FinancialYear{id, y, false, false};
}

void checkYearOpen(db::Conn& book, std::string_view date) {
    checkBookDate(date);
    const auto fy = findYear(book, date);
    // A date whose year has no row passes. Only an existing year with is_locked set refuses.
    if (fy && fy->isLocked) throw std::runtime_error("financial year is locked: " + fy->year.label);
}

std::span<const VoucherTypeInfo> voucherTypes() { return kVoucherTypes; }

std::string formatVoucherNumber(const Series& series, std::int64_t seq, const YearRecord& year) {
    std::string seqText = std::to_string(seq);
    // pad zero-fills the number up to that width but never cuts it. Pad 4 turns 7 into 0007, while
    // pad 2 leaves 123 whole.
    if (series.pad > 0 && seqText.size() < static_cast<std::size_t>(series.pad))
        seqText.insert(0, static_cast<std::size_t>(series.pad) - seqText.size(), '0');
    std::string out = series.format;
    replaceAll(out, "{prefix}", series.prefix);
    replaceAll(out, "{seq}", seqText);
    replaceAll(out, "{fyShort}", year.shortLabel);
    replaceAll(out, "{fy}", year.label);
    return out;
}

namespace {

std::optional<Series> defaultSeries(db::Conn& book, std::string_view type, std::int64_t fyId) {
    // When several default series match, the lowest id wins.
    const auto rows = book.select(R"(
        SELECT id, prefix, pad, format, next_seq
        FROM voucher_series
        WHERE voucher_type = ? AND fy_id = ? AND is_default = 1
        ORDER BY id
        LIMIT 1)",
                                  {type, fyId});
    if (rows.empty()) return std::nullopt;
    const auto r = rows[0];
    return Series{r["id"].toInt(), r["prefix"].toText(), static_cast<int>(r["pad"].toInt()),
                  r["format"].toText(), r["next_seq"].toInt()};
}

}  // namespace

TakenNumber takeNumber(db::Tx& tx, std::string_view voucherType, std::string_view date) {
    const FinancialYear fy = ensureYear(tx, date);
    auto series = defaultSeries(tx, voucherType, fy.id);
    // A missing default series is inserted with next_seq 1 and then read back, so its generated id
    // and stored format are known.
    if (!series) {
        tx.execute(R"(
            INSERT INTO voucher_series (voucher_type, fy_id, prefix, next_seq, is_default)
            VALUES (?, ?, ?, 1, 1))",
                   {voucherType, fy.id, defaultPrefix(voucherType)});
        series = defaultSeries(tx, voucherType, fy.id);
    }
    // The number handed out is next_seq as read before this raise. The first take yields 1 and
    // leaves 2, all inside tx, so a rollback restores the old value.
    tx.execute("UPDATE voucher_series SET next_seq = next_seq + 1 WHERE id = ?", {series->id});
    return {fy.id, series->id, series->nextSeq,
            formatVoucherNumber(*series, series->nextSeq, fy.year)};
}

std::string previewNumber(db::Conn& book, std::string_view voucherType, std::string_view date) {
    const YearRecord year = yearOf(date);
    // findYear is used instead of ensureYear, so nothing is inserted. Malformed dates still throw
    // from yearOf, but no checkBookDate runs here.
    if (const auto fy = findYear(book, date)) {
        if (const auto series = defaultSeries(book, voucherType, fy->id))
            return formatVoucherNumber(*series, series->nextSeq, year);
    }
    // With no year row or series, the preview is what a new series would give: the default prefix
    // and 1, for example J-1.
    Series fresh;
    fresh.prefix = std::string(defaultPrefix(voucherType));
    return formatVoucherNumber(fresh, 1, year);
}

}  // namespace app::company
