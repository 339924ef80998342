#include "app/safety/data_check.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "app/accounts/month_totals.h"
#include "app/safety/activity_log.h"

namespace app::safety {

namespace {

// Lowercases byte by byte through unsigned char, so bytes above 127 are safe to pass to tolower.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Joins the names of the first three entries with commas; four vouchers A, B, C and D give "A, B,
// C".
template <class T, class F>
std::string firstThree(const std::vector<T>& list, F name) {
    std::string out;
    for (std::size_t i = 0; i < list.size() && i < 3; ++i) out += (i ? ", " : "") + name(list[i]);
    return out;
}

// A null number becomes an empty string, and a null difference becomes 0.
std::vector<DataChecks::Voucher> vouchersOf(const db::Rows& rows) {
    std::vector<DataChecks::Voucher> out;
    for (const auto& r : rows)
        out.push_back({r["id"].toInt(), r["number"].textOr(""), r["type"].toText(),
                       r["difference"].intOr(0)});
    return out;
}

std::vector<DataChecks::Named> namedOf(const db::Rows& rows) {
    std::vector<DataChecks::Named> out;
    for (const auto& r : rows) out.push_back({r["id"].toInt(), r["name"].toText()});
    return out;
}

}  // namespace

DataChecks readChecks(db::Conn& book) {
    DataChecks c;
    // integrity_check answers a single ok row for a sound file, or one row per finding; each row's
    // first column is kept.
    for (const auto& r : book.select("PRAGMA integrity_check")) c.integrity.push_back(r.at(0).toText());
    // Only the number of foreign-key violations is kept, not which rows.
    c.foreignKeys = static_cast<std::int64_t>(book.select("PRAGMA foreign_key_check").size());
    // Lists vouchers whose entries don't sum to zero, with that sum as the difference, newest
    // first. Because of the LIMIT, the count reported later is at most 50.
    c.unbalanced = vouchersOf(book.select(R"(
        SELECT v.id, v.number, v.type, sum(e.amount) AS difference
        FROM vouchers v
        JOIN ledger_entries e ON e.voucher_id = v.id
        GROUP BY v.id
        HAVING sum(e.amount) <> 0
        ORDER BY v.date DESC, v.id DESC
        LIMIT 50)"));
    // The sum over every entry, which is 0 when the table is empty.
    c.booksTotal = book.select("SELECT coalesce(sum(amount), 0) AS total FROM ledger_entries")[0]["total"].toInt();
    // Active, undeleted vouchers of posting types with a non-zero total but no ledger entry at
    // all.
    c.noEntries = vouchersOf(book.select(R"(
        SELECT v.id, v.number, v.type, 0 AS difference
        FROM vouchers v
        WHERE v.status = 'active'
          AND v.deleted_at IS NULL
          AND v.total <> 0
          AND v.type IN ('sale', 'purchase', 'receipt', 'payment', 'contra', 'journal', 'credit_note', 'debit_note')
          AND NOT EXISTS (SELECT 1 FROM ledger_entries e WHERE e.voucher_id = v.id)
        ORDER BY v.date DESC, v.id DESC
        LIMIT 50)"));
    // Stock is opening stock plus all movement quantities; coalesce makes an item with no
    // movements use its opening stock alone. Rows are ordered most negative first.
    c.negativeStock = namedOf(book.select(R"(
        SELECT i.id, i.name, i.opening_stock + coalesce(sum(m.qty), 0) AS stock
        FROM items i
        LEFT JOIN stock_movements m ON m.item_id = i.id
        WHERE i.kind = 'goods'
          AND i.deleted_at IS NULL
        GROUP BY i.id
        HAVING stock < 0
        ORDER BY stock, i.id
        LIMIT 50)"));
    // Catches both a ledger_id that points at nothing and a ledger that is deleted while its party
    // is live.
    c.partiesWithoutLedger = namedOf(book.select(R"(
        SELECT p.id, p.name
        FROM parties p
        LEFT JOIN ledgers l ON l.id = p.ledger_id
        WHERE p.deleted_at IS NULL
          AND (l.id IS NULL OR l.deleted_at IS NOT NULL)
        ORDER BY p.id
        LIMIT 50)"));
    const auto totals = accounts::checkTotals(book);
    // The ledger-month, item-month and stock-total mismatch counts are added into one number.
    c.totalsOff = totals.ledgerMonthsOff + totals.itemMonthsOff + totals.stockTotalsOff;
    return c;
}

std::vector<Problem> checkProblems(const DataChecks& c) {
    std::vector<Problem> out;
    std::vector<std::string> bad;
    // Any row other than ok, in any letter case, counts as damage, and up to three are joined with
    // semicolons.
    for (const auto& line : c.integrity)
        if (lower(line) != "ok") bad.push_back(line);
    if (!bad.empty()) {
        std::string first;
        for (std::size_t i = 0; i < bad.size() && i < 3; ++i) first += (i ? "; " : "") + bad[i];
        out.push_back({"fileDamaged", {{"count", std::int64_t(bad.size())}, {"examples", first}}});
    }
    if (c.foreignKeys > 0) out.push_back({"brokenLinks", {{"count", c.foreignKeys}}});
    const auto number = [](const DataChecks::Voucher& v) { return v.number; };
    if (!c.unbalanced.empty()) {
        out.push_back({"billUnbalanced",
                       {{"count", std::int64_t(c.unbalanced.size())},
                        {"examples", firstThree(c.unbalanced, number)},
                        {"id", c.unbalanced.front().id}}});
    } else if (c.booksTotal != 0) {
        out.push_back({"booksOff", {{"amount", c.booksTotal < 0 ? -c.booksTotal : c.booksTotal}}});
    }
    if (!c.noEntries.empty())
        out.push_back({"billNoEntries",
                       {{"count", std::int64_t(c.noEntries.size())},
                        {"examples", firstThree(c.noEntries, number)},
                        {"id", c.noEntries.front().id}}});
    const auto name = [](const DataChecks::Named& n) { return n.name; };
    if (!c.negativeStock.empty())
        out.push_back({"negativeStock",
                       {{"count", std::int64_t(c.negativeStock.size())},
                        {"examples", firstThree(c.negativeStock, name)},
                        {"id", c.negativeStock.front().id}}});
    // partyNoLedger carries no id, unlike the voucher and stock problems.
    if (!c.partiesWithoutLedger.empty())
        out.push_back({"partyNoLedger",
                       {{"count", std::int64_t(c.partiesWithoutLedger.size())},
                        {"examples", firstThree(c.partiesWithoutLedger, name)}}});
    if (c.totalsOff > 0) out.push_back({"totalsOff", {{"count", c.totalsOff}}});
    return out;
}

DataCheckResult runDataCheck(db::Session& book, std::optional<std::int64_t> userId,
                             const Clock& clock) {
    DataCheckResult r;
    r.at = nowIso(clock);
    r.problems = checkProblems(readChecks(book));
    // Counts cover undeleted records only.
    const auto counts = book.select(R"(
        SELECT (SELECT count(*) FROM vouchers WHERE deleted_at IS NULL) AS vouchers,
               (SELECT count(*) FROM parties WHERE deleted_at IS NULL) AS parties,
               (SELECT count(*) FROM items WHERE deleted_at IS NULL) AS items)");
    r.vouchers = counts[0]["vouchers"].toInt();
    r.parties = counts[0]["parties"].toInt();
    r.items = counts[0]["items"].toInt();
    nlohmann::json keys = nlohmann::json::array();
    for (const auto& p : r.problems) keys.push_back(p.key);
    // A failed log write is swallowed, and the log details hold only the problem keys.
    try {
        logActivity(book,
                    {userId, "data.check", "", std::nullopt,
                     r.problems.empty() ? "ok" : std::to_string(r.problems.size()) + " problems", keys},
                    clock);
    } catch (...) {
        // The check's answer matters more than its log line.
    }
    return r;
}

}  // namespace app::safety
