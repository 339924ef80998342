/*
 * Keeps parties (customers, suppliers or both) in step with the ledger each one owns. Creating a
 * party inserts its ledger under the debtors or creditors group, then the party row, then a
 * default address if one was typed. Saving a form either snapshots the live party (edit) or
 * inserts a bare one (new); both paths then share one field update, ledger move and address
 * replacement. restoreParty writes a snapshot back through the same field list. deleteParty
 * trashes the party and marks its ledger deleted, and undeleteParty returns it through the trash.
 * A change to an opening balance is refused once the year the books begin in is closed.
 */
#include "app/parties/parties.h"

#include "app/company/chart.h"
#include "app/company/financial_year.h"
#include "app/core/errors.h"
#include "app/core/utf8.h"
#include "app/safety/activity_log.h"
#include "app/safety/bring_back.h"
#include "app/safety/trash.h"
#include "app/tax/gstin.h"
#include "app/tax/states.h"
#include "app/users/users.h"

namespace app::parties {

namespace {

// Every optional text column goes through this one helper.
db::Value orNull(const std::string& text) { return db::trimmedOrNull(text); }

// Only ASCII a to z are changed; every other byte, including UTF-8 sequences, passes through
// untouched, e.g. "ab1" becomes "AB1".
std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// As typed, upper case, without white space anywhere: a GSTIN that fails the
// check is still kept, in the form a corrected one would be compared in.
std::string gstinAsStored(std::string_view typed) {
    // Walks the text by code points, so multi-byte white space is dropped as well as ASCII spaces,
    // e.g. "ab 12 c" becomes "AB12C".
    std::string out;
    for (std::size_t pos = 0; pos < typed.size();) {
        const char32_t c = utf8::next(typed, pos);
        if (!utf8::isWhiteSpace(c)) utf8::append(out, c);
    }
    return upperAscii(std::move(out));
}

std::string stateCodeAsStored(std::string_view code) {
    return tax::normaliseStateCode(code);
}

void refuseNegative(const std::optional<std::int64_t>& value) {
    // An empty optional and zero both pass; only a present negative value is refused.
    if (value && *value < 0) throw AppError("negativeValue");
}

// The opening balances are figures as of the day the books begin; once that
// year is closed its balance sheet is final, so no party's old balance may
// move under it.
void checkOpeningYearOpen(db::Conn& book) {
    // With no company row there is no start date to check, so nothing is refused.
    const auto rows = book.select("SELECT books_begin FROM company WHERE id = 1");
    if (rows.empty()) return;
    company::checkYearOpen(book, rows[0]["books_begin"].toText());
}

void checkOpeningChange(db::Conn& book, Paise before, Paise after) {
    // Only an actual change reaches the year check, so an edit that keeps the opening balance
    // still works in a closed year.
    if (before != after) checkOpeningYearOpen(book);
}

std::int64_t ledgerGroupId(db::Conn& book, PartyKind kind) {
    // Supplier maps to creditors, while Customer and Both map to debtors.
    return company::groupIdByCode(book, ledgerGroupCodeFor(kind));
}

// The party and its ledger, without the right or the log line, which the
// public callers own.
CreatedParty insertParty(db::Tx& tx, const NewParty& p, const Clock& clock) {
    // The name is trimmed before the empty check, so a name of only spaces is refused.
    const std::string name = utf8::trimmed(p.name);
    if (name.empty()) throw AppError("partyNameNeeded");
    if (p.creditLimit) refuseNegative(p.creditLimit->count());
    // A new party starts from zero, so an opening of 0 passes even when the first year is closed.
    checkOpeningChange(tx, Paise{0}, p.openingBalance);

    const std::string gstin = gstinAsStored(p.gstin);
    // A typed state code always wins; the GSTIN is consulted only when none was given.
    std::string stateCode = stateCodeAsStored(p.stateCode);
    // A GSTIN that fails its check may have its first two characters wrong
    // too, and the state decides CGST and SGST against IGST on every bill.
    if (stateCode.empty() && !gstin.empty()) {
        const auto check = tax::validateGstin(gstin);
        if (check.valid()) stateCode = check.stateCode;
    }
    const std::string now = nowIso(clock);
    // The ledger goes in first because the party row stores its id.
    const auto ledgerId = tx.execute(R"(
        INSERT INTO ledgers (name, name_local, group_id, opening_balance, created_at)
        VALUES (?, ?, ?, ?, ?))",
                                     {name, orNull(p.nameLocal), ledgerGroupId(tx, p.kind),
                                      p.openingBalance.count(), now})
                              .lastInsertId;
    const auto partyId =
        tx.execute(
              R"(
        INSERT INTO parties (ledger_id, kind, name, name_local, phone, gstin, state_code,
                             credit_limit, created_at, updated_at)
        VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
              {ledgerId, std::string(partyKindCode(p.kind)), name, orNull(p.nameLocal),
               orNull(p.phone), orNull(gstin), orNull(stateCode),
               p.creditLimit ? db::Value(p.creditLimit->count()) : db::Value(nullptr), now, now})
            .lastInsertId;
    // An address row is written only when line, city or pincode has text. It takes the party's
    // state code and becomes the default.
    if (!utf8::trimmed(p.address).empty() || !utf8::trimmed(p.city).empty() ||
        !utf8::trimmed(p.pincode).empty())
        tx.execute(
            R"(
            INSERT INTO party_addresses (party_id, line1, city, state_code, pincode, is_default)
            VALUES (?, ?, ?, ?, ?, 1))",
            {partyId, orNull(p.address), orNull(p.city), orNull(stateCode), orNull(p.pincode)});
    return {partyId, ledgerId};
}

