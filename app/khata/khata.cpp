/*
 * Reads each party's khata from the ledger tables: balances, a voucher-by-voucher timeline, dated
 * statements, the dues list and the credit meter. A balance is the ledger's opening plus the sum
 * of its entry amounts, positive when the party owes the shop. partyTimeline builds rows that
 * applyRunningBalance then fills; loadKhataPage and loadStatement chain the two. markReminded is
 * the one function that writes.
 */
#include "app/khata/khata.h"

#include <algorithm>
#include <chrono>

#include "app/core/errors.h"
#include "app/safety/activity_log.h"
#include "app/users/users.h"

namespace app::khata {

namespace {

// Types whose debit is the document itself and whose credit, when there is
// one, is money settled with it; every other type is the other way round.
bool debitFirst(std::string_view type) {
    // Exact codes only; every other or unknown type, receipts included, counts as credit-first.
    return type == "sale" || type == "payment" || type == "debit_note" || type == "journal";
}

// Empty means no such voucher. The gap is clamped at 0, so a date three days back gives 3 and a
// later one gives 0.
std::optional<std::int64_t> daysSince(std::string_view today, const std::string& date) {
    if (date.empty()) return std::nullopt;
    const auto days = (calendarDay(today) - calendarDay(date)).count();
    return std::max<std::int64_t>(0, days);
}

// Expects YYYY-MM-DD: keeps the first eight characters and puts 01 as the day.
std::string firstOfMonth(std::string_view date) {
    return std::string(date.substr(0, 8)) + "01";
}

// Financial years start on 1 April: months 04 to 12 belong to the date's own year, months 01 to 03
// to the year before, so month 02 of year Y gives (Y-1)-04-01.
std::string yearStart(std::string_view date) {
    const int y = std::stoi(std::string(date.substr(0, 4)));
    const int m = std::stoi(std::string(date.substr(5, 2)));
    return std::to_string(m >= 4 ? y : y - 1) + "-04-01";
}

}  // namespace

// Sign decides first; only a negative balance looks at the kind: Advance for a customer, Pay for
// any other kind.
BalanceTone balanceTone(Paise balance, parties::PartyKind kind) {
    if (balance.count() > 0) return BalanceTone::Receive;
    if (balance.count() == 0) return BalanceTone::Settled;
    return kind == parties::PartyKind::Customer ? BalanceTone::Advance : BalanceTone::Pay;
}

// The inner join gives no row for a party without a ledger, which is read as 0 just like an
// unknown party.
Paise partyBalance(db::Conn& book, std::int64_t partyId) {
    const auto rows = book.select(R"(
        SELECT l.opening_balance
               + (SELECT coalesce(sum(e.amount), 0) FROM ledger_entries e WHERE e.ledger_id = l.id) AS balance
        FROM parties p
        JOIN ledgers l ON l.id = p.ledger_id
        WHERE p.id = ?)",
                                  {partyId});
    return rows.empty() ? Paise{0} : Paise{rows[0]["balance"].toInt()};
}

// `after` is always set; without a usable limit the rest stays empty. Limit 1000, balance 800 and
// extra 300 give after 1100, left -100, over true; a balance exactly at the limit is not over.
CreditState creditState(std::optional<Paise> limit, Paise balance, Paise extra) {
    CreditState s;
    s.after = balance + extra;
    if (!limit || limit->count() <= 0) return s;
    s.limit = *limit;
    s.left = *limit - s.after;
    s.over = s.after.count() > limit->count();
    return s;
}

std::optional<CreditMeter> creditMeter(std::optional<Paise> limit, Paise balance) {
    const CreditState s = creditState(limit, balance);
    if (!s.limit) return std::nullopt;
    CreditMeter m;
    m.used = Paise{std::max<std::int64_t>(0, balance.count())};
    // Amounts stay below kMaxPaise, so a hundred times one still fits.
    const std::int64_t used = m.used.count();
    const std::int64_t limitPaise = s.limit->count();
    // Integer division truncates and the clamp lifts the result to 2, so a small balance still
    // shows: 150 of 10000 gives 1, drawn as 2.
    const std::int64_t share = used >= limitPaise ? 100 : used * 100 / limitPaise;
    m.percent = static_cast<int>(std::clamp<std::int64_t>(share, 2, 100));
    // An exact test of used/limit above 4/5: 8000 of 10000 gives 40000 > 40000, false, so exactly
    // 80 per cent stays Good.
    const bool above80 = used * 5 > limitPaise * 4;
    m.tone = s.over ? MeterTone::Bad : above80 ? MeterTone::Warning : MeterTone::Good;
    return m;
}

