/*
 * Exercises the openers against a real company book. SetUp creates it with two items and a party,
 * and post() writes vouchers through the same posting code the app uses. The first test checks
 * that earlier returns are netted item by item, and that cancelled returns and returns of other
 * bills are ignored. The second checks each opener's type, date, payment choice and source link.
 */
#include "app/sale/returns.h"

#include <gtest/gtest.h>

#include "app/posting/voucher_posting.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::sale {
namespace {

using posting::LineInput;
using posting::TradeInput;
using posting::VoucherType;

// Quantities are thousandths and money is paise, so line(rice, 3000, 5000, 600) is 3 kg at 5000
// paise with 600 off.
LineInput line(std::int64_t itemId, std::int64_t qty, std::int64_t rate,
               std::int64_t discount = 0) {
    LineInput l;
    l.itemId = itemId;
    l.qty = MilliQty{qty};
    l.rate = Paise{rate};
    l.discount = Paise{discount};
    return l;
}

class Returns : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        book.tx([&](db::Tx& tx) {
            rice = tarlo::test::addItem(
                tx, {.name = "Rice", .unitCode = "kg", .gstRate = 500, .openingStock = 90000});
            dal = tarlo::test::addItem(tx, {.name = "Dal", .gstRate = 500, .openingStock = 90000});
            ramesh = tarlo::test::addParty(tx, {.name = "Ramesh", .stateCode = "27"});
        });
        userId = book.count("SELECT id FROM users");
    }

    std::int64_t post(VoucherType type, std::vector<LineInput> lines,
                      std::optional<std::int64_t> reference = {},
                      std::optional<std::int64_t> party = {}) {
        TradeInput in;
        in.type = type;
        in.date = "2026-12-14";
        in.partyId = party;
        in.lines = std::move(lines);
        in.referenceVoucherId = reference;
        if (!party) {
            // A walk-in pays on the spot: price it as a party's first, then pay the total.
            TradeInput priced = in;
            priced.partyId = ramesh;
            // buildPosting only prices the voucher in a read session; its total becomes the single
            // cash payment, so the walk-in bill is fully paid.
            const auto built =
                book.session([&](db::Session& s) { return posting::buildPosting(s, priced); });
            in.payments.push_back(
                {.mode = posting::PaymentMode::Cash, .amount = built.header.total});
        }
        return book
            .tx([&](db::Tx& tx) {
                return posting::createVoucher(tx, in, {.userId = userId}, book.clock);
            })
            .id;
    }
    // Bill line ids in line order, to match against returnableQuantities keys and returnOfLine.
    std::vector<std::int64_t> lineIds(std::int64_t voucherId) {
        std::vector<std::int64_t> out;
        for (const auto& r : book.select(
                 "SELECT id FROM voucher_lines WHERE voucher_id = ? ORDER BY line_no", {voucherId}))
            out.push_back(r["id"].toInt());
        return out;
    }

    tarlo::test::CompanyBook book;
    std::int64_t rice = 0, dal = 0, ramesh = 0, userId = 0;
};

TEST_F(Returns, OnlyWhatIsLeftAfterEarlierReturnsComesBack) {
    // Two rice lines around a dal line, so a rice return must skip the dal line to reach the
    // third.
    const auto bill =
        post(VoucherType::Sale,
             {line(rice, 3000, 5000, 600), line(dal, 2000, 9000), line(rice, 2000, 5000, 400)},
             std::nullopt, ramesh);
    const auto ids = lineIds(bill);
    // Two returns of rice: 4 kg takes all of the first line and 1 of the
    // third, then 0.5 kg more from the third.
    post(VoucherType::CreditNote, {line(rice, 4000, 5000)}, bill, ramesh);
    post(VoucherType::CreditNote, {line(rice, 500, 5000)}, bill, ramesh);
    // A cancelled return gives nothing back, nor does a return of another bill.
    const auto cancelled = post(VoucherType::CreditNote, {line(dal, 2000, 9000)}, bill, ramesh);
    book.tx(
        [&](db::Tx& tx) { posting::cancelVoucher(tx, cancelled, {.userId = userId}, book.clock); });
    const auto other = post(VoucherType::Sale, {line(dal, 5000, 9000)});
    post(VoucherType::CreditNote, {line(dal, 5000, 9000)}, other);

    const auto left = book.session([&](db::Session& s) { return returnableQuantities(s, bill); });
    // Rice sold 3 + 2 kg and returned 4.5 kg leaves 0 and 0.5; dal keeps its 2 kg because its only
    // return was cancelled.
    EXPECT_EQ(left, (std::map<std::int64_t, MilliQty>{
                        {ids[0], MilliQty{0}}, {ids[1], MilliQty{2000}}, {ids[2], MilliQty{500}}}));

    const auto opened =
        book.session([&](db::Session& s) { return openReturn(s, bill, book.clock); });
    ASSERT_TRUE(opened);
    const SaleState& s = opened->state;
    EXPECT_EQ(s.type, DocType::CreditNote);
    EXPECT_EQ(s.sourceId, bill);
    EXPECT_FALSE(s.editingId);
    EXPECT_EQ(s.pay, Pay::Credit) << "the return lowers the party's udhaar";
    EXPECT_EQ(s.discountValue, 0);
    ASSERT_EQ(s.lines.size(), 2U) << "the first line has nothing left";
    EXPECT_EQ(s.lines[0].returnOfLine, ids[1]);
    EXPECT_EQ(s.lines[0].qty, MilliQty{2000});
    EXPECT_EQ(s.lines[0].maxQty, MilliQty{2000});
    EXPECT_EQ(s.lines[1].returnOfLine, ids[2]);
    EXPECT_EQ(s.lines[1].maxQty, MilliQty{500});
    // The stored discount is the whole line's 400 paise on 2 kg, though only 0.5 kg is left to
    // return.
    EXPECT_EQ(s.lines[1].storedDiscount, Paise{400});
    EXPECT_EQ(s.lines[1].storedQty, MilliQty{2000}) << "discounts share by the bill's own quantity";
    EXPECT_NE(s.lines[0].key, s.lines[1].key);
    EXPECT_EQ(opened->mode.mode, Mode::Return);
    EXPECT_TRUE(opened->mode.priceInclusive);
}

