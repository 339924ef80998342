#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/posting/build_posting.h"
#include "app/posting/changes.h"
#include "app/posting/posting_rules.h"

// The only writer of vouchers, their lines, payments, ledger entries and
// stock movements. Each operation takes the caller's transaction, so a bill
// save, a cheque or a payroll run is one transaction with everything else it
// writes; the Session forms run one transaction of their own.
namespace app::posting {

struct CreateOptions {
    std::optional<std::int64_t> userId{};
    // Typed by the owner on the spot when the user lacks the right.
    std::optional<std::string> ownerPin{};
    // The book's system ledgers when the caller keeps them (a bill screen
    // saving many bills); read afresh when absent.
    std::optional<SystemLedgers> ledgers{};
};

struct CreateResult {
    std::int64_t id = 0;
    std::string number{};
    Paise total{};
    std::vector<Entry> entries{};
};

// Refuses a date that is not a day of the books' years (AppError dateNotReal
// or dateOutOfRange), a date in a locked year ("financial year is locked:
// <label>") and every posting error of buildPosting, before a number is taken.
CreateResult createVoucher(db::Tx& tx, const VoucherInput& input, const CreateOptions& options,
                           const Clock& clock);
CreateResult createVoucher(db::Session& book, const VoucherInput& input,
                           const CreateOptions& options, const Clock& clock);

struct EditOptions {
    std::string reason{};
    std::optional<std::int64_t> userId{};
    std::optional<std::string> ownerPin{};
};

// A cancel is either the shop cancelling a document, which needs
// `bill.cancel`, or the maker taking back what they have just saved (the undo
// of a save), which needs only the right that made it: else a cashier could
// make a bill but never undo a slip. The undo is refused (version-mismatch)
// once anyone has changed the document, or when another user made it.
enum class CancelAs { Cancel, UndoOfSave };

struct CancelOptions {
    std::string reason{};
    std::optional<std::int64_t> userId{};
    std::optional<std::string> ownerPin{};
    CancelAs as = CancelAs::Cancel;
};

struct ChangeResult {
    std::vector<Change> changes{};
    // The version row written (hand it to restoreVersion to undo); 0 when
    // nothing was written.
    std::int64_t keptVersion = 0;
    std::int64_t version = 0;  // the voucher's version now
};

// The right changing a voucher dated `storedDate` to `newDate` needs:
// `bill.edit_today` while both are today, else `bill.edit_old`.
std::string_view changeRight(const std::string& storedDate, const std::string& newDate,
                             const Clock& clock);

// The type never changes ("use convert to change a voucher's type"), nor the
// number or its financial year: a date in another year is refused with
// date-in-other-year. Both the stored and the new date must be in open years.
// Changing needs `bill.edit_today` while both the stored and the new date are
// today, else `bill.edit_old`.
ChangeResult editVoucher(db::Tx& tx, std::int64_t id, const VoucherInput& input,
                         const EditOptions& options, const Clock& clock);
ChangeResult editVoucher(db::Session& book, std::int64_t id, const VoucherInput& input,
                         const EditOptions& options, const Clock& clock);

// Removes the entries and stock movements and keeps the lines and payments for
// viewing. Cancelling a cancelled voucher changes nothing and gives no records.
ChangeResult cancelVoucher(db::Tx& tx, std::int64_t id, const CancelOptions& options,
                           const Clock& clock);
ChangeResult cancelVoucher(db::Session& book, std::int64_t id, const CancelOptions& options,
                           const Clock& clock);

struct RestoreOptions {
    // The version row the caller means to bring back, as the edit or cancel
    // reported it. It must still be the newest one: anything changed since
    // is not undone by an old undo notice.
    std::int64_t version = 0;
    std::optional<std::int64_t> userId{};
    std::optional<std::string> ownerPin{};
};

// The undo of an edit or a cancel. Raises PostingError nothing-to-restore or
// version-mismatch, fails when the kept snapshot cannot be read, and refuses
// when the voucher's current date or the restored one is in a locked year.
// Needs the same right as an edit from the current date to the restored one.
void restoreVersion(db::Tx& tx, std::int64_t id, const RestoreOptions& options, const Clock& clock);
void restoreVersion(db::Session& book, std::int64_t id, const RestoreOptions& options,
                    const Clock& clock);

// A stored voucher with every column of its rows.
struct LoadedVoucher {
    db::Rows header{};             // one row of `vouchers`
    db::Rows lines{};              // by line_no
    db::Rows payments{};           // by id
    std::vector<Entry> entries{};  // by line_no

    db::Row voucher() const { return header[0]; }
};

std::optional<LoadedVoucher> loadVoucher(db::Conn& book, std::int64_t id);

struct VersionRecord {
    std::int64_t version = 0;
    std::vector<Change> changes{};
    std::string reason{};
    std::string changedAt{};
    std::optional<std::int64_t> changedBy{};
};

// The kept versions, newest first.
std::vector<VersionRecord> versionHistory(db::Conn& book, std::int64_t id);

// After a screen has made the successor of a quotation, proforma, order or
// challan: marks an active source `converted`. Others are left alone.
void markConverted(db::Tx& tx, std::int64_t sourceId, const Clock& clock);
// The undo of markConverted, when the successor is taken back: a converted
// source is active again and may be converted anew.
void unmarkConverted(db::Tx& tx, std::int64_t sourceId, const Clock& clock);

}  // namespace app::posting