// Groups entries by voucher: up sums its positive amounts on this ledger, down its negative ones.
// `from` and `to` are each passed twice, once per placeholder; an absent bound binds NULL, making
// its `? IS NULL` test true so it bounds nothing.
std::vector<KhataRow> partyTimeline(db::Conn& book, std::int64_t ledgerId,
                                    std::optional<std::string> from,
                                    std::optional<std::string> to) {
    std::vector<KhataRow> out;
    const auto rows = book.select(R"(
        SELECT min(e.id) AS entry_id, v.id AS voucher_id, min(e.date) AS date, v.type, v.number,
               v.narration, v.total,
               sum(CASE WHEN e.amount > 0 THEN e.amount ELSE 0 END) AS up,
               sum(CASE WHEN e.amount < 0 THEN e.amount ELSE 0 END) AS down
        FROM ledger_entries e
        JOIN vouchers v ON v.id = e.voucher_id
        WHERE e.ledger_id = ?
          AND v.deleted_at IS NULL
          AND (? IS NULL OR e.date >= ?)
          AND (? IS NULL OR e.date <= ?)
        GROUP BY v.id
        ORDER BY min(e.date), v.created_at, v.id)",
                                  {ledgerId, from, from, to, to});
    out.reserve(rows.size() * 2);
    for (const auto& r : rows) {
        const std::int64_t first = r["entry_id"].toInt();
        KhataRow base{.voucherId = r["voucher_id"].toInt(),
                      .date = r["date"].toText(),
                      .type = r["type"].toText(),
                      .number = r["number"].textOr(""),
                      .narration = r["narration"].textOr(""),
                      .billTotal = Paise{r["total"].intOr(0)}};
        const Paise up{r["up"].toInt()};
        const Paise down{r["down"].toInt()};
        KhataRow debit = base, credit = base;
        // Doubling the first entry id and adding 1 for the credit side keeps ids distinct: first
        // entry 7 gives 14 and 15.
        debit.entryId = first * 2;
        debit.amount = up;
        credit.entryId = first * 2 + 1;
        credit.amount = down;
        // Both sides set: two rows ordered by debitFirst, the second relabelled paid on the bill
        // without narration. A sale with up 500 and down -200 gives the sale at 500, then
        // paid_on_bill at -200.
        if (up.count() != 0 && down.count() != 0) {
            KhataRow& one = debitFirst(base.type) ? debit : credit;
            KhataRow& two = debitFirst(base.type) ? credit : debit;
            two.type = std::string(kPaidOnBill);
            two.narration.clear();
            out.push_back(std::move(one));
            out.push_back(std::move(two));
        } else if (up.count() != 0) {
            // One-sided vouchers keep their own type; a voucher whose sums are both 0 gives no
            // row.
            out.push_back(std::move(debit));
        } else if (down.count() != 0) {
            out.push_back(std::move(credit));
        }
    }
    return out;
}

// Rows must be in timeline order; with none, the opening comes back unchanged.
Paise applyRunningBalance(std::vector<KhataRow>& rows, Paise opening) {
    Paise running = opening;
    for (auto& r : rows) {
        running += r.amount;
        r.balance = running;
    }
    return running;
}

