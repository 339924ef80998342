/*
 * Exercises the party functions against a fresh company book. Each test saves or creates parties
 * inside transactions, then reads the tables back with plain SQL to check what was stored, and
 * reads the form back through partyForm to check the round trip. The fixture makes a staff user
 * beside the owner (id 1), so rights can be tried from both sides. Refusals are compared by the
 * error key the user would be shown, where an empty key means the work went through. Edits hand
 * their snapshots to restoreParty to check undo.
 */
#include "app/parties/parties.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/safety/bring_back.h"
#include "app/users/users.h"
#include "tests/support/company_book.h"

namespace app::parties {
namespace {

// The cases expect this GSTIN to pass the check and to give state 27 and PAN AAPFU0939F.
constexpr const char* kMaharashtraGstin = "27AAPFU0939F1ZV";

class PartiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        book.create();
        // Made by the owner with the staff role; the tests expect this user to be refused
        // saveParty, addPartyGroup and a delete without a PIN.
        staff = book.tx([&](db::Tx& tx) {
            return users::createUser(tx, owner, "Meena", users::Role::Staff, "5555",
                                     users::DetailedView::No, book.clock);
        });
    }

    PartyForm form(const std::string& name, PartyKind kind = PartyKind::Customer) {
        PartyForm f = newPartyForm(kind);
        f.name = name;
        return f;
    }
    SavedParty save(const PartyForm& f, std::optional<std::int64_t> id = std::nullopt,
                    std::int64_t user = 1) {
        // The default user 1 is the owner, so a plain save is not held back by rights.
        return book.tx([&](db::Tx& tx) { return saveParty(tx, f, id, user, book.clock); });
    }
    CreatedParty create(const NewParty& p, std::int64_t user = 1) {
        return book.tx([&](db::Tx& tx) { return createParty(tx, p, user, book.clock); });
    }
    PartyForm stored(std::int64_t partyId) {
        return *book.session([&](db::Session& s) { return partyForm(s, partyId); });
    }
    // The key of the `errors` text the user would read, or empty when it worked.
    std::string refusal(const std::function<void(db::Tx&)>& work) {
        // Any std::exception thrown inside the transaction is mapped by errorText to its key;
        // anything else is not caught here and fails the test.
        try {
            book.tx(work);
        } catch (const std::exception& e) {
            return errorText(e).key;
        }
        return "";
    }
    std::string partyText(std::int64_t id, const std::string& column) {
        // A null column reads as empty, so a case can compare with "" for a value never set; [0]
        // expects the party row to exist, deleted or not.
        return book.select("SELECT " + column + " FROM parties WHERE id = ?", {id})[0].at(0).textOr(
            "");
    }
    std::string ledgerGroup(std::int64_t partyId) {
        return book
            .select(R"(
            SELECT g.code
            FROM parties p
            JOIN ledgers l ON l.id = p.ledger_id
            JOIN ledger_groups g ON g.id = l.group_id
            WHERE p.id = ?)",
                    {partyId})[0]
            .at(0)
            .toText();
    }
    std::int64_t ledgerOpening(std::int64_t partyId) {
        // book.count is used to read the one integer the query yields, the ledger's signed opening
        // balance.
        return book.count(R"(
            SELECT l.opening_balance
            FROM parties p
            JOIN ledgers l ON l.id = p.ledger_id
            WHERE p.id = ?)",
                          {partyId});
    }

    tarlo::test::CompanyBook book;
    std::int64_t owner = 1;
    std::int64_t staff = 0;
};

