/*
 * Builds the ledger statement, day book, cash and bank books, GST working and item movement.
 * Opening and period totals come from a TrialBalance and the lines from queries. moneyBook joins
 * several ledgers' statements into one dated list and recounts the running balance; gstWorking
 * reads only the trial balance. Amounts are signed with debit positive, and dates are compared as
 * YYYY-MM-DD text.
 */
#include "app/accounts/statements.h"

#include <algorithm>
#include <map>

namespace app::accounts {

namespace {

// Another ledger's signed amount on a voucher that also posts to the statement's ledger.
struct OtherEntry {
    std::int64_t ledgerId = 0;
    std::int64_t amount = 0;
};

std::int64_t magnitude(std::int64_t v) { return v < 0 ? -v : v; }

// A debit is answered by the largest credit and the other way round; the
// first of equal ones (by line) wins.
std::optional<std::int64_t> againstOf(std::int64_t amount, const std::vector<OtherEntry>& others) {
    const OtherEntry* best = nullptr;
    for (const auto& o : others) {
        // Entries on the same side are skipped, and a zero amount counts as the credit side, so it
        // is answered by the largest debit. The strict comparison keeps the first of equal sizes,
        // and the query's line order makes that the lowest line.
        if ((amount > 0) == (o.amount > 0)) continue;
        if (!best || magnitude(o.amount) > magnitude(best->amount)) best = &o;
    }
    if (!best) return std::nullopt;
    return best->ledgerId;
}

}  // namespace

LedgerStatement ledgerStatement(db::Conn& book, std::int64_t ledgerId, const std::string& from,
                                const std::string& to) {
    // Builds a trial balance for the range on every call; the other form reuses one.
    return ledgerStatement(book, trialBalance(book, from, to), ledgerId);
}

LedgerStatement ledgerStatement(db::Conn& book, const TrialBalance& tb, std::int64_t ledgerId) {
    LedgerStatement st;
    st.ledgerId = ledgerId;
    // A ledger missing from the trial balance keeps zero totals.
    if (const auto it = tb.lines.find(ledgerId); it != tb.lines.end()) {
        st.opening = it->second.opening;
        st.debit = it->second.debit;
        st.credit = it->second.credit;
        st.closing = it->second.closing;
    }
    const db::Params range{ledgerId, tb.from, tb.to};
    std::map<std::int64_t, std::vector<OtherEntry>> othersOf;
    // For each voucher that posts to this ledger in the range, collects every other ledger's
    // entries in line order, to find the counter ledger.
    for (const auto& r : book.select(R"(
            SELECT o.voucher_id, o.ledger_id, o.amount
            FROM ledger_entries o
            WHERE o.voucher_id IN (
                SELECT voucher_id
                FROM ledger_entries
                WHERE ledger_id = ?1
                  AND date >= ?2
                  AND date <= ?3)
              AND o.ledger_id <> ?1
            ORDER BY o.voucher_id, o.line_no, o.id)",
                                     range))
        othersOf[r["voucher_id"].toInt()].push_back({r["ledger_id"].toInt(), r["amount"].toInt()});

    // The running balance starts at the opening and adds each signed entry in date, voucher and
    // entry order: an opening of 1,000 followed by +500 and -200 gives 1,500 and then 1,300.
    Paise balance = st.opening;
    for (const auto& r : book.select(R"(
            SELECT e.id, e.voucher_id, e.date, e.amount, v.type, v.number, v.party_name, v.narration, v.status
            FROM ledger_entries e
            JOIN vouchers v ON v.id = e.voucher_id
            WHERE e.ledger_id = ?1
              AND e.date >= ?2
              AND e.date <= ?3
            ORDER BY e.date, e.voucher_id, e.id)",
                                     range)) {
        StatementLine line;
        line.entryId = r["id"].toInt();
        line.voucherId = r["voucher_id"].toInt();
        line.date = r["date"].toText();
        line.type = r["type"].toText();
        line.number = r["number"].toText();
        line.partyName = r["party_name"].textOr("");
        line.narration = r["narration"].textOr("");
        line.status = r["status"].toText();
        line.amount = Paise{r["amount"].toInt()};
        balance += line.amount;
        line.balance = balance;
        if (const auto it = othersOf.find(line.voucherId); it != othersOf.end()) {
            line.againstId = againstOf(line.amount.count(), it->second);
            // The counter ledger's name is filled in only when the chart knows it; the id is kept
            // either way.
            if (line.againstId)
                if (const auto* l = tb.chart.ledger(*line.againstId)) line.against = l->name;
        }
        st.lines.push_back(std::move(line));
    }
    return st;
}