bool keptAddress(const Address& a) {
    // Label and state code alone do not count, so an address holding only those is dropped on
    // save.
    for (const auto* field : {&a.line1, &a.line2, &a.city, &a.pincode, &a.district})
        if (!utf8::trimmed(*field).empty()) return true;
    return false;
}

void replaceAddresses(db::Tx& tx, std::int64_t partyId, const std::vector<Address>& addresses) {
    // All rows are deleted and reinserted, so address ids change on every save. The first kept
    // address becomes the default whatever its incoming flag: for [empty, A, B], A is the default
    // and B is not.
    tx.execute("DELETE FROM party_addresses WHERE party_id = ?", {partyId});
    bool first = true;
    for (const auto& a : addresses) {
        if (!keptAddress(a)) continue;
        tx.execute(R"(
            INSERT INTO party_addresses (party_id, label, line1, line2, city, district, state_code,
                                         pincode, is_default, is_shipping)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                   {partyId, orNull(a.label), orNull(a.line1), orNull(a.line2), orNull(a.city),
                    orNull(a.district), orNull(stateCodeAsStored(a.stateCode)), orNull(a.pincode),
                    first ? 1 : 0, a.isShipping ? 1 : 0});
        first = false;
    }
}

// The form's state, else the GSTIN's when it passes the check, else that of
// the first address that names one.
std::string stateCodeOf(const PartyForm& form, const tax::GstinCheck& gstin) {
    // For example, with no typed state, an invalid GSTIN and a first kept address in state 27, the
    // result is 27.
    if (auto own = stateCodeAsStored(form.stateCode); !own.empty()) return own;
    if (gstin.valid()) return gstin.stateCode;
    for (const auto& a : form.addresses)
        if (keptAddress(a))
            if (auto code = stateCodeAsStored(a.stateCode); !code.empty()) return code;
    return {};
}

void moveLedger(db::Tx& tx, std::int64_t ledgerId, const db::Value& name,
                const db::Value& nameLocal, Paise opening, PartyKind kind) {
    // The group is recomputed from the kind on every call, so the same write also moves the ledger
    // between debtors and creditors.
    tx.execute(R"(
        UPDATE ledgers
        SET name = ?, name_local = ?, opening_balance = ?, group_id = ?
        WHERE id = ?)",
               {name, nameLocal, opening.count(), ledgerGroupId(tx, kind), ledgerId});
}

