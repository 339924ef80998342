#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/units/money.h"

// Cheques the shop takes or gives: recorded with the receipt, payment or bill
// that carried them, followed until they clear or bounce. A cheque is open
// while pending or deposited; cancelled ones are gone from every list.
namespace app::money {

enum class ChequeDirection { Received, Issued };
std::string_view chequeDirectionCode(ChequeDirection direction);

struct NewCheque {
    ChequeDirection direction = ChequeDirection::Received;
    std::optional<std::int64_t> partyId{};
    std::string number{};  // trimmed by the writer
    std::string bankName{};
    Paise amount{0};
    std::string chequeDate{};
    std::optional<std::string> depositDate{};
    std::optional<std::int64_t> bankLedgerId{};
    std::string notes{};
};

// Written pending, before its voucher so the payment row can name it; the
// voucher is linked with linkCheque once it exists. Refuses a blank number
// (`chequeNumberNeeded`) and a cheque date that is no day of the books.
std::int64_t insertCheque(db::Tx& tx, const NewCheque& cheque, const Clock& clock);
void linkCheque(db::Tx& tx, std::int64_t chequeId, std::int64_t voucherId, const Clock& clock);

// A cheque as stored, for putting it back.
struct ChequeRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> partyId{}, voucherId{};
    std::string number{};
    std::optional<std::string> bankName{};
    std::int64_t amount = 0;
    std::string chequeDate{}, status{};
    std::optional<std::int64_t> bankLedgerId{};
    std::string updatedAt{};
    bool operator==(const ChequeRow&) const = default;
};

bool isOpenStatus(std::string_view status);
// Refuses with `chequeNotOpen` once the cheque was cleared, bounced or
// cancelled: taking back the entry that carried it would leave a bounce
// journal, or a cleared cheque, for money the books no longer hold.
void requireChequeOpen(db::Conn& book, std::int64_t chequeId);

// The newest cheque a voucher carried, not counting one cancelled since.
std::optional<ChequeRow> chequeOfVoucher(db::Conn& book, std::int64_t voucherId);
void putChequeBack(db::Tx& tx, const ChequeRow& cheque);
// Marks it cancelled whatever it was: its voucher has gone.
void cancelCheque(db::Tx& tx, std::int64_t chequeId, const Clock& clock);
// The open cheques of a voucher cancelled with it; gives their ids.
std::vector<std::int64_t> cancelOpenChequesOf(db::Tx& tx, std::int64_t voucherId,
                                              const Clock& clock);
// The undo of cancelOpenChequesOf: pending again, those still cancelled.
void reopenCheques(db::Tx& tx, const std::vector<std::int64_t>& chequeIds, const Clock& clock);

struct ChequeListRow {
    std::int64_t id = 0;
    ChequeDirection direction = ChequeDirection::Received;
    std::optional<std::int64_t> partyId{};
    std::string party{};  // empty when none
    std::string number{};
    std::string bankName{};
    Paise amount{0};
    std::string chequeDate{};
    std::string status{};
    std::string clearedOn{};
    std::optional<std::int64_t> voucherId{};
    std::optional<std::int64_t> bounceVoucherId{};
    bool operator==(const ChequeListRow&) const = default;
};

// Every cheque not cancelled: open ones first, then by cheque date and id,
// newest first.
std::vector<ChequeListRow> listCheques(db::Conn& book);

enum class DueDirection { Received, All };
// Open cheques dated on or before `date`, received only unless asked for
// all, by cheque date then id, at most `limit`.
std::vector<ChequeListRow> chequesDue(db::Conn& book, std::string_view date,
                                      DueDirection direction = DueDirection::Received,
                                      std::int64_t limit = 50);

// What undoing a deposit, clearing or bounce puts back.
struct ChequeUndo {
    std::int64_t chequeId = 0;
    std::string status{};  // the status before
    std::optional<std::string> clearedOn{};
    std::optional<std::string> depositDate{};
    std::optional<std::int64_t> journalId{};  // a bounce's journal
};

// Each changes only an open cheque (`chequeNotOpen` otherwise, `chequeGone`
// for an unknown one or one whose voucher is no longer active). Clearing and
// depositing need `money.in` for a received cheque and `money.out` for an
// issued one; they post nothing, since the bank already counted the cheque
// when it was recorded.
ChequeUndo markChequeDeposited(db::Tx& tx, std::int64_t chequeId, std::string_view depositDate,
                               std::int64_t userId, const Clock& clock);
ChequeUndo markChequeCleared(db::Tx& tx, std::int64_t chequeId, std::int64_t userId,
                             const Clock& clock);
// Back to the status before, while the cheque is still as the action left it.
void undoChequeDeposited(db::Tx& tx, const ChequeUndo& undo, std::int64_t userId,
                         const Clock& clock);
void undoChequeCleared(db::Tx& tx, const ChequeUndo& undo, std::int64_t userId, const Clock& clock);

// Needs `bill.cancel`. Posts a journal dated today: for a received cheque Dr
// the party and Cr the money ledger the payment that carried it went to (the
// cheque's bank ledger when no payment names it, else the system bank); the
// other way round for an issued one. Without a party the suspense ledger
// stands in. A closed year for today refuses as any posting does.
ChequeUndo markChequeBounced(db::Tx& tx, std::int64_t chequeId, std::int64_t userId,
                             std::optional<std::string_view> ownerPin, const Clock& clock);
// Cancels the journal (reason "undo") and puts the status back.
void undoChequeBounced(db::Tx& tx, const ChequeUndo& undo, std::int64_t userId,
                       std::optional<std::string_view> ownerPin, const Clock& clock);

}  // namespace app::money
