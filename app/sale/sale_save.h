#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/money/cheques.h"
#include "app/posting/build_posting.h"
#include "app/posting/changes.h"
#include "app/sale/drafts.h"
#include "app/sale/sale_extras.h"
#include "app/sale/sale_state.h"

// Saving a sale document from the bill screen, and its undo. Each is one
// transaction: the cheque, the voucher, extras, serials, the source's
// conversion or repeat date and the draft all land together or not at all,
// so a failure leaves nothing saved and the bill on screen with its draft.
namespace app::sale {

// When the bill being changed was changed elsewhere since its draft started.
enum class IfChangedSince { Refuse, Overwrite };

struct SaveRequest {
    posting::TradeInput input{};  // as the bill rules built it from the state
    SaleState state{};            // cheque, extras, serials and what undo puts back
    ModeInfo mode{};
    std::string draftKey{};
    std::optional<std::string> ownerPin{};  // typed on the spot for a right the user lacks
    IfChangedSince ifChangedSince = IfChangedSince::Refuse;
};

// A bill's cheque as stored, for putting it back.
using ChequeRow = money::ChequeRow;

enum class SaveKind { Created, Changed };

// Everything the undo of one save needs.
struct SaveUndo {
    SaveKind kind = SaveKind::Created;
    std::int64_t voucherId = 0;
    std::int64_t keptVersion = 0;              // Changed: the version the edit kept
    std::optional<ExtrasRow> extrasBefore{};   // Changed: the extras row as it was
    std::optional<ChequeRow> chequeBefore{};   // Changed: the bill's cheque as it was
    std::optional<std::int64_t> chequeMade{};  // a cheque this save recorded
    std::optional<std::int64_t> convertedSource{};
    std::optional<RepeatMove> repeatMoved{};
    SalePayload payload{};  // Created: what goes back on screen
};

struct SaveResult {
    std::int64_t voucherId = 0;
    std::string number{};
    Paise total{0};
    std::vector<posting::Change> changes{};  // Changed: what the change did
    SaveUndo undo{};
};

// In order: the user's right (`bill.create` for a new document; to change
// one, `bill.edit_today` or `bill.edit_old` by both its stored and its new
// date, see posting::changeRight); the cheque of a cheque payment (recorded
// received and pending, into the payment's money ledger, or the bill's
// existing cheque updated); the voucher made, or changed with its serials
// released first; extras (feature switch `deliveries`); serials marked; the
// cheque linked; a converted source marked; a repeated source's next date
// moved on; the draft and its held bill removed. A change started from an
// older version of the bill is refused with `changedMeanwhile` unless the
// request says to overwrite. A blank cheque number is `chequeNumberNeeded`.
SaveResult saveSale(db::Tx& tx, const SaveRequest& request, std::int64_t userId,
                    const Clock& clock);

// The right to open a stored bill for change: by its date, as a change that
// keeps the date.
void requireMayChange(db::Tx& tx, std::int64_t voucherId, std::int64_t userId,
                      std::optional<std::string_view> ownerPin, const Clock& clock);

struct UndoneSave {
    std::optional<std::string> draftKey{};  // Created: the new draft the bill is back in
};

// Created: the voucher cancelled (reason "undo"; allowed to its maker while
// nobody changed it), its serials released, its cheque cancelled, the source
// active again (a challan's serials back on it), the repeat date put back,
// and the bill written to a new draft. Changed: the last version restored,
// serials marked as its lines say, extras and cheque as they were.
UndoneSave undoSaleSave(db::Tx& tx, const SaveUndo& undo, std::int64_t userId,
                        std::optional<std::string_view> ownerPin, const Clock& clock);

}  // namespace app::sale