struct LiveParty {
    std::int64_t ledgerId = 0;
    Paise opening{0};
};

// A trashed party counts as gone, so edits and restores are refused on it.
LiveParty liveParty(db::Conn& book, std::int64_t partyId) {
    const auto rows = book.select(R"(
        SELECT p.ledger_id, l.opening_balance
        FROM parties p
        JOIN ledgers l ON l.id = p.ledger_id
        WHERE p.id = ?
          AND p.deleted_at IS NULL)",
                                  {partyId});
    if (rows.empty()) throw AppError("partyGone");
    return {rows[0]["ledger_id"].toInt(), Paise{rows[0]["opening_balance"].toInt()}};
}

// The party and address rows are copied whole, but restoreParty writes back only the form's
// fields, the ledger's name and opening, and the addresses.
PartySnapshot snapshotParty(db::Conn& book, std::int64_t partyId) {
    PartySnapshot s;
    s.party = book.select("SELECT * FROM parties WHERE id = ?", {partyId});
    s.ledger = book.select(R"(
        SELECT l.opening_balance, l.name
        FROM ledgers l
        JOIN parties p ON p.ledger_id = l.id
        WHERE p.id = ?)",
                           {partyId});
    s.addresses =
        book.select("SELECT * FROM party_addresses WHERE party_id = ? ORDER BY id", {partyId});
    return s;
}

}  // namespace

// The return after the switch covers any value outside the three enumerators.
std::string_view partyKindCode(PartyKind kind) {
    switch (kind) {
        case PartyKind::Customer:
            return "customer";
        case PartyKind::Supplier:
            return "supplier";
        case PartyKind::Both:
            return "both";
    }
    return "customer";
}

// Any unknown or empty code reads as Customer; for each enumerator, the result matches
// partyKindCode.
PartyKind partyKindFromCode(std::string_view code) {
    if (code == "supplier") return PartyKind::Supplier;
    if (code == "both") return PartyKind::Both;
    return PartyKind::Customer;
}

// Both counts as a debtor.
std::string_view ledgerGroupCodeFor(PartyKind kind) {
    return kind == PartyKind::Supplier ? "sundry_creditors" : "sundry_debtors";
}

// IPayThem gives a negative balance, e.g. 5000 becomes -5000; a negative amount is refused before
// the sign is applied.
Paise signedOpening(Paise amount, OpeningSide side) {
    if (amount < Paise{0}) throw AppError("negativeValue");
    return side == OpeningSide::IPayThem ? -amount : amount;
}

CreatedParty createParty(db::Tx& tx, const NewParty& party, std::int64_t userId,
                         const Clock& clock) {
    // The cashier makes a customer from the bill's picker without the right to edit parties.
    const auto user = users::findUser(tx, userId);
    // A missing or inactive user also falls through to the bill.create check, which then decides.
    if (!user || !user->isActive || !users::hasPermission(user->role, "parties.edit"))
        users::requirePermission(tx, userId, "bill.create");
    const auto created = insertParty(tx, party, clock);
    safety::logActivity(
        tx,
        {userId, "party.create", "party", created.partyId, utf8::trimmed(party.name), std::nullopt},
        clock);
    return created;
}

// Starts with one empty address, matching what partyForm gives a party with none.
PartyForm newPartyForm(PartyKind kind) {
    PartyForm f;
    f.kind = kind;
    f.addresses.emplace_back();
    return f;
}

