/*
 * Tests the sale save and its undo against a fresh company book. The fixture's setup adds two
 * items, one of them serial-tracked with three numbers, plus a party and a staff and a CA user.
 * Builders turn a SaleState into the TradeInput the bill rules would hand over. Each test saves
 * through a transaction and inspects rows directly: cheques, serials, drafts, held bills and
 * extras. Errors are compared by the key errorText gives them.
 */
#include "app/sale/sale_save.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/money/cheques.h"
#include "app/posting/posting_rules.h"
#include "app/posting/voucher_posting.h"
#include "app/sale/held_bills.h"
#include "app/users/users.h"
#include "tests/support/book_records.h"
#include "tests/support/company_book.h"

namespace app::sale {
namespace {

using posting::PaymentMode;

// Sale is the only case that breaks out of the switch; it reaches the fallback below.
posting::VoucherType voucherTypeOf(DocType type) {
    switch (type) {
        case DocType::Quotation:
            return posting::VoucherType::Quotation;
        case DocType::Proforma:
            return posting::VoucherType::Proforma;
        case DocType::SalesOrder:
            return posting::VoucherType::SalesOrder;
        case DocType::DeliveryChallan:
            return posting::VoucherType::DeliveryChallan;
        case DocType::CreditNote:
            return posting::VoucherType::CreditNote;
        case DocType::Sale:
            break;
    }
    return posting::VoucherType::Sale;
}

// What the bill rules hand the save, for the few choices these tests make:
// GST-free lines, the whole total by cash or cheque, or all on udhaar.
posting::TradeInput inputOf(const SaleState& s) {
    posting::TradeInput in;
    in.type = voucherTypeOf(s.type);
    in.date = s.date;
    in.partyId = s.partyId;
    in.referenceVoucherId = s.sourceId;
    std::int64_t total = 0;
    for (const auto& l : s.lines) {
        in.lines.push_back(
            {.itemId = l.itemId, .qty = l.qty, .rate = l.rate, .serials = l.serials});
        // Rate in paise times quantity in thousandths, divided by 1000. Two soaps at 50 rupees
        // give 5000 × 2000 / 1000 = 10000 paise.
        total += l.rate.count() * l.qty.count() / 1000;
    }
    // Credit adds no payment, so the whole total stays on udhaar. Types that take no money get no
    // payment whatever `pay` says.
    if (takesMoney(s.type) && s.pay == Pay::Cash)
        in.payments.push_back({.mode = PaymentMode::Cash, .amount = Paise{total}});
    if (takesMoney(s.type) && s.pay == Pay::Cheque)
        in.payments.push_back({.mode = PaymentMode::Cheque, .amount = Paise{total}});
    return in;
}

ModeInfo modeOf(Mode m, std::optional<std::int64_t> repeatOf = std::nullopt) {
    ModeInfo mode;
    mode.mode = m;
    mode.repeatOf = repeatOf;
    return mode;
}

Extras extrasWith(const std::function<void(Extras&)>& set) {
    Extras e;
    set(e);
    return e;
}

class SaleSave : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        // The fresh book starts with one user, and its id is read as the owner.
        owner = book.count("SELECT id FROM users");
        book.tx([&](db::Tx& tx) {
            soap = tarlo::test::addItem(tx, {.name = "Soap", .openingStock = 100000});
            phone = tarlo::test::addItem(tx, {.name = "Phone", .openingStock = 5000});
            ramesh = tarlo::test::addParty(tx, {.name = "Ramesh", .stateCode = "27"});
            // Only the phone tracks serials, with S1, S2 and S3 in stock.
            tx.execute("UPDATE items SET track_serials = 1 WHERE id = ?", {phone});
            for (const char* s : {"S1", "S2", "S3"})
                tx.execute("INSERT INTO item_serials (item_id, serial) VALUES (?, ?)", {phone, s});
            staff = users::createUser(tx, owner, "Meena", users::Role::Staff, "5555",
                                      users::DetailedView::No, book.clock);
            ca = users::createUser(tx, owner, "Mr Rao", users::Role::Ca, "6666",
                                   users::DetailedView::No, book.clock);
        });
    }