DayBook dayBook(db::Conn& book, const std::string& from, const std::string& to) {
    DayBook out;
    // The figures cover the whole period, not only the rows kept.
    const auto totals = book.select(R"(
        SELECT count(*) AS n,
               coalesce(sum(CASE WHEN status = 'active'
                                  AND (type = 'sale' OR type = 'purchase' OR type = 'receipt' OR type = 'payment'
                                       OR type = 'contra' OR type = 'journal' OR type = 'credit_note' OR type = 'debit_note')
                                 THEN total ELSE 0 END), 0) AS turnover
        FROM vouchers
        WHERE deleted_at IS NULL
          AND date >= ?
          AND date <= ?)",
                                    {from, to});
    // The count includes cancelled vouchers; turnover counts only active vouchers of the listed
    // types.
    out.count = totals[0]["n"].toInt();
    out.turnover = Paise{totals[0]["turnover"].toInt()};
    // The newest vouchers are the ones a shop looks for, so a long period
    // keeps its latest rows and leaves out its oldest.
    for (const auto& r : book.select(R"(
            SELECT v.id, v.date, v.type, v.number, v.party_name, v.narration, v.status, v.total,
                   (SELECT e.ledger_id
                    FROM ledger_entries e
                    WHERE e.voucher_id = v.id
                    ORDER BY abs(e.amount) DESC, e.line_no, e.id
                    LIMIT 1) AS main_ledger
            FROM vouchers v
            WHERE v.deleted_at IS NULL
              AND v.date >= ?
              AND v.date <= ?
            ORDER BY v.date DESC, v.id DESC
            LIMIT ?)",
                                     {from, to, kDayBookRows})) {
        DayBookRow row;
        row.voucherId = r["id"].toInt();
        row.date = r["date"].toText();
        row.type = r["type"].toText();
        row.number = r["number"].toText();
        row.narration = r["narration"].textOr("");
        row.partyName = r["party_name"].textOr("");
        // The main ledger is the entry of largest absolute amount, with ties going to the lowest
        // line. It is kept only for vouchers without a party name.
        if (row.partyName.empty()) row.ledgerId = r["main_ledger"].optInt();
        row.cancelled = r["status"].toText() == "cancelled";
        row.amount = Paise{row.cancelled ? 0 : r["total"].toInt()};
        out.rows.push_back(std::move(row));
    }
    // Rows are fetched newest first so LIMIT drops the oldest, then reversed to read oldest first.
    std::reverse(out.rows.begin(), out.rows.end());
    // hidden is the number of counted vouchers that fell past the row limit.
    out.hidden = out.count - static_cast<std::int64_t>(out.rows.size());
    out.truncated = out.hidden > 0;
    if (out.truncated) out.notice = "dayBookOlderHidden";
    return out;
}