TEST_F(PartiesTest, OldBalanceIsSignedByWhoHasToPayAndReadsBackTheSameWay) {
    struct Case {
        PartyKind kind;
        std::int64_t amount;
        OpeningSide side;
        std::int64_t ledgerOpening;
        const char* group;
    };
    // Each case gives the unsigned amount and side typed on the form, the signed opening the
    // ledger should keep, and the group the kind picks. For example, a supplier with 5'00'000 and
    // IPayThem is kept as -5'00'000 under sundry_creditors. Both lands in sundry_debtors like a
    // customer.
    const Case cases[] = {
        {PartyKind::Supplier, 5'00'000, OpeningSide::IPayThem, -5'00'000, "sundry_creditors"},
        {PartyKind::Customer, 1'25'050, OpeningSide::TheyPayMe, 1'25'050, "sundry_debtors"},
        {PartyKind::Both, 700, OpeningSide::IPayThem, -700, "sundry_debtors"},
        // Nothing owed either way reads back as "He has to pay me".
        {PartyKind::Customer, 0, OpeningSide::IPayThem, 0, "sundry_debtors"},
    };
    for (const auto& c : cases) {
        // The amount goes into the name so each case makes a separate party.
        PartyForm f = form("Party " + std::to_string(c.amount), c.kind);
        f.openingAmount = Paise{c.amount};
        f.openingSide = c.side;
        const auto saved = save(f);
        SCOPED_TRACE(saved.partyId);
        EXPECT_TRUE(saved.created);
        EXPECT_EQ(ledgerOpening(saved.partyId), c.ledgerOpening);
        EXPECT_EQ(ledgerGroup(saved.partyId), c.group);
        const auto back = stored(saved.partyId);
        EXPECT_EQ(back.openingAmount, Paise{c.amount});
        // A zero opening has no sign to carry the side, so the form reads it back as TheyPayMe
        // whatever side was saved.
        EXPECT_EQ(back.openingSide, c.amount == 0 ? OpeningSide::TheyPayMe : c.side);
    }

    // The party made on the spot carries the sign itself.
    NewParty p;
    p.name = "Gupta Traders";
    p.kind = PartyKind::Supplier;
    p.openingBalance = Paise{-5'00'000};
    const auto made = create(p);
    EXPECT_EQ(ledgerOpening(made.partyId), -5'00'000);
    EXPECT_EQ(ledgerGroup(made.partyId), "sundry_creditors");

    // The form's amount must be unsigned; a negative one is refused with signedOpening's key.
    PartyForm negative = form("Minus");
    negative.openingAmount = Paise{-100};
    EXPECT_EQ(
        refusal([&](db::Tx& tx) { saveParty(tx, negative, std::nullopt, owner, book.clock); }),
        "negativeValue");
}

TEST_F(PartiesTest, StateAndPanComeFromAGstinOnlyWhenItPassesTheCheck) {
    struct Case {
        const char* gstin;
        const char* formState;
        const char* storedGstin;
        const char* state;
        const char* pan;
    };
    // A GSTIN typed in lower case with spaces is stored normalised, and a form state of "9" is
    // stored as "09". A GSTIN that fails the check (wrong last character, or 14 characters) is
    // kept as typed but yields neither state nor PAN.
    const Case cases[] = {
        {kMaharashtraGstin, "", kMaharashtraGstin, "27", "AAPFU0939F"},
        {" 27aapfu0939f 1zv ", "", kMaharashtraGstin, "27", "AAPFU0939F"},
        // The state picked on the form wins over the GSTIN's.
        {kMaharashtraGstin, "9", kMaharashtraGstin, "09", "AAPFU0939F"},
        // Stored as typed, but its first two characters say nothing.
        {"27AAPFU0939F1ZW", "", "27AAPFU0939F1ZW", "", ""},  // wrong check character
        {"07AAPFU0939F1Z", "", "07AAPFU0939F1Z", "", ""},    // 14 characters
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gstin);
        PartyForm f = form("Shree Agencies");
        f.gstin = c.gstin;
        f.stateCode = c.formState;
        const auto id = save(f).partyId;
        EXPECT_EQ(partyText(id, "gstin"), c.storedGstin);
        EXPECT_EQ(partyText(id, "state_code"), c.state);
        EXPECT_EQ(partyText(id, "pan"), c.pan);

        // The same GSTIN and state go through createParty to check that it derives the state the
        // same way saveParty does.
        NewParty p;
        p.name = "Picked";
        p.gstin = c.gstin;
        p.stateCode = c.formState;
        const auto made = create(p).partyId;
        EXPECT_EQ(partyText(made, "state_code"), c.state);
        // createParty stores no PAN; the form shows the valid GSTIN's.
        EXPECT_EQ(partyText(made, "pan"), "");
        EXPECT_EQ(stored(made).pan, c.pan);
    }

    // A PAN typed on the form is kept, upper case, whatever the GSTIN says.
    PartyForm typed = form("Own PAN");
    typed.gstin = kMaharashtraGstin;
    typed.pan = " abcde1234f ";
    // The spaces are trimmed and the letters upper-cased, and the typed PAN beats the one the
    // GSTIN would give.
    EXPECT_EQ(partyText(save(typed).partyId, "pan"), "ABCDE1234F");
}

