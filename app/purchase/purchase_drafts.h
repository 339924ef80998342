#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/purchase/purchase_state.h"
#include "app/sale/drafts.h"

// Purchase entry keeps its working copy in the same draft and held-bill store
// as the bill screen, under its own kind and route.
namespace app::purchase {

inline constexpr std::string_view kDraftKind = "purchase.entry";
inline constexpr std::string_view kRoute = "purchase.entry";

// "purchase:" and the time in milliseconds, then four random characters, in base 36.
std::string newDraftKey(const Clock& clock);
// One draft per saved bill being changed.
std::string editDraftKey(std::int64_t voucherId);
bool isEditDraftKey(std::string_view key);

struct Draft {
    State state{};
    Paise total{0};
};

// Written under `key`, reopening purchase entry on it, labelled with the
// supplier; a held row of the key takes its total and supplier name.
void writeDraft(db::Tx& tx, std::string_view key, const Draft& draft, const Clock& clock);
std::optional<Draft> readDraft(db::Conn& book, std::string_view key);

struct Resumable {
    std::string key{};
    Draft draft{};
};
// The newest purchase draft that is not held, not the change of a saved bill
// and not empty.
std::optional<Resumable> findDraftToResume(db::Conn& book);

// "Goods came" on hold in the footer, labelled `label`. Refuses an empty bill
// (`holdEmpty`), a change of a saved bill (`holdChange`) and a sixth held bill
// (`heldBillsFull`). Gives the place among the held bills, from 1.
int holdPurchase(db::Tx& tx, std::string_view key, const Draft& draft, std::string_view label,
                 const Clock& clock);

}  // namespace app::purchase