    SaleLine soapLine(std::int64_t units, std::int64_t rupees) {
        SaleLine l;
        l.key = "soap";
        l.itemId = soap;
        l.name = "Soap";
        // Quantity is kept in thousandths and rate in paise, so soapLine(2, 50) is 2000 and 5000.
        l.qty = MilliQty{units * 1000};
        l.rate = l.baseRate = Paise{rupees * 100};
        return l;
    }
    SaleLine phoneLine(std::vector<std::string> serials) {
        SaleLine l;
        l.key = "phone";
        l.itemId = phone;
        l.name = "Phone";
        // One phone per serial given, at 10,000 rupees each.
        l.qty = MilliQty{static_cast<std::int64_t>(serials.size()) * 1000};
        l.rate = l.baseRate = Paise{1'000'000};
        l.serials = std::move(serials);
        return l;
    }
    SaleState bill(std::vector<SaleLine> lines, Pay pay = Pay::Cash) {
        SaleState s;
        s.date = "2026-12-14";
        s.partyId = ramesh;
        s.partyName = "Ramesh";
        s.lines = std::move(lines);
        s.pay = pay;
        // The cheque number and bank are padded with spaces, so the tests show the save trims
        // them.
        if (pay == Pay::Cheque) s.cheque = {" 004512 ", " State Bank ", "2026-12-20"};
        return s;
    }
    // The state of a change of a saved bill, as the screen opens it.
    std::pair<SaleState, ModeInfo> changeOf(SaleState s, std::int64_t voucherId) {
        s.editingId = voucherId;
        ModeInfo mode = modeOf(Mode::Edit);
        // The version stored now is taken as the one the edit started from, so the save passes the
        // changedMeanwhile check unless another save moves it on.
        mode.editVersion = book.count("SELECT version FROM vouchers WHERE id = ?", {voucherId});
        return {std::move(s), mode};
    }

    SaveResult save(const SaleState& s, ModeInfo mode = {}, std::optional<std::int64_t> user = {},
                    std::string key = "sale:k", std::optional<std::string> pin = {},
                    IfChangedSince ifChanged = IfChangedSince::Refuse) {
        // The default key matches the one holdAs uses, so a successful save is expected to remove
        // that held bill and its draft.
        SaveRequest req{inputOf(s), s, mode, std::move(key), std::move(pin), ifChanged};
        return book.tx(
            [&](db::Tx& tx) { return saveSale(tx, req, user.value_or(owner), book.clock); });
    }
    UndoneSave undo(const SaveUndo& u, std::optional<std::int64_t> user = {}) {
        return book.tx([&](db::Tx& tx) {
            // Undo is run without a PIN; whether it is allowed rests on the user alone.
            return undoSaleSave(tx, u, user.value_or(owner), std::nullopt, book.clock);
        });
    }
    void holdAs(const std::string& key, const SaleState& s) {
        book.tx([&](db::Tx& tx) { holdBill(tx, key, {.state = s}, "sale.bill", book.clock); });
    }
    // The `errors` text a failure shows, or "" when it did not fail.
    static std::string errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            // Returns the error's key as errorText derives it, not the exception's what().
            return errorText(e).key;
        }
        return "";
    }

    // Returns the newest cheque, which in each test is the one the save under test touched.
    db::Row cheque() { return book.select("SELECT * FROM cheques ORDER BY id DESC LIMIT 1")[0]; }
    db::Row serial(const std::string& s) {
        return book.select("SELECT status, out_line_id FROM item_serials WHERE serial = ?", {s})[0];
    }
    std::string voucherText(std::int64_t id, const std::string& column) {
        return book.select("SELECT " + column + " FROM vouchers WHERE id = ?", {id})[0]
            .at(0)
            .textOr("");
    }
    std::int64_t bankLedger() {
        return book.session([](db::Session& s) {
            // The ledger the save falls back to for a cheque payment that names none.
            return posting::moneyLedgerOf(s, PaymentMode::Cheque, posting::readSystemLedgers(s));
        });
    }

    tarlo::test::CompanyBook book;
    std::int64_t owner = 0, staff = 0, ca = 0, soap = 0, phone = 0, ramesh = 0;
};