std::optional<PartyForm> partyForm(db::Conn& book, std::int64_t partyId) {
    // No deleted_at filter here, so a trashed party's form still loads.
    const auto rows = book.select(R"(
        SELECT p.*, l.opening_balance
        FROM parties p
        JOIN ledgers l ON l.id = p.ledger_id
        WHERE p.id = ?)",
                                  {partyId});
    if (rows.empty()) return std::nullopt;
    const auto& r = rows[0];
    PartyForm f;
    f.kind = partyKindFromCode(r["kind"].toText());
    f.name = r["name"].toText();
    f.nameLocal = r["name_local"].textOr("");
    f.phone = r["phone"].textOr("");
    f.altPhone = r["alt_phone"].textOr("");
    f.email = r["email"].textOr("");
    f.gstin = r["gstin"].textOr("");
    f.pan = r["pan"].textOr("");
    // The PAN is filled from the GSTIN only when none is stored.
    if (f.pan.empty() && !f.gstin.empty()) {
        // A GSTIN stored although it failed its check holds no PAN worth showing.
        const auto check = tax::validateGstin(f.gstin);
        if (check.valid()) f.pan = check.pan;
    }
    f.stateCode = r["state_code"].textOr("");
    f.groupId = r["group_id"].optInt();
    f.priceListId = r["price_list_id"].optInt();
    if (const auto limit = r["credit_limit"].optInt()) f.creditLimit = Paise{*limit};
    f.creditDays = r["credit_days"].optInt();
    const Paise opening{r["opening_balance"].toInt()};
    // The stored sign is split back into side and amount: -5000 gives IPayThem and 5000, while 0
    // gives TheyPayMe and 0. signedOpening turns this pair back into the stored value.
    f.openingSide = opening < Paise{0} ? OpeningSide::IPayThem : OpeningSide::TheyPayMe;
    f.openingAmount = opening < Paise{0} ? -opening : opening;
    f.birthday = r["birthday"].textOr("");
    f.anniversary = r["anniversary"].textOr("");
    f.notes = r["notes"].textOr("");
    // The default address comes first, then the rest in id order.
    for (const auto& a : book.select(R"(
            SELECT *
            FROM party_addresses
            WHERE party_id = ?
            ORDER BY is_default DESC, id)",
                                     {partyId}))
        f.addresses.push_back(
            {a["id"].toInt(), a["label"].textOr(""), a["line1"].textOr(""), a["line2"].textOr(""),
             a["city"].textOr(""), a["district"].textOr(""), a["state_code"].textOr(""),
             a["pincode"].textOr(""), a["is_default"].toInt() != 0, a["is_shipping"].toInt() != 0});
    if (f.addresses.empty()) f.addresses.emplace_back();
    return f;
}

// What the form edits, and so what an undo of an edit writes back.
constexpr const char* kUpdateFormFields = R"(
    UPDATE parties
    SET kind = ?, name = ?, name_local = ?, phone = ?, alt_phone = ?, email = ?, gstin = ?,
        pan = ?, state_code = ?, group_id = ?, price_list_id = ?, credit_limit = ?,
        credit_days = ?, birthday = ?, anniversary = ?, notes = ?, updated_at = ?
    WHERE id = ?)";

