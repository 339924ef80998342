/*
 * Runs savePurchase and its neighbours against a fresh company book. The fixture adds two items, a
 * supplier in the shop's state and one in another, and staff and CA users beside the owner.
 * Helpers build lines and bills and run each save in its own transaction, so a throw rolls that
 * save back. The tests cover GST postings, payment status, rights, rollback of batches, return
 * caps, undo, drafts and supplier lookup.
 */
#include "app/purchase/purchase_save.h"

#include <gtest/gtest.h>

#include "app/core/errors.h"
#include "app/purchase/purchase_bills.h"
#include "app/purchase/purchase_drafts.h"
#include "app/stock/stock_levels.h"
#include "app/users/users.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::purchase {
namespace {

using tarlo::test::PartyKind;

class PurchaseSave : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        // book.count gives the first value of the first row, so this is the owner's id.
        owner = book.count("SELECT id FROM users");
        book.tx([&](db::Tx& tx) {
            rice = tarlo::test::addItem(tx, {.name = "Rice", .unitCode = "kg", .gstRate = 500});
            soap = tarlo::test::addItem(tx, {.name = "Soap", .gstRate = 1800});
            gupta = tarlo::test::addParty(
                tx, {.name = "Gupta Traders", .stateCode = "27", .kind = PartyKind::Supplier});
            delhi = tarlo::test::addParty(
                tx, {.name = "Delhi Mills", .stateCode = "07", .kind = PartyKind::Supplier});
            // The tests pass "1234" as the owner's PIN when staff or CA lack a right.
            staff = users::createUser(tx, owner, "Ravi", users::Role::Staff, "2222",
                                      users::DetailedView::No, book.clock);
            ca = users::createUser(tx, owner, "Mehta CA", users::Role::Ca, "3333",
                                   users::DetailedView::No, book.clock);
        });
    }

    // qty is in thousandths (1000 is one unit), rate in paise, gst in basis points (500 is 5%).
    // The name is chosen only between the two fixture items.
    Line line(std::int64_t item, std::int64_t qty, std::int64_t rate, std::int64_t gst = 0) {
        Line l;
        l.itemId = item;
        l.name = item == rice ? "Rice" : "Soap";
        l.qty = MilliQty{qty};
        l.rate = Paise{rate};
        l.gstRate = BasisPoints{gst};
        return l;
    }

    // Dated 2026-12-14; the rights test treats 2026-12-13 as yesterday.
    State bill(std::int64_t party, std::vector<Line> lines) {
        State s = newState(Kind::Purchase, "2026-12-14");
        s.partyId = party;
        s.partyName = "Supplier";
        s.billNo = "GT-101";
        s.lines = std::move(lines);
        return s;
    }

    // The shop's state code is fixed at "27", so gupta ("27") posts within the state and delhi
    // ("07") across states.
    SaveResult save(const State& s, std::int64_t user, std::string draftKey = {},
                    std::optional<std::int64_t> editing = std::nullopt,
                    std::optional<std::string> pin = std::nullopt) {
        SaveRequest r;
        r.state = s;
        r.draftKey = std::move(draftKey);
        r.editingId = editing;
        r.ownerPin = std::move(pin);
        r.shopStateCode = "27";
        r.supplierStateCode =
            book.select("SELECT state_code FROM parties WHERE id = ?", {*s.partyId})[0]["state_code"]
                .textOr("");
        return book.tx([&](db::Tx& tx) { return savePurchase(tx, r, user, book.clock); });
    }

    // Gives "" when nothing throws. Exceptions other than AppError propagate.
    std::string errorKey(const std::function<void()>& f) {
        try {
            f();
        } catch (const AppError& e) {
            return e.key();
        }
        return "";
    }

    // Sums one ledger's entries on one voucher; COALESCE makes it 0 when there are none.
    std::int64_t ledgerSum(const std::string& code, std::int64_t voucherId) {
        return book.count(R"(
            SELECT COALESCE(sum(e.amount), 0)
            FROM ledger_entries e
            JOIN ledgers l ON l.id = e.ledger_id
            WHERE l.code = ? AND e.voucher_id = ?)",
                          {code, voucherId});
    }

    tarlo::test::CompanyBook book;
    std::int64_t owner = 0, staff = 0, ca = 0, rice = 0, soap = 0, gupta = 0, delhi = 0;
};