TEST_F(PartiesTest, ChangingTheKindMovesTheLedgerAndUndoMovesItBack) {
    PartyForm f = form("Ramesh Kumar");
    const auto id = save(f).partyId;
    EXPECT_EQ(ledgerGroup(id), "sundry_debtors");

    f.kind = PartyKind::Supplier;
    f.name = "Ramesh Kumar & Sons";
    // Saving over an id is an edit, so it returns the party, ledger and addresses as they were
    // before it.
    const auto edit = save(f, id);
    ASSERT_TRUE(edit.snapshot);
    EXPECT_EQ(ledgerGroup(id), "sundry_creditors");
    EXPECT_EQ(
        book.select("SELECT name FROM ledgers WHERE id = ?", {edit.ledgerId})[0]["name"].toText(),
        "Ramesh Kumar & Sons");

    // Restoring puts back the ledger's group and name together with the party row.
    book.tx([&](db::Tx& tx) { restoreParty(tx, *edit.snapshot, owner, book.clock); });
    EXPECT_EQ(ledgerGroup(id), "sundry_debtors");
    EXPECT_EQ(partyText(id, "name"), "Ramesh Kumar");
    EXPECT_EQ(
        book.select("SELECT name FROM ledgers WHERE id = ?", {edit.ledgerId})[0]["name"].toText(),
        "Ramesh Kumar");

    // Two kind changes in a row: the ledger has to end under sundry_debtors, because Both is
    // grouped like a customer.
    f.kind = PartyKind::Supplier;
    save(f, id);
    f.kind = PartyKind::Both;
    save(f, id);
    EXPECT_EQ(ledgerGroup(id), "sundry_debtors");
    EXPECT_EQ(book.count("SELECT count(*) FROM ledgers WHERE deleted_at IS NULL AND code IS NULL"),
              1)
        << "a kind change moves the party's one ledger, it never makes another";
}

TEST_F(PartiesTest, OldBalanceCannotMoveOnceTheYearTheBooksBeginInIsClosed) {
    PartyForm f = form("Sharma Ji");
    f.openingAmount = Paise{10'000};
    const auto id = save(f).partyId;
    // Saving the unchanged form is still an edit, so this snapshot holds the opening of 10'000,
    // used later to try an undo.
    const auto snapshot = save(f, id).snapshot;
    f.openingAmount = Paise{20'000};
    save(f, id);
    // Locks every financial year, the one the books begin in among them.
    book.exec("UPDATE financial_years SET is_locked = 1");

    f.openingAmount = Paise{30'000};
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveParty(tx, f, id, owner, book.clock); }), "yearLocked");
    // Same amount on the other side makes the signed value -20'000, which counts as a change and
    // is refused too.
    f.openingSide = OpeningSide::IPayThem;
    f.openingAmount = Paise{20'000};
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveParty(tx, f, id, owner, book.clock); }), "yearLocked");
    // Undo would set the opening back to 10'000, so it falls under the same lock.
    EXPECT_EQ(refusal([&](db::Tx& tx) { restoreParty(tx, *snapshot, owner, book.clock); }),
              "yearLocked");
    EXPECT_EQ(ledgerOpening(id), 20'000);

    // A new party with a non-zero opening also writes an opening balance into the closed year.
    PartyForm fresh = form("New with balance");
    fresh.openingAmount = Paise{500};
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveParty(tx, fresh, std::nullopt, owner, book.clock); }),
              "yearLocked");

    // Everything else about a party may still change.
    f.openingSide = OpeningSide::TheyPayMe;
    // With the side put back, the signed opening again equals the stored 20'000, so this save
    // changes only the phone and goes through.
    f.phone = "98220 12345";
    EXPECT_EQ(refusal([&](db::Tx& tx) { saveParty(tx, f, id, owner, book.clock); }), "");
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  saveParty(tx, form("New without balance"), std::nullopt, owner, book.clock);
              }),
              "");
}

