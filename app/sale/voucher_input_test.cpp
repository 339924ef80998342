/*
 * Tests the save path end to end against a real company book. The fixture adds rice, soap and a
 * party. save runs the same steps as the screen: it computes totals, builds the input, carries
 * free goods, then creates or edits the voucher. The cases check that an unchanged edit keeps
 * every figure, that a raised discount spreads only the raise, that half a return refunds half the
 * line, and where free goods land.
 */
#include "app/sale/voucher_input.h"

#include <gtest/gtest.h>

#include "app/company/settings.h"
#include "app/posting/voucher_posting.h"
#include "app/sale/bill_settings.h"
#include "app/sale/returns.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::sale {
namespace {

class SaveInput : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        book.tx([&](db::Tx& tx) {
            rice = tarlo::test::addItem(
                tx, {.name = "Rice", .unitCode = "kg", .gstRate = 500, .openingStock = 90000});
            soap =
                tarlo::test::addItem(tx, {.name = "Soap", .gstRate = 1800, .openingStock = 90000});
            ramesh = tarlo::test::addParty(tx, {.name = "Ramesh", .stateCode = "27"});
        });
        // count gives a query's single value, as the stock sum further down shows, so this reads a
        // user's id.
        userId = book.count("SELECT id FROM users");
        items = book.session([&](db::Session& s) { return loadBillingItems(s, "2026-12-14"); });
    }

    // itemId must be one loaded into items, since the result of findItem is dereferenced directly.
    SaleLine lineOf(std::int64_t itemId, std::int64_t qty, std::int64_t rate) {
        const BillingItem* item = findItem(items, itemId);
        SaleLine l;
        l.key = newKey();
        l.itemId = itemId;
        l.name = item->name;
        l.unit = item->unit;
        // Quantities are in thousandths and rates in paise: lineOf(rice, 2000, 5000) is 2 kg at
        // ₹50.
        l.qty = MilliQty{qty};
        l.rate = l.baseRate = Paise{rate};
        l.gstRate = item->gstRate;
        return l;
    }
    std::string newKey() { return "k" + std::to_string(++m_keys); }

    PricingContext pricing(const ModeInfo& mode) {
        const BillSettings s = book.session([&](db::Session& db) { return loadBillSettings(db); });
        return pricingFor(mode, s.priceInclusive, s.roundOff, "27", "27");
    }
    std::int64_t save(const SaleState& state, const ModeInfo& mode,
                      const std::vector<CarriedOffer>& offers = {}) {
        const PricingContext p = pricing(mode);
        posting::TradeInput in = voucherInput(state, computeTotals(state, p, offers), p, "Walk-in");
        carryFreeGoods(in, offers, items);
        // A state opened for edit carries editingId, which sends the input to editVoucher and
        // returns that same id.
        if (state.editingId) {
            book.tx([&](db::Tx& tx) {
                posting::editVoucher(tx, *state.editingId, in, {.reason = "test", .userId = userId},
                                     book.clock);
            });
            return *state.editingId;
        }
        return book
            .tx([&](db::Tx& tx) {
                return posting::createVoucher(tx, in, {.userId = userId}, book.clock);
            })
            .id;
    }
    void setting(const char* key, bool value) {
        book.session([&](db::Session& s) { company::writeSetting(s, key, value, book.clock); });
    }
    // A party's bill: 2 kg rice and 2 soaps with ₹5 bill discount and a ₹10
    // offer on the soap alone.
    std::int64_t offerBill() {
        SaleState s;
        s.date = "2026-12-14";
        s.partyId = ramesh;
        s.pay = Pay::Credit;
        s.lines = {lineOf(rice, 2000, 5000), lineOf(soap, 2000, 11800)};
        // 500 paise is the ₹5 bill discount; the offer's Paise{1000} is the ₹10 on soap.
        s.discountValue = 500;
        return save(
            s, {},
            {{{.offerId = 1, .name = "Soap offer", .discount = Paise{1000}, .itemId = soap}, {1}}});
    }
    // One row holds the header figures and every line's discount/taxable/total joined by spaces,
    // so a single equality compares the whole bill.
    db::Rows figures(std::int64_t voucherId) {
        return book.select(R"(
            SELECT v.gross, v.discount, v.taxable, v.cgst, v.sgst, v.round_off, v.total, v.price_inclusive,
                   group_concat(l.discount || '/' || l.taxable || '/' || l.total, ' ') AS lines
            FROM vouchers v
            JOIN voucher_lines l ON l.voucher_id = v.id
            WHERE v.id = ?
            GROUP BY v.id)",
                           {voucherId});
    }

    tarlo::test::CompanyBook book;
    std::vector<BillingItem> items;
    std::int64_t rice = 0, soap = 0, ramesh = 0, userId = 0;

private:
    int m_keys = 0;
};

TEST_F(SaveInput, SavingAChangedBillUntouchedChangesNoTax) {
    const auto bill = offerBill();
    const auto before = figures(bill);

    // Today's settings differ from the day of the bill; the change must not
    // re-price it under them, nor spread the soap's offer over the rice.
    setting("billing.price_inclusive", false);
    // Both settings are flipped after the bill is saved, so any re-pricing on edit would show up
    // as a changed figure.
    setting("billing.round_off", false);
    const auto opened = book.session([&](db::Session& s) { return openEdit(s, bill, book.clock); });
    ASSERT_TRUE(opened);
    // On opening, the ₹10 offer joins the ₹5 bill discount: 500 + 1000 = 1500 paise.
    EXPECT_EQ(opened->state.discountValue, 1500);
    save(opened->state, opened->mode);
    // Saving without offers must reproduce each stored line discount rather than respread 1500
    // over both items.
    EXPECT_EQ(figures(bill), before);
}