// The left join keeps parties without a ledger, whose ledger id reads 0 and whose balance is 0
// through the coalesces. City prefers the default address, then the lowest id; name and id fix the
// order of equal balances.
std::vector<KhataEntry> listKhata(db::Conn& book) {
    std::vector<KhataEntry> out;
    // Per party, through the indexes on (ledger_id, date, amount) and
    // (party_id, date): only the parties' own entries are read, never the
    // cash, sales and tax ledgers that hold most of the book.
    for (const auto& r : book.select(R"(
            SELECT p.id, p.ledger_id, p.name, p.name_local, p.phone, p.kind, p.group_id,
                   (SELECT a.city
                    FROM party_addresses a
                    WHERE a.party_id = p.id
                    ORDER BY a.is_default DESC, a.id
                    LIMIT 1) AS city,
                   coalesce(l.opening_balance, 0)
                   + (SELECT coalesce(sum(e.amount), 0) FROM ledger_entries e WHERE e.ledger_id = p.ledger_id) AS balance,
                   (SELECT v.date
                    FROM vouchers v
                    WHERE v.party_id = p.id
                      AND v.status = 'active'
                      AND v.deleted_at IS NULL
                    ORDER BY v.date DESC
                    LIMIT 1) AS last_date
            FROM parties p
            LEFT JOIN ledgers l ON l.id = p.ledger_id
            WHERE p.deleted_at IS NULL
            ORDER BY balance DESC, p.name, p.id)"))
        out.push_back({.partyId = r["id"].toInt(),
                       .ledgerId = r["ledger_id"].intOr(0),
                       .name = r["name"].toText(),
                       .nameLocal = r["name_local"].textOr(""),
                       .phone = r["phone"].textOr(""),
                       .kind = parties::partyKindFromCode(r["kind"].textOr("")),
                       .groupId = r["group_id"].optInt(),
                       .city = r["city"].textOr(""),
                       .balance = Paise{r["balance"].toInt()},
                       .lastDate = r["last_date"].textOr("")});
    return out;
}

// No date bounds: the balance is the opening plus every live voucher's rows, or just the opening
// when the party has no ledger.
std::optional<KhataPage> loadKhataPage(db::Conn& book, std::int64_t partyId) {
    const auto rows = book.select(R"(
        SELECT p.name, p.name_local, p.phone, p.gstin, p.kind, p.credit_limit, p.ledger_id,
               coalesce(l.opening_balance, 0) AS opening,
               (SELECT max(d.date) FROM dues_reminders d WHERE d.party_id = p.id) AS reminded
        FROM parties p
        LEFT JOIN ledgers l ON l.id = p.ledger_id
        WHERE p.id = ?
          AND p.deleted_at IS NULL)",
                                  {partyId});
    if (rows.empty()) return std::nullopt;
    // A view into `rows`, which stays in scope for the whole function.
    const auto r = rows[0];
    KhataPage page;
    page.partyId = partyId;
    page.name = r["name"].toText();
    page.nameLocal = r["name_local"].textOr("");
    page.phone = r["phone"].textOr("");
    page.gstin = r["gstin"].textOr("");
    page.kind = parties::partyKindFromCode(r["kind"].textOr(""));
    if (const auto limit = r["credit_limit"].optInt()) page.creditLimit = Paise{*limit};
    page.opening = Paise{r["opening"].toInt()};
    page.lastReminder = r["reminded"].textOr("");
    if (const auto ledger = r["ledger_id"].optInt()) page.timeline = partyTimeline(book, *ledger);
    page.balance = applyRunningBalance(page.timeline, page.opening);
    page.credit = creditState(page.creditLimit, page.balance);
    return page;
}

// Opening takes entries strictly before `from`; the timeline takes `from` to `to` inclusive, so
// closing is opening plus the period's rows. Parameters follow placeholder order, `from` then the
// party id; the party is found by id alone.
std::optional<Statement> loadStatement(db::Conn& book, std::int64_t partyId,
                                       const std::string& from, const std::string& to) {
    const auto rows = book.select(R"(
        SELECT p.name, p.name_local, p.phone, p.gstin, p.kind, p.ledger_id,
               coalesce(l.opening_balance, 0)
               + (SELECT coalesce(sum(e.amount), 0)
                  FROM ledger_entries e
                  WHERE e.ledger_id = p.ledger_id
                    AND e.date < ?) AS opening
        FROM parties p
        LEFT JOIN ledgers l ON l.id = p.ledger_id
        WHERE p.id = ?)",
                                  {from, partyId});
    if (rows.empty()) return std::nullopt;
    const auto r = rows[0];
    Statement s;
    s.partyId = partyId;
    s.name = r["name"].toText();
    s.nameLocal = r["name_local"].textOr("");
    s.phone = r["phone"].textOr("");
    s.gstin = r["gstin"].textOr("");
    s.kind = parties::partyKindFromCode(r["kind"].textOr(""));
    s.from = from;
    s.to = to;
    s.opening = Paise{r["opening"].toInt()};
    if (const auto ledger = r["ledger_id"].optInt())
        s.rows = partyTimeline(book, *ledger, from, to);
    s.closing = applyRunningBalance(s.rows, s.opening);
    // Rows 500, -200 and 300 give totalUp 800 and totalDown 200; with opening 100 the closing is
    // 700.
    for (const auto& row : s.rows) {
        if (row.amount.count() > 0)
            s.totalUp += row.amount;
        else
            s.totalDown -= row.amount;
    }
    return s;
}