TEST_F(PartiesTest, DeleteTakesTheLedgerToTheTrashAndUndoBringsBothBack) {
    const auto saved = save(form("Anil Stores"));
    const auto partyDeleted = [&] {
        return !book.select("SELECT deleted_at FROM parties WHERE id = ?",
                            {saved.partyId})[0]["deleted_at"]
                    .isNull();
    };
    const auto ledgerDeleted = [&] {
        return !book.select("SELECT deleted_at FROM ledgers WHERE id = ?",
                            {saved.ledgerId})[0]["deleted_at"]
                    .isNull();
    };

    // Staff without records.delete and with no PIN is refused.
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  deleteParty(tx, saved.partyId, "", staff, std::nullopt, book.clock);
              }),
              "notAllowed");
    // The same user succeeds once an owner's PIN is given; the test relies on the company book
    // accepting 1234 as that PIN. The name passed becomes the trash entry's label.
    const auto trashId = book.tx([&](db::Tx& tx) {
        return deleteParty(tx, saved.partyId, "Anil Stores", staff, std::string_view("1234"),
                           book.clock);
    });
    EXPECT_TRUE(partyDeleted());
    EXPECT_TRUE(ledgerDeleted());
    EXPECT_EQ(book.select("SELECT label FROM trash WHERE id = ?", {trashId})[0]["label"].toText(),
              "Anil Stores");
    EXPECT_EQ(
        book.count(
            "SELECT count(*) FROM activity_log WHERE action = 'party.delete' AND entity_id = ?",
            {saved.partyId}),
        1);
    EXPECT_EQ(
        refusal([&](db::Tx& tx) { saveParty(tx, form("Anil"), saved.partyId, owner, book.clock); }),
        "partyGone");
    // A trash entry paired with another party's id is refused as partyGone rather than restoring
    // anything.
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  undeleteParty(tx, trashId, saved.partyId + 1, owner, std::nullopt, book.clock);
              }),
              "partyGone");

    book.tx([&](db::Tx& tx) {
        undeleteParty(tx, trashId, saved.partyId, owner, std::nullopt, book.clock);
    });
    EXPECT_FALSE(partyDeleted());
    EXPECT_FALSE(ledgerDeleted());
    EXPECT_EQ(book.count("SELECT count(*) FROM trash"), 0);

    // The trash screen's way back gives the same pair.
    const auto again = book.tx([&](db::Tx& tx) {
        // Deleted by the owner, who needs no PIN, with an empty name; bringBack is given only the
        // trash id and still restores party and ledger together.
        return deleteParty(tx, saved.partyId, "", owner, std::nullopt, book.clock);
    });
    book.tx([&](db::Tx& tx) { safety::bringBack(tx, again, owner, std::nullopt, book.clock); });
    EXPECT_FALSE(partyDeleted());
    EXPECT_FALSE(ledgerDeleted());
}

TEST_F(PartiesTest, AddressesAreReplacedInOrderWithTheFirstKeptOneAsDefault) {
    PartyForm f = form("Patil Hardware");
    f.addresses = {
        {0, "Home", "", "", "", "", "", "", false, false},  // only a name: not an address
        {0, "Shop", " Shop 4, MG Road ", "", "Nashik", "", "27", "422005", false, false},
        {0, "", "", "", "", "Pune", "", "", false, true},
    };
    const auto id = save(f).partyId;
    const auto rows = [&] {
        return book.select(R"(
            SELECT id, label, line1, district, is_default, is_shipping
            FROM party_addresses
            WHERE party_id = ?
            ORDER BY id)",
                           {id});
    };
    auto first = rows();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0]["line1"].toText(), "Shop 4, MG Road");
    EXPECT_EQ(first[0]["is_default"].toInt(), 1);
    EXPECT_EQ(first[1]["district"].toText(), "Pune");
    EXPECT_EQ(first[1]["is_default"].toInt(), 0);
    EXPECT_EQ(first[1]["is_shipping"].toInt(), 1);
    // No state on the form and no GSTIN: the first address that names one.
    EXPECT_EQ(partyText(id, "state_code"), "27");

    // The khata's form lists the default first; saving it reordered makes the
    // other the default and leaves nothing of the old set behind.
    PartyForm edit = stored(id);
    ASSERT_EQ(edit.addresses.size(), 2u);
    EXPECT_TRUE(edit.addresses[0].isDefault);
    std::swap(edit.addresses[0], edit.addresses[1]);
    // The rows get new ids but are inserted in form order, so Pune now sorts first by id and is
    // the default.
    const auto snapshot = save(edit, id).snapshot;
    auto second = rows();
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0]["district"].toText(), "Pune");
    EXPECT_EQ(second[0]["is_default"].toInt(), 1);
    EXPECT_EQ(second[1]["is_default"].toInt(), 0);

    // Undo puts the old set back under its old ids.
    book.tx([&](db::Tx& tx) { restoreParty(tx, *snapshot, owner, book.clock); });
    auto restored = rows();
    ASSERT_EQ(restored.size(), 2u);
    // Ids and default flags match the first save row by row: restore brings the rows back under
    // their old ids.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(restored[i]["id"].toInt(), first[i]["id"].toInt());
        EXPECT_EQ(restored[i]["is_default"].toInt(), first[i]["is_default"].toInt());
    }

    // A party with no address left gets one empty block on its form.
    edit.addresses = std::vector<Address>(1);
    save(edit, id);
    EXPECT_EQ(rows().size(), 0u);
    EXPECT_EQ(stored(id).addresses, std::vector<Address>{Address{}});
}