// 10 kg × ₹42.50 = ₹425.00, and 5% of it is ₹21.25, so 2125 paise of IGST. Soap: 3 × ₹10.00 =
// ₹30.00 at 18% = ₹5.40, split 270 and 270.
TEST_F(PurchaseSave, PostsInputGstRaisesStockAndRemembersTheBuyingRate) {
    // 10 kg at ₹42.50 with 5% from another state: IGST only.
    const auto inter = save(bill(delhi, {line(rice, 10000, 4250, 500)}), owner);
    EXPECT_EQ(ledgerSum("input_igst", inter.voucherId), 2125);
    EXPECT_EQ(ledgerSum("input_cgst", inter.voucherId), 0);
    EXPECT_EQ(inter.total, Paise{44600});  // 446.25 rounded to the rupee
    EXPECT_EQ(book.count("SELECT purchase_rate FROM items WHERE id = ?", {rice}), 4250);
    EXPECT_EQ(book.session([&](db::Conn& c) { return stock::itemStock(c, rice); }), MilliQty{10000});

    const auto intra = save(bill(gupta, {line(soap, 3000, 1000, 1800)}), owner);
    EXPECT_EQ(ledgerSum("input_cgst", intra.voucherId), 270);
    EXPECT_EQ(ledgerSum("input_sgst", intra.voucherId), 270);
    EXPECT_EQ(ledgerSum("input_igst", intra.voucherId), 0);
    const auto v = book.select("SELECT type, ref_no, price_inclusive FROM vouchers WHERE id = ?",
                               {intra.voucherId});
    EXPECT_EQ(v[0]["type"].toText(), "purchase");
    EXPECT_EQ(v[0]["ref_no"].toText(), "GT-101");
    EXPECT_EQ(v[0]["price_inclusive"].toInt(), 0);
}

// One soap at ₹1000 with ₹600 paid leaves ₹400, which shows as −40000 because the shop owes it.
TEST_F(PurchaseSave, CashPaidPartlyLeavesTheRestOnTheSuppliersUdhaar) {
    State s = bill(gupta, {line(soap, 1000, 100000)});
    s.pay = Pay::Cash;
    s.paid = Paise{60000};
    const auto saved = save(s, owner);
    EXPECT_EQ(book.count("SELECT paid FROM vouchers WHERE id = ?", {saved.voucherId}), 60000);
    EXPECT_EQ(book.session([&](db::Conn& c) { return supplierBalance(c, gupta); }), Paise{-40000});
    const auto rows = book.session([&](db::Conn& c) {
        return listPurchaseBills(c, {.partyId = gupta, .includeCancelled = true});
    });
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(billStatus(rows[0]).status, BillStatus::Left);
    EXPECT_EQ(billStatus(rows[0]).left, Paise{40000});
}

TEST_F(PurchaseSave, RightsAreCheckedInsideTheSave) {
    const State s = bill(gupta, {line(soap, 1000, 100)});
    // A CA is refused both with and without the owner's PIN.
    EXPECT_EQ(errorKey([&] { save(s, ca); }), "notAllowed");
    EXPECT_EQ(errorKey([&] { save(s, ca, {}, std::nullopt, "1234"); }), "notAllowed")
        << "an owner's PIN does not make a CA post";
    const auto made = save(s, staff);
    EXPECT_GT(made.voucherId, 0);

    // Yesterday's bill: staff may not change it without the owner.
    State old = s;
    old.date = "2026-12-13";
    const auto yesterday = save(old, owner);
    old.lines[0].qty = MilliQty{2000};
    // The refusal leaves the line at its old quantity of 1000.
    EXPECT_EQ(errorKey([&] { save(old, staff, {}, yesterday.voucherId); }), "notAllowed");
    EXPECT_EQ(book.count("SELECT qty FROM voucher_lines WHERE voucher_id = ?", {yesterday.voucherId}),
              1000);
    save(old, staff, {}, yesterday.voucherId, "1234");
    EXPECT_EQ(book.count("SELECT qty FROM voucher_lines WHERE voucher_id = ?", {yesterday.voucherId}),
              2000);
}