TEST_F(SaleSave, ChequeIsRecordedInsideTheSaveAndFollowsTheBill) {
    const SaleState s = bill({soapLine(2, 50)}, Pay::Cheque);
    holdAs("sale:k", s);
    const auto made = save(s);

    // One cheque of 10000 paise for two soaps at 50 rupees, received and pending, with number and
    // bank trimmed and linked both ways to the voucher.
    ASSERT_EQ(book.count("SELECT count(*) FROM cheques"), 1);
    const auto c = cheque();
    EXPECT_EQ(c["direction"].toText(), "received");
    EXPECT_EQ(c["party_id"].optInt(), ramesh);
    EXPECT_EQ(c["number"].toText(), "004512");
    EXPECT_EQ(c["bank_name"].optText(), "State Bank");
    EXPECT_EQ(c["amount"].toInt(), 10000);
    EXPECT_EQ(c["cheque_date"].toText(), "2026-12-20");
    EXPECT_EQ(c["status"].toText(), "pending");
    EXPECT_EQ(c["bank_ledger_id"].optInt(), bankLedger());
    EXPECT_EQ(c["voucher_id"].optInt(), made.voucherId);
    EXPECT_EQ(
        book.count("SELECT cheque_id FROM voucher_payments WHERE voucher_id = ?", {made.voucherId}),
        c["id"].toInt());
    // The successful save removed the draft and the held bill filed under the default key.
    EXPECT_EQ(book.count("SELECT count(*) FROM drafts"), 0);
    EXPECT_EQ(book.count("SELECT count(*) FROM held_bills"), 0);

    // Changed to three: the same cheque, for the new amount.
    auto [changed, mode] = changeOf(bill({soapLine(3, 50)}, Pay::Cheque), made.voucherId);
    const auto edit = save(changed, mode, {}, editDraftKey(made.voucherId));
    // The change updated the existing cheque in place to 15000, three soaps, and made no second
    // one.
    EXPECT_EQ(book.count("SELECT count(*) FROM cheques"), 1);
    EXPECT_EQ(cheque()["amount"].toInt(), 15000);
    EXPECT_EQ(cheque()["status"].toText(), "pending");
    EXPECT_FALSE(edit.changes.empty());

    undo(edit.undo);
    // Undoing the change restores both the cheque and the voucher total.
    EXPECT_EQ(cheque()["amount"].toInt(), 10000);
    EXPECT_EQ(book.count("SELECT total FROM vouchers WHERE id = ?", {made.voucherId}), 10000);
    // The bill is no longer as that save left it: its undo would undo more.
    EXPECT_EQ(errorOf([&] { undo(made.undo); }), "changedMeanwhile");

    SaleState blank = bill({soapLine(1, 50)}, Pay::Cheque);
    blank.cheque.number = "  ";
    // Blank after trimming, the cheque number is refused before anything is written.
    EXPECT_EQ(errorOf([&] { save(blank); }), "chequeNumberNeeded");
}

// Undoing a bill whose cheque had bounced cancelled the bill but left the
// bounce journal standing: the party owed the cheque's amount twice over.
TEST_F(SaleSave, ABillWhoseChequeMovedOnIsNotUndone) {
    const auto made = save(bill({soapLine(2, 50)}, Pay::Cheque));
    const auto chequeId = cheque()["id"].toInt();
    const auto bounced = book.tx([&](db::Tx& tx) {
        return money::markChequeBounced(tx, chequeId, owner, std::nullopt, book.clock);
    });
    // The bounce takes the money out of the ledger the bill's payment went to.
    EXPECT_EQ(book.count("SELECT ledger_id FROM ledger_entries WHERE voucher_id = ? AND amount < 0",
                         {*bounced.journalId}),
              bankLedger());
    // requireChequeOpen stops the undo before the voucher is cancelled, so the bill stays active.
    EXPECT_EQ(errorOf([&] { undo(made.undo); }), "chequeNotOpen");
    EXPECT_EQ(voucherText(made.voucherId, "status"), "active");

    // Once the bounce is undone the cheque is open again, and the same undo record now goes
    // through.
    book.tx([&](db::Tx& tx) {
        money::undoChequeBounced(tx, bounced, owner, std::nullopt, book.clock);
    });
    undo(made.undo);
    EXPECT_EQ(voucherText(made.voucherId, "status"), "cancelled");
    EXPECT_EQ(cheque()["status"].toText(), "cancelled");
}

