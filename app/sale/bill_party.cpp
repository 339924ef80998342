/*
 * Reads one live party into a BillParty for the bill screen: name, state, limit and ledger balance
 * in one query, then the rates of its price list.
 */
#include "app/sale/bill_party.h"

#include "app/stock/rates.h"

namespace app::sale {

std::optional<BillParty> loadBillParty(db::Conn& book, std::int64_t partyId, std::optional<std::int64_t> ownVoucher) {
    // The balance is the opening balance plus the ledger's entries, minus those of ownVoucher.
    // Without one, voucher ids are compared with -1, and IS NOT still counts entries that have no
    // voucher. The two bound values follow the order of the placeholders.
    const auto rows = book.select(R"(
        SELECT p.name, p.state_code, p.price_list_id, p.credit_limit,
               l.opening_balance
               + (SELECT coalesce(sum(e.amount), 0)
                  FROM ledger_entries e
                  WHERE e.ledger_id = l.id
                    AND e.voucher_id IS NOT coalesce(?, -1)) AS balance
        FROM parties p
        JOIN ledgers l ON l.id = p.ledger_id
        WHERE p.id = ?
          AND p.deleted_at IS NULL)",
                                  {ownVoucher ? db::Value(*ownVoucher) : db::Value(), partyId});
    // An unknown or deleted party yields nothing.
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    BillParty party;
    party.id = partyId;
    party.name = r["name"].textOr("");
    party.stateCode = r["state_code"].textOr("");
    party.priceListId = r["price_list_id"].optInt();
    if (const auto limit = r["credit_limit"].optInt()) party.creditLimit = Paise{*limit};
    party.balance = Paise{r["balance"].toInt()};
    party.listRates = stock::priceListRates(book, party.priceListId);
    return party;
}

}  // namespace app::sale