TEST_F(Returns, OpenersSetTypeDatePaymentAndSource) {
    const auto walkIn = post(VoucherType::Sale, {line(dal, 1000, 9000)});
    // Changing the row directly shows that an edit reads the stored date and name rather than
    // today's.
    book.exec("UPDATE vouchers SET date = '2026-12-01', party_name = 'Asha' WHERE id = " +
              std::to_string(walkIn));
    const auto order = post(VoucherType::SalesOrder, {line(dal, 1000, 9000)}, std::nullopt, ramesh);

    const auto open = [&](auto&& opener) {
        return *book.session([&](db::Session& s) { return opener(s); });
    };
    const OpenedBill edit = open([&](db::Session& s) { return openEdit(s, walkIn, book.clock); });
    EXPECT_EQ(edit.state.date, "2026-12-01");
    EXPECT_EQ(edit.state.editingId, walkIn);
    EXPECT_EQ(edit.state.walkInName, "Asha");
    // One cash row covering the total opens as Cash, with the split holding the amount.
    EXPECT_EQ(edit.state.pay, Pay::Cash);
    EXPECT_EQ(edit.state.split.cash, Paise{9000});
    EXPECT_EQ(edit.mode.editDate, "2026-12-01");
    EXPECT_EQ(edit.mode.editVersion, 1);

    const OpenedBill walkInReturn =
        open([&](db::Session& s) { return openReturn(s, walkIn, book.clock); });
    EXPECT_EQ(walkInReturn.state.pay, Pay::Cash) << "no party: money back in hand";
    // The return takes the clock's day, not the bill's changed date.
    EXPECT_EQ(walkInReturn.state.date, "2026-12-14");

    const OpenedBill converted =
        open([&](db::Session& s) { return openConvert(s, order, DocType::Sale, book.clock); });
    EXPECT_EQ(converted.state.type, DocType::Sale);
    EXPECT_EQ(converted.state.sourceId, order);
    // Converting a party's order into a sale starts on udhaar; the challan below, from the same
    // order, starts on cash.
    EXPECT_EQ(converted.state.pay, Pay::Credit);
    EXPECT_FALSE(converted.state.lines[0].storedDiscount)
        << "a new document spreads its discount afresh";
    const OpenedBill challan = open([&](db::Session& s) {
        return openConvert(s, order, DocType::DeliveryChallan, book.clock);
    });
    EXPECT_EQ(challan.state.pay, Pay::Cash);

    const OpenedBill repeat =
        open([&](db::Session& s) { return openRepeat(s, walkIn, book.clock); });
    EXPECT_EQ(repeat.state.type, DocType::Sale);
    EXPECT_FALSE(repeat.state.sourceId);
    EXPECT_EQ(repeat.mode.repeatOf, walkIn);
    EXPECT_EQ(repeat.state.pay, Pay::Cash);
    // The repeat starts with an empty split even though the old bill was paid in cash.
    EXPECT_EQ(repeat.state.split, SplitAmounts{});

    // An id with no voucher row opens nothing.
    EXPECT_FALSE(book.session([&](db::Session& s) { return openEdit(s, 9999, book.clock); }));
}

}  // namespace
}  // namespace app::sale
