/*
 * Works out signed balances and looks up ledgers for the accounts screens. A single ledger's
 * balance is summed straight from its entries. The list over all parties instead reads the monthly
 * debit and credit totals, so one grouped query serves every party. systemLedgerIds only hands the
 * lookup on to the posting rules.
 */
#include "app/accounts/balances.h"

namespace app::accounts {

posting::SystemLedgers systemLedgerIds(db::Conn& book) { return posting::readSystemLedgers(book); }

// With no ORDER BY, several ledgers sharing a code give whichever row comes first.
std::optional<std::int64_t> ledgerIdByCode(db::Conn& book, std::string_view code) {
    const auto rows = book.select(R"(
        SELECT id
        FROM ledgers
        WHERE code = ?)",
                                  {code});
    if (rows.empty()) return std::nullopt;
    return rows[0]["id"].toInt();
}

// Month totals would save little here: one ledger's entries are one range of
// the (ledger_id, date, amount) index, read without touching the table.
Paise ledgerBalance(db::Conn& book, std::int64_t ledgerId) {
    const auto rows = book.select(R"(
        SELECT l.opening_balance + coalesce((SELECT sum(e.amount) FROM ledger_entries e WHERE e.ledger_id = l.id), 0) AS balance
        FROM ledgers l
        WHERE l.id = ?)",
                                  {ledgerId});
    // An unknown ledger id gives 0. A ledger without entries gives its opening balance, because
    // the sum is coalesced to 0.
    return Paise{rows.empty() ? 0 : rows[0]["balance"].toInt()};
}

Paise partyBalance(db::Conn& book, std::int64_t partyId) {
    const auto rows = book.select(R"(
        SELECT ledger_id
        FROM parties
        WHERE id = ?)",
                                  {partyId});
    // An unknown party returns 0 without a second query. Otherwise the party's ledger decides the
    // balance.
    return rows.empty() ? Paise{0} : ledgerBalance(book, rows[0]["ledger_id"].toInt());
}

std::vector<PartyBalance> partyBalances(db::Conn& book) {
    std::vector<PartyBalance> out;
    // The balance is opening plus debit minus credit from the month totals. A party whose ledger
    // row or totals are missing counts 0 for that part. Deleted parties are left out, and equal
    // balances fall back to party id order.
    for (const auto& r : book.select(R"(
            SELECT p.id, p.ledger_id, p.name, p.name_local, p.phone, p.kind,
                   coalesce(l.opening_balance, 0) + coalesce(t.total, 0) AS balance
            FROM parties p
            LEFT JOIN ledgers l ON l.id = p.ledger_id
            LEFT JOIN (
                SELECT ledger_id, sum(debit) - sum(credit) AS total
                FROM ledger_month_totals
                GROUP BY ledger_id
            ) t ON t.ledger_id = p.ledger_id
            WHERE p.deleted_at IS NULL
            ORDER BY balance DESC, p.id)")) {
        // A NULL local name or phone becomes an empty string.
        out.push_back({r["id"].toInt(), r["ledger_id"].toInt(), r["name"].toText(),
                       r["name_local"].textOr(""), r["phone"].textOr(""), r["kind"].toText(),
                       Paise{r["balance"].toInt()}});
    }
    return out;
}

}  // namespace app::accounts