// A rate of 0 is refused before the batch B1 is written.
TEST_F(PurchaseSave, ValidationWritesNothing) {
    State s = bill(gupta, {line(soap, 1000, 0)});
    s.lines[0].batchNo = "B1";
    EXPECT_EQ(errorKey([&] { save(s, owner); }), "lineNoRate");
    EXPECT_EQ(book.count("SELECT count(*) FROM item_batches"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM vouchers"), 0);
}

// The locked year makes the voucher fail after ensureBatches has run. Rollback keeps the batch's
// expiry and rate and the item's buying rate unchanged.
TEST_F(PurchaseSave, BatchesChangeOnlyWhenTheSaveCommits) {
    State first = bill(gupta, {line(rice, 1000, 4000)});
    first.lines[0].batchNo = "R-1";
    first.lines[0].expiry = "2027-01-01";
    save(first, owner);
    const auto batch = [&] {
        return book.select("SELECT id, expiry_date, purchase_rate FROM item_batches WHERE batch_no = 'R-1'");
    };
    ASSERT_EQ(batch().size(), 1u);

    // The same batch again, refused after the batches were written: in a
    // locked year the engine refuses the voucher.
    State again = first;
    again.lines[0].rate = Paise{4500};
    again.lines[0].expiry = "2027-06-01";
    book.exec("UPDATE financial_years SET is_locked = 1");
    EXPECT_THROW(save(again, owner), std::exception);
    EXPECT_EQ(batch()[0]["expiry_date"].toText(), "2027-01-01");
    EXPECT_EQ(batch()[0]["purchase_rate"].toInt(), 4000);
    EXPECT_EQ(book.count("SELECT purchase_rate FROM items WHERE id = ?", {rice}), 4000);

    book.exec("UPDATE financial_years SET is_locked = 0");
    const auto saved = save(again, owner);
    EXPECT_EQ(batch()[0]["expiry_date"].toText(), "2027-06-01");
    EXPECT_EQ(batch()[0]["purchase_rate"].toInt(), 4500);
    EXPECT_EQ(book.count("SELECT batch_id FROM voucher_lines WHERE voucher_id = ?", {saved.voucherId}),
              batch()[0]["id"].toInt());
}

TEST_F(PurchaseSave, AReturnIsCappedAtWhatWasBoughtLessEarlierReturns) {
    const auto bought = save(bill(gupta, {line(rice, 5000, 4000), line(soap, 2000, 1000)}), owner);
    // Set away from 4000 so any change made by a return would show.
    book.exec("UPDATE items SET purchase_rate = 3900 WHERE id = " + std::to_string(rice));

    auto opened = book.session([&](db::Conn& c) { return openReturnOf(c, bought.voucherId, book.clock); });
    ASSERT_TRUE(opened);
    State ret = opened->state;
    EXPECT_EQ(ret.kind, Kind::Return);
    EXPECT_EQ(ret.referenceVoucherId, bought.voucherId);
    ret.lines.erase(ret.lines.begin() + 1);
    ret.lines[0].qty = MilliQty{3000};
    const auto first = save(ret, owner);
    EXPECT_EQ(book.count("SELECT purchase_rate FROM items WHERE id = ?", {rice}), 3900)
        << "a return changes no buying rate";

    // 5000 bought, 3000 returned: 2001 goes over by one thousandth, 2000 fits.
    ret.lines[0].qty = MilliQty{2001};
    EXPECT_EQ(errorKey([&] { save(ret, owner); }), "returnMoreThanBought");
    ret.lines[0].qty = MilliQty{2000};
    save(ret, owner);

    // Changing the first return counts the others, not itself.
    State change = ret;
    change.lines[0].qty = MilliQty{3000};
    // Excluding the first return leaves 5000 − 2000 = 3000, so 3000 fits and 3001 does not.
    save(change, owner, {}, first.voucherId);
    change.lines[0].qty = MilliQty{3001};
    EXPECT_EQ(errorKey([&] { save(change, owner, {}, first.voucherId); }), "returnMoreThanBought");

    // 3000 + 2000 brings all the rice back, so openReturnOf drops its line.
    opened = book.session([&](db::Conn& c) { return openReturnOf(c, bought.voucherId, book.clock); });
    ASSERT_EQ(opened->state.lines.size(), 1u) << "the rice is all back";
    EXPECT_EQ(opened->state.lines[0].itemId, soap);
}

// Both vouchers share a date, so the list puts the higher id first, and rows[1] is the cancelled
// one.
TEST_F(PurchaseSave, UndoCancelsTheBillAndKeepsItsNumberAndTheDraftGoesWithTheSave) {
    const std::string key = "purchase:abc";
    const State s = bill(gupta, {line(soap, 1000, 500)});
    book.tx([&](db::Tx& tx) {
        holdPurchase(tx, key, {s, Paise{500}}, "Goods came", book.clock);
    });
    ASSERT_EQ(book.count("SELECT count(*) FROM held_bills"), 1);
    const auto saved = save(s, staff, key);
    EXPECT_EQ(book.count("SELECT count(*) FROM drafts"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM held_bills"), 0);

    book.tx([&](db::Tx& tx) { undoPurchaseSave(tx, saved.undo, staff, std::nullopt, book.clock); });
    EXPECT_EQ(book.select("SELECT status FROM vouchers WHERE id = ?", {saved.voucherId})[0]["status"].toText(),
              "cancelled");
    const auto next = save(s, staff);
    EXPECT_NE(next.number, saved.number);
    const auto rows = book.session([&](db::Conn& c) {
        return listPurchaseBills(c, {.includeCancelled = true});
    });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(billStatus(rows[1]).status, BillStatus::Cancelled);
    EXPECT_FALSE(mayChange(rows[1]));
    EXPECT_FALSE(mayReturn(rows[1]));
    EXPECT_TRUE(mayReturn(rows[0]));
}

// The note is trimmed on reopening, the unit comes from the item, and an edit keeps the voucher's
// number. Undo returns the stock from 3000 to 2000.
TEST_F(PurchaseSave, ChangingABillOpensItAsSavedAndUndoRestoresIt) {
    State s = bill(gupta, {line(rice, 2000, 4000)});
    s.lines[0].batchNo = "R-9";
    s.pay = Pay::Upi;
    s.note = " first lot ";
    const auto saved = save(s, owner);

    const auto opened = book.session([&](db::Conn& c) { return openForChange(c, saved.voucherId); });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->showBatches);
    EXPECT_EQ(opened->state.pay, Pay::Upi);
    EXPECT_FALSE(opened->state.paid) << "paid in full reads back as the whole total";
    EXPECT_EQ(opened->state.note, "first lot");
    EXPECT_EQ(opened->state.lines[0].batchNo, "R-9");
    EXPECT_EQ(opened->state.lines[0].unit, "kg");

    State changed = opened->state;
    changed.lines[0].qty = MilliQty{3000};
    const auto edit = save(changed, owner, editDraftKey(saved.voucherId), saved.voucherId);
    EXPECT_EQ(edit.number, saved.number);
    EXPECT_EQ(book.session([&](db::Conn& c) { return stock::itemStock(c, rice); }), MilliQty{3000});
    book.tx([&](db::Tx& tx) { undoPurchaseSave(tx, edit.undo, owner, std::nullopt, book.clock); });
    EXPECT_EQ(book.session([&](db::Conn& c) { return stock::itemStock(c, rice); }), MilliQty{2000});
}

// Of a plain draft, a change draft and an empty one, only the plain draft resumes, and it stops
// resuming once held.
TEST_F(PurchaseSave, DraftsResumeOnlyPlainUnheldOnes) {
    const State s = bill(gupta, {line(soap, 1000, 500)});
    book.tx([&](db::Tx& tx) {
        writeDraft(tx, "purchase:a", {s, Paise{500}}, book.clock);
        writeDraft(tx, editDraftKey(4), {s, Paise{500}}, book.clock);
        writeDraft(tx, "purchase:empty", {newState(Kind::Purchase, "2026-12-14"), Paise{0}}, book.clock);
    });
    auto found = book.session([&](db::Conn& c) { return findDraftToResume(c); });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->key, "purchase:a");
    EXPECT_EQ(found->draft.state, s);
    book.tx([&](db::Tx& tx) { holdPurchase(tx, "purchase:a", {s, Paise{500}}, "Goods came", book.clock); });
    EXPECT_FALSE(book.session([&](db::Conn& c) { return findDraftToResume(c); }));
    EXPECT_EQ(errorKey([&] {
                  book.tx([&](db::Tx& tx) {
                      holdPurchase(tx, editDraftKey(4), {s, Paise{500}}, "Goods came", book.clock);
                  });
              }),
              "holdChange");
}

// A GSTIN match wins over the name. Both comparisons ignore case, and the name is trimmed first.
TEST_F(PurchaseSave, FindSupplierByGstinThenByName) {
    book.exec("UPDATE parties SET gstin = '07ABCDE1234F1Z5' WHERE name = 'Delhi Mills'");
    book.session([&](db::Conn& c) {
        EXPECT_EQ(findSupplier(c, "07abcde1234f1z5", "Gupta Traders"), delhi);
        EXPECT_EQ(findSupplier(c, "", "  gupta traders "), gupta);
        EXPECT_EQ(findSupplier(c, "29XXXXX0000X1Z5", "Nobody"), std::nullopt);
        return 0;
    });
}

}  // namespace
}  // namespace app::purchase
