#include "app/sale/bill_party.h"

#include <gtest/gtest.h>

#include "app/sale/sale_save.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::sale {
namespace {

// The balance a bill shows for its customer: what they owe now, and, while
// that very bill is being changed, what they owed without it, so the bill
// is not counted twice in the udhaar limit.
TEST(BillParty, BalanceWithAndWithoutTheBillBeingChanged) {
    tarlo::test::CompanyBook book;
    book.create();
    const auto owner = book.count("SELECT id FROM users");
    std::int64_t party = 0, soap = 0;
    book.tx([&](db::Tx& tx) {
        soap = tarlo::test::addItem(tx, {.name = "Soap", .openingStock = 10000});
        party = tarlo::test::addParty(tx, {.name = "Ramesh", .stateCode = "27"});
        tx.execute("UPDATE parties SET credit_limit = 500000 WHERE id = ?", {party});
        tx.execute("UPDATE ledgers SET opening_balance = 12000 WHERE id = (SELECT ledger_id FROM parties WHERE id = ?)",
                   {party});
    });
    SaleState s;
    s.date = "2026-12-14";
    s.partyId = party;
    s.partyName = "Ramesh";
    s.pay = Pay::Credit;
    posting::TradeInput in;
    in.type = posting::VoucherType::Sale;
    in.date = s.date;
    in.partyId = party;
    in.lines.push_back({.itemId = soap, .qty = MilliQty{2000}, .rate = Paise{5000}});
    const auto saved = book.tx([&](db::Tx& tx) {
        return saveSale(tx, SaveRequest{in, s, {}, "sale:k"}, owner, book.clock);
    });

    const auto now = book.session([&](db::Session& ss) { return loadBillParty(ss, party); });
    ASSERT_TRUE(now);
    EXPECT_EQ(now->balance, Paise{12000 + 10000});
    EXPECT_EQ(now->creditLimit, Paise{500000});
    EXPECT_EQ(now->stateCode, "27");
    EXPECT_TRUE(now->listRates.empty());
    const auto without = book.session([&](db::Session& ss) { return loadBillParty(ss, party, saved.voucherId); });
    EXPECT_EQ(without->balance, Paise{12000});

    book.exec("UPDATE parties SET deleted_at = '2026-12-14' WHERE id = " + std::to_string(party));
    EXPECT_FALSE(book.session([&](db::Session& ss) { return loadBillParty(ss, party); }));
}

}  // namespace
}  // namespace app::sale