TEST_F(PartiesTest, OnSpotCreationGivesOneDefaultAddressOnlyWhenOneIsTyped) {
    NewParty p;
    // The spaces around the on-spot name are trimmed before it is stored.
    p.name = "  Walk-in Ravi ";
    p.gstin = kMaharashtraGstin;
    p.city = "Nashik";
    const auto made = create(p);
    EXPECT_EQ(partyText(made.partyId, "name"), "Walk-in Ravi");
    const auto addresses =
        book.select("SELECT city, state_code, is_default FROM party_addresses WHERE party_id = ?",
                    {made.partyId});
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0]["city"].toText(), "Nashik");
    // No state was typed, so the address takes the state of the GSTIN, which passes the check.
    EXPECT_EQ(addresses[0]["state_code"].toText(), "27");
    EXPECT_EQ(addresses[0]["is_default"].toInt(), 1);

    // With address, city and PIN code all empty no address row is made; the second party of the
    // same name is still created.
    p.city.clear();
    EXPECT_EQ(
        book.count("SELECT count(*) FROM party_addresses WHERE party_id = ?", {create(p).partyId}),
        0);
}

TEST_F(PartiesTest, RightsAndRefusals) {
    // The cashier makes a customer from the bill without the right to edit parties.
    NewParty p;
    p.name = "Counter customer";
    // createParty accepts the staff user through bill.create, while saveParty and addPartyGroup
    // need parties.edit.
    EXPECT_GT(create(p, staff).partyId, 0);
    EXPECT_EQ(refusal([&](db::Tx& tx) {
                  saveParty(tx, form("Staff edit"), std::nullopt, staff, book.clock);
              }),
              "notAllowed");
    EXPECT_EQ(refusal([&](db::Tx& tx) { addPartyGroup(tx, "Hotels", staff); }), "notAllowed");

    EXPECT_EQ(
        refusal([&](db::Tx& tx) { saveParty(tx, form("   "), std::nullopt, owner, book.clock); }),
        "partyNameNeeded");
    // A blank name is refused on the on-spot path as well.
    p.name = " ";
    EXPECT_EQ(refusal([&](db::Tx& tx) { createParty(tx, p, owner, book.clock); }),
              "partyNameNeeded");
    // Only the counter customer's ledger exists, so the refused saves and creates left no ledger
    // behind.
    EXPECT_EQ(book.count("SELECT count(*) FROM ledgers WHERE code IS NULL"), 1);
}

TEST_F(PartiesTest, GroupsAreReusedByNameWhateverTheLetterCase) {
    // The spaces around the group name are trimmed before it is stored and compared.
    const auto hotels = book.tx([&](db::Tx& tx) { return addPartyGroup(tx, " Hotels ", owner); });
    // The same name in other letter case gives back the existing id instead of making a new group.
    EXPECT_EQ(book.tx([&](db::Tx& tx) { return addPartyGroup(tx, "HOTELS", owner); }), hotels);
    const auto agents = book.tx([&](db::Tx& tx) { return addPartyGroup(tx, "Agents", owner); });
    // A blank group name has its own key, nameRequired, not partyNameNeeded.
    EXPECT_EQ(refusal([&](db::Tx& tx) { addPartyGroup(tx, "  ", owner); }), "nameRequired");
    const auto groups = book.session([](db::Session& s) { return listPartyGroups(s); });
    // Sorted by name, so Agents comes before Hotels though it was added later; no local names were
    // given.
    EXPECT_EQ(groups, (std::vector<PartyGroup>{{agents, "Agents", ""}, {hotels, "Hotels", ""}}));
}

}  // namespace
}  // namespace app::parties
