#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/posting/changes.h"
#include "app/purchase/purchase_state.h"

// Saving a supplier's bill or a return of goods to a supplier, and its undo.
// One transaction: the batches, the voucher, the items' buying rates and the
// draft's removal land together or not at all, so a refused save leaves every
// batch's expiry and rate as they were.
namespace app::purchase {

struct SaveRequest {
    State state{};
    std::string draftKey{};
    std::optional<std::int64_t> editingId{};  // the bill being changed
    std::optional<std::string> ownerPin{};    // typed on the spot for a right the user lacks
    std::string shopStateCode{};              // empty: the default
    std::string supplierStateCode{};
};

enum class SaveKind { Created, Changed };

struct SaveUndo {
    SaveKind kind = SaveKind::Created;
    std::int64_t voucherId = 0;
    std::int64_t keptVersion = 0;  // Changed: the version the edit kept
};

struct SaveResult {
    std::int64_t voucherId = 0;
    std::string number{};
    Paise total{0};
    std::int64_t lineCount = 0;
    std::vector<posting::Change> changes{};
    SaveUndo undo{};
};

// In order: the state's first problem (saveProblem, nothing written); the
// user's right (a CA never posts; `bill.create` for a new bill or return, to
// change one `bill.edit_today` or `bill.edit_old` by its stored and new
// date, an owner's PIN allowing what the role lacks); a return taking back
// more of an item than the bill bought less its earlier returns
// (`returnMoreThanBought`); the batches; the voucher made or changed; the
// items' buying rates (purchases only); the draft and its held row removed.
SaveResult savePurchase(db::Tx& tx, const SaveRequest& request, std::int64_t userId,
                        const Clock& clock);

// Created: the voucher cancelled as the undo of its save (its number stays
// used). Changed: the previous version restored. The buying rates and the
// batches stay as the save left them.
void undoPurchaseSave(db::Tx& tx, const SaveUndo& undo, std::int64_t userId,
                      std::optional<std::string_view> ownerPin, const Clock& clock);

// "Cancel bill": needs `bill.cancel`. Gives the version to restore on undo.
std::int64_t cancelPurchase(db::Tx& tx, std::int64_t voucherId, std::int64_t userId,
                            std::optional<std::string_view> ownerPin, const Clock& clock);
void undoCancelPurchase(db::Tx& tx, std::int64_t voucherId, std::int64_t keptVersion,
                        std::int64_t userId, std::optional<std::string_view> ownerPin,
                        const Clock& clock);

struct RateUpdate {
    std::optional<std::int64_t> itemId{};
    Paise rate{};
    bool includesGst = false;
    BasisPoints gstRate{};
};
// Each entry with an item and a rate above 0 becomes that item's buying rate,
// taken out of GST first when the rate includes it.
void updatePurchaseRates(db::Tx& tx, const std::vector<RateUpdate>& rates, const Clock& clock);

// What of each item a return against `billId` may still take back: the bill's
// quantities less those of its active returns other than `exceptReturnId`.
std::map<std::int64_t, MilliQty> returnableByItem(db::Conn& book, std::int64_t billId,
                                                  std::optional<std::int64_t> exceptReturnId);

}  // namespace app::purchase