// LastMonth goes one day back from the first of this month, then to that month's first; LastYear
// does the same from the financial year start, so in month 02 of year Y it runs (Y-2)-04-01 to
// (Y-1)-03-31.
DateRange presetRange(StatementPreset preset, std::string_view today) {
    const std::string d(today);
    switch (preset) {
        case StatementPreset::ThisMonth:
            return {firstOfMonth(d), d};
        case StatementPreset::LastMonth: {
            const std::string end = addDays(firstOfMonth(d), -1);
            return {firstOfMonth(end), end};
        }
        case StatementPreset::ThisYear:
            return {yearStart(d), d};
        case StatementPreset::LastYear: {
            const std::string end = addDays(yearStart(d), -1);
            return {yearStart(end), end};
        }
    }
    // Reached only for a value outside the four enumerators.
    return {d, d};
}

// First match wins: in April this month and this year both start on 1 April, so such a range
// reports ThisMonth.
std::optional<StatementPreset> presetOf(const DateRange& range, std::string_view today) {
    for (const auto p : {StatementPreset::ThisMonth, StatementPreset::LastMonth,
                         StatementPreset::ThisYear, StatementPreset::LastYear})
        if (presetRange(p, today) == range) return p;
    return std::nullopt;
}

// Parties without a ledger drop out; every kind but supplier stays when its computed balance is
// above 0. Last payment is the latest active receipt, last bill the latest active sale.
std::vector<DueRow> listDues(db::Conn& book, std::string_view today) {
    std::vector<DueRow> out;
    for (const auto& r : book.select(R"(
            SELECT p.id, p.name, p.name_local, p.phone, p.credit_limit,
                   l.opening_balance
                   + (SELECT coalesce(sum(e.amount), 0) FROM ledger_entries e WHERE e.ledger_id = l.id) AS balance,
                   (SELECT max(v.date)
                    FROM vouchers v
                    WHERE v.party_id = p.id
                      AND v.type = 'receipt'
                      AND v.status = 'active'
                      AND v.deleted_at IS NULL) AS last_payment,
                   (SELECT max(v.date)
                    FROM vouchers v
                    WHERE v.party_id = p.id
                      AND v.type = 'sale'
                      AND v.status = 'active'
                      AND v.deleted_at IS NULL) AS last_bill,
                   (SELECT max(d.date) FROM dues_reminders d WHERE d.party_id = p.id) AS reminded
            FROM parties p
            JOIN ledgers l ON l.id = p.ledger_id
            WHERE p.deleted_at IS NULL
              AND p.kind <> 'supplier'
              AND balance > 0
            ORDER BY balance DESC, p.name, p.id)")) {
        DueRow d;
        d.partyId = r["id"].toInt();
        d.name = r["name"].toText();
        d.nameLocal = r["name_local"].textOr("");
        d.phone = r["phone"].textOr("");
        d.balance = Paise{r["balance"].toInt()};
        if (const auto limit = r["credit_limit"].optInt()) d.creditLimit = Paise{*limit};
        d.lastPaymentDate = r["last_payment"].textOr("");
        d.lastBillDate = r["last_bill"].textOr("");
        d.reminderDate = r["reminded"].textOr("");
        d.daysSincePayment = daysSince(today, d.lastPaymentDate);
        d.daysSinceBill = daysSince(today, d.lastBillDate);
        out.push_back(std::move(d));
    }
    return out;
}

// Deleting first makes a repeat call for the same party and day replace, not add, and an unticked
// call just clears that day; both statements share the transaction.
void markReminded(db::Tx& tx, std::int64_t partyId, std::string_view date, Reminded ticked,
                  Paise amount, std::int64_t userId, const Clock& clock) {
    users::requirePermission(tx, userId, "parties.view");
    checkBookDate(date);
    tx.execute(R"(
        DELETE FROM dues_reminders
        WHERE party_id = ?
          AND date = ?)",
               {partyId, date});
    if (ticked == Reminded::No) return;
    tx.execute(R"(
        INSERT INTO dues_reminders (party_id, date, amount, created_by, created_at)
        VALUES (?, ?, ?, ?, ?))",
               {partyId, date, amount.count(), userId, nowIso(clock)});
}

}  // namespace app::khata