SavedParty saveParty(db::Tx& tx, const PartyForm& form, std::optional<std::int64_t> partyId,
                     std::int64_t userId, const Clock& clock) {
    // The right and all validation come before any write, so a refused save leaves nothing behind.
    users::requirePermission(tx, userId, "parties.edit");
    const std::string name = utf8::trimmed(form.name);
    if (name.empty()) throw AppError("partyNameNeeded");
    if (form.creditLimit) refuseNegative(form.creditLimit->count());
    refuseNegative(form.creditDays);
    const Paise opening = signedOpening(form.openingAmount, form.openingSide);

    SavedParty saved;
    if (partyId) {
        // The snapshot is taken before the update below, so an undo of this edit sees the prior
        // state.
        const auto live = liveParty(tx, *partyId);
        checkOpeningChange(tx, live.opening, opening);
        saved.snapshot = snapshotParty(tx, *partyId);
        saved.partyId = *partyId;
        saved.ledgerId = live.ledgerId;
    } else {
        // The bare insert carries only name, local name, kind and opening. Its address fields are
        // empty, so insertParty writes no address, and everything else comes from the shared
        // update below.
        NewParty p;
        p.name = name;
        p.nameLocal = form.nameLocal;
        p.kind = form.kind;
        p.openingBalance = opening;
        const auto created = insertParty(tx, p, clock);
        saved.partyId = created.partyId;
        saved.ledgerId = created.ledgerId;
        saved.created = true;
    }

    // Validated from the raw form text. A typed PAN wins; otherwise a valid GSTIN supplies the
    // PAN.
    const auto gstin = tax::validateGstin(form.gstin);
    std::string pan = upperAscii(utf8::trimmed(form.pan));
    if (pan.empty() && gstin.valid()) pan = gstin.pan;
    // The GSTIN is stored even when it fails the check, in the normalised form from gstinAsStored.
    tx.execute(
        kUpdateFormFields,
        {std::string(partyKindCode(form.kind)), name, orNull(form.nameLocal), orNull(form.phone),
         orNull(form.altPhone), orNull(form.email), orNull(gstinAsStored(form.gstin)), orNull(pan),
         orNull(stateCodeOf(form, gstin)), form.groupId, form.priceListId,
         form.creditLimit ? db::Value(form.creditLimit->count()) : db::Value(nullptr),
         form.creditDays, orNull(form.birthday), orNull(form.anniversary), orNull(form.notes),
         nowIso(clock), saved.partyId});
    // The kind decides the ledger's group, so a customer turned supplier
    // leaves the debtors for the creditors in the balance sheet.
    moveLedger(tx, saved.ledgerId, name, orNull(form.nameLocal), opening, form.kind);
    // This runs for new parties too, so the form's addresses are the only ones written.
    replaceAddresses(tx, saved.partyId, form.addresses);
    safety::logActivity(tx,
                        {userId, saved.created ? "party.create" : "party.edit", "party",
                         saved.partyId, name, std::nullopt},
                        clock);
    return saved;
}

void restoreParty(db::Tx& tx, const PartySnapshot& snapshot, std::int64_t userId,
                  const Clock& clock) {
    // An empty snapshot is refused as partyGone, and the party must still be live.
    users::requirePermission(tx, userId, "parties.edit");
    if (snapshot.party.empty() || snapshot.ledger.empty()) throw AppError("partyGone");
    const auto& s = snapshot.party[0];
    const std::int64_t partyId = s["id"].toInt();
    const auto live = liveParty(tx, partyId);
    // The opening comes from the snapshot and is checked against the live value, so undoing an
    // opening change into a closed year is refused.
    const Paise opening{snapshot.ledger[0]["opening_balance"].toInt()};
    checkOpeningChange(tx, live.opening, opening);
    // Use counts, points and the trash mark belong to what happened since the
    // edit, so they stay as they are now.
    tx.execute(
        kUpdateFormFields,
        {s["kind"], s["name"], s["name_local"], s["phone"], s["alt_phone"], s["email"], s["gstin"],
         s["pan"], s["state_code"], s["group_id"], s["price_list_id"], s["credit_limit"],
         s["credit_days"], s["birthday"], s["anniversary"], s["notes"], s["updated_at"], partyId});
    // The ledger name comes from the snapshot's ledger row and the local name from its party row.
    // The kind from the snapshot restores the ledger's group as well.
    moveLedger(tx, live.ledgerId, snapshot.ledger[0]["name"], s["name_local"], opening,
               partyKindFromCode(s["kind"].toText()));

    tx.execute("DELETE FROM party_addresses WHERE party_id = ?", {partyId});
    for (const auto& a : snapshot.addresses) {
        // The old id may have gone to another party's address since; then
        // this one takes a new id rather than failing the whole undo.
        const bool idFree =
            tx.select("SELECT 1 FROM party_addresses WHERE id = ?", {a["id"]}).empty();
        // A NULL id lets SQLite assign a fresh rowid.
        tx.execute(R"(
            INSERT INTO party_addresses (id, party_id, label, line1, line2, city, district, state_code,
                                         pincode, is_default, is_shipping)
            VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                   {idFree ? a["id"] : db::Value(nullptr), partyId, a["label"], a["line1"],
                    a["line2"], a["city"], a["district"], a["state_code"], a["pincode"],
                    a["is_default"], a["is_shipping"]});
    }
    // Logged as an edit under the snapshot's name.
    safety::logActivity(
        tx, {userId, "party.edit", "party", partyId, s["name"].toText(), std::nullopt}, clock);
}