TEST_F(SaveInput, AChangedBillKeepsLineDiscountsAndSpreadsOnlyARaise) {
    const auto bill = offerBill();
    auto opened = *book.session([&](db::Session& s) { return openEdit(s, bill, book.clock); });
    const PricingContext p = pricing(opened.mode);
    // 2500 - 1500 = 1000 paise raised; the checks below confirm that the lines' increases over
    // their stored discounts add up to exactly that.
    opened.state.discountValue = 2500;  // ₹10 more
    const BillTotals raised = computeTotals(opened.state, p);
    EXPECT_EQ(raised.discount, Paise{2500});
    EXPECT_EQ(raised.lineDiscounts[1] - *opened.state.lines[1].storedDiscount +
                  (raised.lineDiscounts[0] - *opened.state.lines[0].storedDiscount),
              Paise{1000});
    EXPECT_GT(raised.lineDiscounts[1], *opened.state.lines[1].storedDiscount);

    opened.state.discountValue = 0;  // the cashier took the discount off
    const BillTotals none = computeTotals(opened.state, p);
    // Setting zero drops even the stored offer share, so both lines go to zero.
    EXPECT_EQ(none.lineDiscounts, (std::vector<Paise>{Paise{0}, Paise{0}}));
}

TEST_F(SaveInput, HalfAReturnRefundsHalfOfWhatWasPaidForTheLine) {
    const auto bill = offerBill();
    const auto soapLine = book.select(
        "SELECT discount, total FROM voucher_lines WHERE voucher_id = ? AND item_id = ?",
        {bill, soap});
    auto opened = *book.session([&](db::Session& s) { return openReturn(s, bill, book.clock); });
    SaleState& s = opened.state;
    // Keeps only the soap line, then returns one of its two units.
    std::erase_if(s.lines, [&](const SaleLine& l) { return l.itemId != soap; });
    s.lines[0].qty = MilliQty{1000};
    const BillTotals totals = computeTotals(s, pricing(opened.mode));
    // Half the soap line's stored discount, within half a paisa of rounding.
    EXPECT_NEAR(static_cast<double>(totals.lineDiscounts[0].count()),
                soapLine[0]["discount"].toInt() / 2.0, 0.5);

    const auto credit = save(s, opened.mode);
    const auto refunded =
        book.select("SELECT discount, total FROM voucher_lines WHERE voucher_id = ?", {credit});
    // The refund's total is half the sold line's total, within one paisa.
    EXPECT_NEAR(static_cast<double>(refunded[0]["total"].toInt()),
                soapLine[0]["total"].toInt() / 2.0, 1.0);
    EXPECT_EQ(book.select("SELECT reference_voucher_id FROM vouchers WHERE id = ?", {credit})[0]
                  .at(0)
                  .toInt(),
              bill);
}

TEST_F(SaveInput, FreeGoodsRideOnTheItemsLineOrOnALineOfTheirOwn) {
    SaleState s;
    s.date = "2026-12-14";
    // Blank walk-in text trims to empty, so the party name comes from the Walk-in setting that
    // save passes.
    s.walkInName = "  ";
    s.lines = {lineOf(soap, 3000, 11800)};
    s.extras.note = "  thank you ";
    // Offer 1 gives one soap on the existing soap line; offer 2 has no bought item, so its two kg
    // of rice need a new line.
    const std::vector<CarriedOffer> offers{
        {{.offerId = 1,
          .name = "Buy 3 get 1",
          .itemId = soap,
          .freeItemId = soap,
          .freeQty = MilliQty{1000}},
         {0}},
        {{.offerId = 2, .name = "Rice free", .freeItemId = rice, .freeQty = MilliQty{2000}}, {0}},
    };
    const auto id = save(s, {}, offers);
    const auto lines = book.select(
        "SELECT item_id, qty, free_qty, rate FROM voucher_lines WHERE voucher_id = ? ORDER BY "
        "line_no",
        {id});
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0]["free_qty"].toInt(), 1000);
    EXPECT_EQ(lines[1]["item_id"].toInt(), rice);
    EXPECT_EQ(lines[1]["qty"].toInt(), 0);
    EXPECT_EQ(lines[1]["free_qty"].toInt(), 2000);
    // A free-only line still moves stock: the rice movements sum to minus two kg.
    EXPECT_EQ(
        book.count("SELECT sum(qty) FROM stock_movements WHERE voucher_id = ? AND item_id = ?",
                   {id, rice}),
        -2000);
    const auto head =
        book.select("SELECT party_name, narration, paid, total FROM vouchers WHERE id = ?", {id});
    EXPECT_EQ(head[0]["party_name"].toText(), "Walk-in");
    EXPECT_EQ(head[0]["narration"].toText(), "thank you");
    // The walk-in bill is recorded as paid in full.
    EXPECT_EQ(head[0]["paid"].toInt(), head[0]["total"].toInt());
}

}  // namespace
}  // namespace app::sale
