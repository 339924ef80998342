#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/units/money.h"

namespace app::parties {

enum class PartyKind { Customer, Supplier, Both };
std::string_view partyKindCode(PartyKind kind);
// Anything unknown reads as a customer, the kind a party has when none is said.
PartyKind partyKindFromCode(std::string_view code);
// `sundry_creditors` for a supplier, `sundry_debtors` for a customer or both.
std::string_view ledgerGroupCodeFor(PartyKind kind);

// The two answers to "who has to pay whom" beside the old balance.
enum class OpeningSide { TheyPayMe, IPayThem };
// The ledger's opening balance: above 0 the party has to pay the shop.
// Refuses a negative amount (`negativeValue`): the side carries the sign.
Paise signedOpening(Paise amount, OpeningSide side);

struct Address {
    std::int64_t id = 0;  // 0 for one not stored yet
    std::string label, line1, line2, city, district, stateCode, pincode;
    bool isDefault = false;  // as stored; saving makes the first one the default
    bool isShipping = false;
    bool operator==(const Address&) const = default;
};

// What the party picker, the party form and purchase entry know when they
// make a party on the spot.
struct NewParty {
    std::string name;
    PartyKind kind = PartyKind::Customer;
    std::string nameLocal, phone, gstin, stateCode;
    std::optional<Paise> creditLimit;
    Paise openingBalance{0};  // signed, as the ledger keeps it
    std::string address, city, pincode;
};

struct CreatedParty {
    std::int64_t partyId = 0;
    std::int64_t ledgerId = 0;
};

// The party with its own ledger and, when any of address, city or PIN code is
// given, its one default address; inside the caller's transaction. Needs
// `parties.edit`, or `bill.create` for the cashier's picker. The state is the
// given one, else that of the GSTIN when it passes the GSTIN check.
CreatedParty createParty(db::Tx& tx, const NewParty& party, std::int64_t userId,
                         const Clock& clock);

// The party form's working copy.
struct PartyForm {
    PartyKind kind = PartyKind::Customer;
    std::string name, nameLocal, phone, altPhone, email, gstin, pan, stateCode;
    std::optional<std::int64_t> groupId, priceListId;
    std::optional<Paise> creditLimit;
    std::optional<std::int64_t> creditDays;
    Paise openingAmount{0};  // without its sign
    OpeningSide openingSide = OpeningSide::TheyPayMe;
    std::string birthday, anniversary, notes;
    std::vector<Address> addresses;
    bool operator==(const PartyForm&) const = default;
};

// A new party of that kind: every text empty, opening 0 and one empty address.
PartyForm newPartyForm(PartyKind kind = PartyKind::Customer);
// A stored party's form: PAN as stored, else that of its GSTIN when the GSTIN
// passes the check; the ledger's opening split into amount and side; the
// addresses default first, then by id, or one empty address. Nothing for an
// unknown party.
std::optional<PartyForm> partyForm(db::Conn& book, std::int64_t partyId);

// Everything an edit can change, to put back on undo.
struct PartySnapshot {
    db::Rows party;      // the full row
    db::Rows ledger;     // opening_balance, name
    db::Rows addresses;  // full rows, in id order
};

struct SavedParty {
    std::int64_t partyId = 0;
    std::int64_t ledgerId = 0;
    bool created = false;
    std::optional<PartySnapshot> snapshot;  // for an edit, taken before it
};
// Saves the form as a new party, or over `partyId`; needs `parties.edit`.
// Refuses an empty name (`partyNameNeeded`) and a party no longer live
// (`partyGone`). The addresses replace the stored ones: those with nothing in
// line 1, line 2, city, district and PIN code are dropped, the first kept one
// is the default. Changing the opening balance while the year the books
// begin in is closed is refused as any write into a closed year is.
SavedParty saveParty(db::Tx& tx, const PartyForm& form, std::optional<std::int64_t> partyId,
                     std::int64_t userId, const Clock& clock);

// The undo of an edit: the party, its ledger's name, opening balance and
// group, and its addresses (with their ids) as they were. Needs `parties.edit`.
void restoreParty(db::Tx& tx, const PartySnapshot& snapshot, std::int64_t userId,
                  const Clock& clock);

// To the trash together with its ledger; its vouchers and entries stay. Needs
// `records.delete`, or an owner's PIN typed on the spot. Gives the trash
// entry's id.
std::int64_t deleteParty(db::Tx& tx, std::int64_t partyId, const std::string& name,
                         std::int64_t userId, std::optional<std::string_view> ownerPin,
                         const Clock& clock);
// The undo of deleteParty: the party and its ledger back from that trash
// entry. Same right as deleteParty.
void undeleteParty(db::Tx& tx, std::int64_t trashId, std::int64_t partyId, std::int64_t userId,
                   std::optional<std::string_view> ownerPin, const Clock& clock);

struct PartyGroup {
    std::int64_t id = 0;
    std::string name, nameLocal;
    bool operator==(const PartyGroup&) const = default;
};
// By name.
std::vector<PartyGroup> listPartyGroups(db::Conn& book);
// The group of that name, letter case aside, or a new one; needs `parties.edit`.
std::int64_t addPartyGroup(db::Tx& tx, std::string_view name, std::int64_t userId);

}  // namespace app::parties