std::int64_t deleteParty(db::Tx& tx, std::int64_t partyId, const std::string& name,
                         std::int64_t userId, std::optional<std::string_view> ownerPin,
                         const Clock& clock) {
    // The owner PIN lets a user without records.delete delete when the owner is present.
    users::requirePermission(tx, userId, "records.delete", ownerPin, clock);
    const auto rows =
        tx.select("SELECT name FROM parties WHERE id = ? AND deleted_at IS NULL", {partyId});
    if (rows.empty()) throw AppError("partyGone");
    // A name from the caller wins; otherwise the stored name labels the trash entry and log line.
    const std::string label = name.empty() ? rows[0]["name"].toText() : name;
    // The trash id is returned so the caller can pass it to undeleteParty.
    const auto trashId =
        safety::moveToTrash(tx, safety::TrashEntity::Party, partyId, label, userId, clock);
    // A live ledger without its party would stand in the books as an account
    // nobody can open from the khata.
    tx.execute(R"(
        UPDATE ledgers
        SET deleted_at = ?
        WHERE id = (SELECT ledger_id FROM parties WHERE id = ?))",
               {nowIso(clock), partyId});
    safety::logActivity(tx, {userId, "party.delete", "party", partyId, label, std::nullopt}, clock);
    return trashId;
}

void undeleteParty(db::Tx& tx, std::int64_t trashId, std::int64_t partyId, std::int64_t userId,
                   std::optional<std::string_view> ownerPin, const Clock& clock) {
    // The trash row must be a party entry for this very party; a mismatched pair is refused as
    // partyGone before bringBack runs.
    const auto entry = tx.select("SELECT entity, entity_id FROM trash WHERE id = ?", {trashId});
    if (entry.empty() ||
        entry[0]["entity"].toText() != safety::trashEntityCode(safety::TrashEntity::Party) ||
        entry[0]["entity_id"].toInt() != partyId)
        throw AppError("partyGone");
    // Bringing a party back from the trash already brings its ledger with it.
    safety::bringBack(tx, trashId, userId, ownerPin, clock);
}

std::vector<PartyGroup> listPartyGroups(db::Conn& book) {
    std::vector<PartyGroup> out;
    // Sorted by name, with id breaking ties between equal names.
    for (const auto& r : book.select(R"(
            SELECT id, name, name_local
            FROM party_groups
            ORDER BY name, id)"))
        out.push_back({r["id"].toInt(), r["name"].toText(), r["name_local"].textOr("")});
    return out;
}

// Adding a group writes no activity line, unlike the party writers above.
std::int64_t addPartyGroup(db::Tx& tx, std::string_view name, std::int64_t userId) {
    users::requirePermission(tx, userId, "parties.edit");
    const std::string n = utf8::trimmed(name);
    if (n.empty()) throw AppError("nameRequired");
    // SQLite's lower() folds ASCII only, which is what a typed group name in
    // English needs; a Devanagari name has no case to fold.
    const auto found = tx.select(R"(
        SELECT id
        FROM party_groups
        WHERE lower(name) = lower(?)
        ORDER BY id
        LIMIT 1)",
                                 {n});
    // A case-insensitive match returns the oldest existing id, so "wholesale" and "Wholesale"
    // resolve to one group.
    if (!found.empty()) return found[0]["id"].toInt();
    return tx.execute("INSERT INTO party_groups (name) VALUES (?)", {n}).lastInsertId;
}

}  // namespace app::parties