// A failure after the voucher is written once left the voucher saved and the
// bill on screen, and the next Ctrl+A saved it twice.
TEST_F(SaleSave, SaveIsAllOrNothing) {
    // S1 is sold here, so a later bill naming S1 must fail.
    save(bill({phoneLine({"S1"})}));  // S1 gone already

    struct Case {
        const char* name;
        std::function<void()> arrange;
        SaleState state;
        const char* error;
    };
    SaleState withCommission = bill({soapLine(1, 50)}, Pay::Cheque);
    withCommission.extras.commissionName = "Raju";
    // Both cases pay by cheque, so a cheque row is inserted before the failure. The count of zero
    // cheques afterwards shows it was rolled back.
    const Case cases[] = {
        {"extras refused",
         [&] {
             // The trigger aborts any insert into the extras table. The commission name makes the
             // save insert a row, so the save fails after the voucher is written.
             book.exec(R"(
                CREATE TRIGGER refuse_extras BEFORE INSERT ON sale_bill_extras
                BEGIN SELECT RAISE(ABORT, 'extras refused'); END)");
         },
         withCommission, "generic"},
        {"serial sold twice", [] {}, bill({soapLine(1, 50), phoneLine({"S2", "S1"})}, Pay::Cheque),
         "serialAlreadySold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        holdAs("sale:k", c.state);
        const auto draftBefore = book.select("SELECT * FROM drafts");
        EXPECT_EQ(errorOf([&] { save(c.state); }), c.error);
        // Only the first bill's voucher and its single line remain; neither case left a voucher,
        // cheque or line behind.
        EXPECT_EQ(book.count("SELECT count(*) FROM vouchers"), 1);
        EXPECT_EQ(book.count("SELECT count(*) FROM cheques"), 0);
        EXPECT_EQ(book.count("SELECT count(*) FROM voucher_lines"), 1);
        EXPECT_EQ(serial("S2")["status"].toText(), "in_stock");
        // The draft rows and held bill are exactly as before the failed save, so the bill is still
        // on screen to try again.
        EXPECT_EQ(book.select("SELECT * FROM drafts"), draftBefore);
        EXPECT_EQ(book.count("SELECT count(*) FROM held_bills WHERE draft_key = 'sale:k'"), 1);
    }
}

TEST_F(SaleSave, UndoOfNewBillPutsEverythingBackOnScreen) {
    const SaleState s = bill({soapLine(1, 50), phoneLine({"S1"})}, Pay::Cheque);
    const auto made = save(s, {}, staff);
    EXPECT_EQ(serial("S1")["status"].toText(), "sold");

    // Another user's undo notice cannot take back Meena's bill.
    EXPECT_EQ(errorOf([&] { undo(made.undo, owner); }), "changedMeanwhile");
    // Staff may not cancel bills, yet may take back the one they just made.
    const auto undone = undo(made.undo, staff);

    EXPECT_EQ(voucherText(made.voucherId, "status"), "cancelled");
    EXPECT_EQ(voucherText(made.voucherId, "cancel_reason"), "undo");
    EXPECT_EQ(serial("S1")["status"].toText(), "in_stock");
    // Release also clears the serial's link to the outgoing line, not just its status.
    EXPECT_TRUE(serial("S1")["out_line_id"].isNull());
    EXPECT_EQ(cheque()["status"].toText(), "cancelled");

    ASSERT_TRUE(undone.draftKey);
    const auto back = book.session([](db::Session& db) { return findBillToResume(db); });
    ASSERT_TRUE(back);
    EXPECT_EQ(back->key, *undone.draftKey);
    // The expected state goes through the JSON round trip, so it is compared in the form a stored
    // draft comes back as.
    EXPECT_EQ(back->payload.state, stateFromJson(stateToJson(s)));
    EXPECT_EQ(back->payload.total, made.total);
    EXPECT_EQ(back->payload.partyLabel, "Ramesh");
}

TEST_F(SaleSave, UndoOfConvertedChallanMakesItActiveWithItsSerials) {
    // A challan is not paid, and its serial S3 is taken by the challan's line.
    SaleState challan = bill({phoneLine({"S3"})}, Pay::Credit);
    challan.type = DocType::DeliveryChallan;
    const auto source = save(challan);
    const auto challanLine = serial("S3")["out_line_id"].optInt();
    ASSERT_TRUE(challanLine);

    SaleState sale = bill({phoneLine({"S3"})}, Pay::Credit);
    sale.sourceId = source.voucherId;
    const auto made = save(sale, modeOf(Mode::Convert));
    EXPECT_EQ(voucherText(source.voucherId, "status"), "converted");
    // Conversion moves S3 onto the bill's line.
    EXPECT_NE(serial("S3")["out_line_id"].optInt(), challanLine) << "the bill took the number over";

    undo(made.undo);
    EXPECT_EQ(voucherText(source.voucherId, "status"), "active");
    // After undo S3 is still sold, but it points back at the challan's line.
    EXPECT_EQ(serial("S3")["status"].toText(), "sold");
    EXPECT_EQ(serial("S3")["out_line_id"].optInt(), challanLine);
}

TEST_F(SaleSave, RepeatMovesTheNextDateAndUndoPutsItBack) {
    const auto monthly = save(bill({soapLine(1, 50)}));
    // A monthly schedule on day 31 is written straight into the extras table, since the save
    // itself never sets one.
    book.exec(
        "INSERT INTO sale_bill_extras (voucher_id, repeat_every, repeat_day, repeat_next, "
        "updated_at) "
        "VALUES (" +
        std::to_string(monthly.voucherId) +
        ", 'month', 31, '2026-12-12', '2026-11-01T00:00:00.000Z')");

    const auto made = save(bill({soapLine(1, 50)}), modeOf(Mode::Repeat, monthly.voucherId));
    const auto next = [&] {
        return book
            .select("SELECT repeat_next FROM sale_bill_extras WHERE voucher_id = ?",
                    {monthly.voucherId})[0]
            .at(0)
            .toText();
    };
    // The bill is dated the test's usual day; one month on, on day 31, gives the last day of the
    // next month, which has 31 days.
    EXPECT_EQ(next(), "2027-01-31");
    undo(made.undo);
    EXPECT_EQ(next(), "2026-12-12");
}

TEST_F(SaleSave, UndoOfChangePutsSerialsExtrasAndChequeBack) {
    SaleState first = bill({phoneLine({"S1"})}, Pay::Cheque);
    first.extras.commissionName = "Raju";
    const auto made = save(first);
    const auto extrasBefore = book.select("SELECT * FROM sale_bill_extras");

    auto [changed, mode] = changeOf(bill({phoneLine({"S2"})}, Pay::Cash), made.voucherId);
    // The change moves from cheque to cash, S1 to S2 and one commission name to another, so undo
    // must restore all three.
    changed.extras.commissionName = "Mohan";
    const auto edit = save(changed, mode, {}, editDraftKey(made.voucherId));
    EXPECT_EQ(serial("S1")["status"].toText(), "in_stock");
    EXPECT_EQ(serial("S2")["status"].toText(), "sold");
    // The bill no longer pays by cheque and its cheque was still open, so the save cancelled it.
    EXPECT_EQ(cheque()["status"].toText(), "cancelled") << "paid in cash now";
    EXPECT_EQ(book.select("SELECT commission_name FROM sale_bill_extras")[0].at(0).toText(),
              "Mohan");

    undo(edit.undo);
    EXPECT_EQ(serial("S1")["status"].toText(), "sold");
    // S1 is linked again to a line of the original voucher, because the version restore brought
    // the lines back.
    EXPECT_EQ(book.count("SELECT voucher_id FROM voucher_lines WHERE id = ?",
                         {serial("S1")["out_line_id"]}),
              made.voucherId);
    EXPECT_EQ(serial("S2")["status"].toText(), "in_stock");
    EXPECT_EQ(cheque()["status"].toText(), "pending");
    // The old cheque came back to pending in place, and no new cheque row was made.
    EXPECT_EQ(book.count("SELECT count(*) FROM cheques"), 1);
    EXPECT_EQ(book.select("SELECT * FROM sale_bill_extras"), extrasBefore);
}

// Rights were only checked on the buttons; a change is judged by both the
// date the bill has and the date it is given.
TEST_F(SaleSave, RightsByUserAndByBothDates) {
    const auto today = save(bill({soapLine(1, 50)}), {}, staff);
    SaleState oldBill = bill({soapLine(1, 50)});
    oldBill.date = "2026-12-10";
    const auto old = save(oldBill);

    // Each change is a fresh state with two soaps and the given date. It carries no editVersion,
    // so no version check applies.
    const auto change = [&](std::int64_t id, const std::string& date, std::int64_t user,
                            std::optional<std::string> pin = {}) {
        SaleState s = bill({soapLine(2, 50)});
        s.date = date;
        s.editingId = id;
        save(s, modeOf(Mode::Edit), user, editDraftKey(id), pin);
    };
    const auto mayOpen = [&](std::int64_t id, std::int64_t user) {
        book.tx([&](db::Tx& tx) { requireMayChange(tx, id, user, std::nullopt, book.clock); });
    };
    const struct {
        const char* name;
        std::function<void()> act;
        const char* error;
    } cases[] = {
        {"staff makes a bill", [&] { save(bill({soapLine(1, 50)}), {}, staff); }, ""},
        {"CA makes a bill", [&] { save(bill({soapLine(1, 50)}), {}, ca); }, "notAllowed"},
        {"staff opens today's bill", [&] { mayOpen(today.voucherId, staff); }, ""},
        {"staff opens an old bill", [&] { mayOpen(old.voucherId, staff); }, "notAllowed"},
        {"staff changes today's bill", [&] { change(today.voucherId, "2026-12-14", staff); }, ""},
        {"staff moves today's bill back", [&] { change(today.voucherId, "2026-12-13", staff); },
         "notAllowed"},
        {"staff moves an old bill to today", [&] { change(old.voucherId, "2026-12-14", staff); },
         "notAllowed"},
        {"staff with the owner's PIN", [&] { change(old.voucherId, "2026-12-11", staff, "1234"); },
         ""},
        {"owner moves an old bill", [&] { change(old.voucherId, "2026-12-12", owner); }, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.act), c.error) << c.name;
    // The owner's move was the last to succeed on the old bill, so its date is the one left.
    EXPECT_EQ(voucherText(old.voucherId, "date"), "2026-12-12");
}

// An edit draft left from before a later change must not silently
// overwrite that change.
TEST_F(SaleSave, StaleChangeDraftIsCaught) {
    const auto made = save(bill({soapLine(1, 50)}));
    // The draft holds an edit to five soaps, started at the voucher's current version.
    auto [older, mode] = changeOf(bill({soapLine(5, 50)}), made.voucherId);
    SalePayload draft;
    draft.state = older;
    draft.meta = mode;
    const auto check = [&](const SalePayload& p) {
        return book.session([&](db::Session& s) { return checkEditDraft(s, p); });
    };
    EXPECT_EQ(check(draft), EditDraftCheck::Current);

    auto [later, laterMode] = changeOf(bill({soapLine(2, 50)}), made.voucherId);
    // Another change, under a different draft key, moves the voucher's version on.
    save(later, laterMode, {}, "other");
    EXPECT_EQ(check(draft), EditDraftCheck::BillChanged);
    SalePayload unversioned = draft;
    unversioned.meta.editVersion.reset();
    // A draft with no version at all also counts as changed.
    EXPECT_EQ(check(unversioned), EditDraftCheck::BillChanged);

    EXPECT_EQ(errorOf([&] { save(older, mode, {}, editDraftKey(made.voucherId)); }),
              "changedMeanwhile");
    // The refused save left the total from the later change: two soaps, 10000 paise.
    EXPECT_EQ(book.count("SELECT total FROM vouchers WHERE id = ?", {made.voucherId}), 10000);
    // With Overwrite the stale draft wins: five soaps at 5000 paise give 25000.
    save(older, mode, {}, editDraftKey(made.voucherId), {}, IfChangedSince::Overwrite);
    EXPECT_EQ(book.count("SELECT total FROM vouchers WHERE id = ?", {made.voucherId}), 25000);

    book.tx([&](db::Tx& tx) {
        posting::cancelVoucher(tx, made.voucherId, {.userId = owner}, book.clock);
    });
    // A cancelled voucher makes the draft's bill count as gone.
    EXPECT_EQ(check(draft), EditDraftCheck::BillGone);
}

TEST_F(SaleSave, ExtrasRowOnlyWhenWorthKeeping) {
    const auto voucher = save(bill({soapLine(1, 50)})).voucherId;
    const struct {
        const char* name;
        DocType type;
        Extras extras;
        Deliveries deliveries;
        // For each case, the table is emptied and writeExtras runs once. The row must exist
        // exactly when `row` says, and then carry the expected delivery status and order stage.
        std::optional<std::string> status, stage;  // none: no row at all
        bool row;
    } cases[] = {
        {"nothing typed", DocType::Sale, {}, Deliveries::On, {}, {}, false},
        {"blank custom value",
         DocType::Sale,
         extrasWith([](Extras& e) {
             // A custom value of only spaces counts as nothing typed, so no row is made.
             e.custom = {{"3", "  "}};
         }),
         Deliveries::On,
         {},
         {},
         false},
        {"address, deliveries off",
         DocType::Sale,
         extrasWith([](Extras& e) { e.deliveryAddress = "Main road"; }),
         Deliveries::Off,
         {},
         {},
         false},
        {"address, deliveries on",
         DocType::Sale,
         extrasWith([](Extras& e) { e.deliveryAddress = "Main road"; }),
         Deliveries::On,
         "pending",
         {},
         true},
        {"challan", DocType::DeliveryChallan, {}, Deliveries::On, "pending", {}, true},
        {"sales order", DocType::SalesOrder, {}, Deliveries::Off, {}, "new", true},
        {"commission",
         DocType::Sale,
         extrasWith([](Extras& e) { e.commissionName = " Raju "; }),
         Deliveries::Off,
         {},
         {},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        book.exec("DELETE FROM sale_bill_extras");
        book.tx([&](db::Tx& tx) {
            writeExtras(tx, voucher, c.type, c.extras, c.deliveries, book.clock);
        });
        const auto row = book.session([&](db::Session& s) { return readExtrasRow(s, voucher); });
        ASSERT_EQ(row.has_value(), c.row);
        if (!row) continue;
        EXPECT_EQ(row->deliveryStatus, c.status);
        EXPECT_EQ(row->orderStage, c.stage);
    }
    // The commission case ran last; its name was stored trimmed.
    EXPECT_EQ(book.select("SELECT commission_name FROM sale_bill_extras")[0].at(0).toText(),
              "Raju");

    // A delivery already on its way stays so; an existing row is kept up to date.
    book.exec("UPDATE sale_bill_extras SET delivery_status = 'out'");
    book.tx([&](db::Tx& tx) {
        // Writing empty extras over the existing row keeps its delivery status but clears the
        // commission, since an existing row is updated with what was typed.
        writeExtras(tx, voucher, DocType::Sale, {}, Deliveries::On, book.clock);
    });
    const auto row = book.session([&](db::Session& s) { return readExtrasRow(s, voucher); });
    ASSERT_TRUE(row);
    EXPECT_EQ(row->deliveryStatus, "out");
    EXPECT_FALSE(row->commissionName);
}

TEST(RepeatDates, NextDate) {
    const struct {
        const char* from;
        RepeatEvery every;
        std::optional<int> day;
        const char* next;
    } cases[] = {
        {"2026-12-28", RepeatEvery::Week, {}, "2027-01-04"},
        {"2026-12-14", RepeatEvery::Month, {}, "2027-01-14"},
        {"2027-01-31", RepeatEvery::Month, 31, "2027-02-28"},
        {"2028-01-31", RepeatEvery::Month, 31, "2028-02-29"},
        {"2027-02-28", RepeatEvery::Month, 31, "2027-03-31"},
        {"2027-01-15", RepeatEvery::Month, 30, "2027-02-28"},
    };
    // The cases check a week across a year end and a month keeping the date's own day. Day 31 is
    // lowered to February's last day, in a common and a leap year, and comes back to 31 in March.
    // Day 30 is lowered into February too.
    for (const auto& c : cases) EXPECT_EQ(nextRepeatDate(c.from, c.every, c.day), c.next) << c.from;
}

}  // namespace
}  // namespace app::sale