MoneyBookResult moneyBook(db::Conn& book, const TrialBalance& tb, MoneyBook which,
                          std::optional<std::int64_t> ledgerId) {
    MoneyBookResult out;
    const auto* group = tb.chart.groupByCode(which == MoneyBook::Cash ? "cash_in_hand" : "bank_accounts");
    // A given ledger is used alone. Otherwise every live ledger under the cash or bank group is
    // used, and none at all when the chart lacks that group.
    if (ledgerId) {
        out.ledgerIds.push_back(*ledgerId);
    } else if (group) {
        const auto tree = tb.chart.subtree(group->id);
        for (const auto& l : tb.chart.ledgers())
            if (!l.deleted() && tree.contains(l.groupId)) out.ledgerIds.push_back(l.id);
    }
    for (const auto id : out.ledgerIds) {
        auto st = ledgerStatement(book, tb, id);
        out.opening += st.opening;
        for (auto& line : st.lines) out.lines.push_back({id, std::move(line)});
    }
    // stable_sort keeps ledger order, and within a ledger the statement's own order, among lines
    // with the same date and voucher.
    std::stable_sort(out.lines.begin(), out.lines.end(), [](const auto& a, const auto& b) {
        if (a.line.date != b.line.date) return a.line.date < b.line.date;
        return a.line.voucherId < b.line.voucherId;
    });
    // Balances are recounted over the joined list, replacing each statement's own balance. An
    // opening of 2,000 across two ledgers followed by +300 and -100 gives 2,300 and then 2,200.
    Paise balance = out.opening;
    for (auto& l : out.lines) {
        // Zero amounts fall to moneyOut and change nothing.
        if (l.line.amount > Paise{0})
            out.moneyIn += l.line.amount;
        else
            out.moneyOut -= l.line.amount;
        balance += l.line.amount;
        l.line.balance = balance;
    }
    out.closing = balance;
    return out;
}

GstWorking gstWorking(const TrialBalance& tb) {
    GstWorking out;
    // Output ledgers are listed first, then input ones; any direction other than "input" counts as
    // output.
    for (const bool output : {true, false}) {
        for (const auto& l : tb.chart.ledgers()) {
            if (l.deleted() || l.gstKind.empty()) continue;
            if ((l.gstDirection != "input") != output) continue;
            GstLedgerLine line{l.id, output, {}};
            if (const auto it = tb.lines.find(l.id); it != tb.lines.end())
                line.totals = {it->second.opening, it->second.debit, it->second.credit, it->second.closing};
            // Output tax is the period's credit less debit and input credit the reverse, both
            // leaving the opening out. A ledger with no trial balance line is still listed, with
            // zeros.
            if (output)
                out.outputTax += line.totals.credit - line.totals.debit;
            else
                out.inputCredit += line.totals.debit - line.totals.credit;
            out.lines.push_back(line);
        }
    }
    return out;
}

std::vector<ItemMovementRow> itemMovement(db::Conn& book, const std::string& from,
                                          const std::string& to) {
    std::vector<ItemMovementRow> out;
    // The join stops at to, so later movements are ignored. Movements before from add to the
    // item's opening stock, and those inside the range split into in and out by sign. The LEFT
    // JOIN keeps items with no movements at zero.
    for (const auto& r : book.select(R"(
            SELECT i.id, i.name, u.code AS unit,
                   i.opening_stock + coalesce(sum(CASE WHEN m.date < ?1 THEN m.qty ELSE 0 END), 0) AS opening,
                   coalesce(sum(CASE WHEN m.date >= ?1 AND m.qty > 0 THEN m.qty ELSE 0 END), 0) AS qty_in,
                   coalesce(sum(CASE WHEN m.date >= ?1 AND m.qty < 0 THEN -m.qty ELSE 0 END), 0) AS qty_out
            FROM items i
            JOIN units u ON u.id = i.unit_id
            LEFT JOIN stock_movements m ON m.item_id = i.id AND m.date <= ?2
            WHERE i.kind = 'goods'
              AND i.deleted_at IS NULL
            GROUP BY i.id
            ORDER BY lower(i.name), i.id)",
                                     {from, to})) {
        ItemMovementRow row;
        row.itemId = r["id"].toInt();
        row.name = r["name"].toText();
        row.unit = r["unit"].toText();
        row.opening = MilliQty{r["opening"].toInt()};
        row.in = MilliQty{r["qty_in"].toInt()};
        row.out = MilliQty{r["qty_out"].toInt()};
        // Items with nothing to show are left out. Closing is opening plus in less out: 5 + 3 - 2
        // gives 6.
        if (row.opening == MilliQty{0} && row.in == MilliQty{0} && row.out == MilliQty{0}) continue;
        row.closing = row.opening + row.in - row.out;
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace app::accounts
