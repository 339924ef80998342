#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/clock.h"
#include "app/db/book.h"
#include "app/sale/sale_state.h"
#include "app/units/money.h"

// The working copy of every open bill, kept in the book as the user types so
// that a closed window or a power cut loses nothing.
namespace app::sale {

inline constexpr std::string_view kSaleDraftKind = "sale.bill";

// A screen to reopen: its route id and parameters.
struct StoredRoute {
    std::string route{};
    nlohmann::json params = nlohmann::json::object();
    bool operator==(const StoredRoute&) const = default;
};

nlohmann::json routeJson(const StoredRoute& route);
// The route text of a draft or held bill as stored. Nothing, and never an
// exception, when it is not JSON, has no route name or its parameters are not
// an object: the stored text may be from anywhere. The screen that opens it
// still checks the user's right to that screen.
std::optional<StoredRoute> parseStoredRoute(std::string_view text);
// The bill screen on a draft.
StoredRoute billRoute(std::string_view draftKey, std::string_view screen = "sale.bill");

struct DraftRecord {
    std::string key{};
    std::string kind{};
    StoredRoute route{};
    std::string label{};
    nlohmann::json payload = nlohmann::json::object();
    // What a held bill of this key shows in the footer.
    Paise total{0};
    std::string partyName{};
};

struct StoredDraft {
    std::string key, kind, label, updatedAt;
    std::string route;                                  // JSON text as stored; see parseStoredRoute
    nlohmann::json payload = nlohmann::json::object();  // {} when the stored text does not read
};

// Inserts or replaces the draft of this key; a held bill of the key takes its
// total and party name.
void writeDraft(db::Tx& tx, const DraftRecord& draft, const Clock& clock);
std::optional<StoredDraft> readDraft(db::Conn& book, std::string_view key);
// Newest first.
std::vector<StoredDraft> listDrafts(db::Conn& book,
                                    std::optional<std::string_view> kind = std::nullopt);
// The draft only; a held bill of the key stays in the footer.
void deleteDraft(db::Conn& book, std::string_view key);

// A sale draft's payload: the state, its total as last computed, the label of
// the customer and how the screen was opened.
struct SalePayload {
    SaleState state{};
    Paise total{0};
    std::string partyLabel{};
    ModeInfo meta{};
    bool operator==(const SalePayload&) const = default;
};

// The party name, else the trimmed walk-in name, else empty.
std::string partyLabelOf(const SaleState& state);
nlohmann::json salePayloadToJson(const SalePayload& payload);
// Never throws: what does not read takes its fresh value.
SalePayload salePayloadFromJson(const nlohmann::json& json);
// The record a sale draft is written as: kind sale.bill, the bill screen on
// its key, labelled with the customer.
DraftRecord saleDraftRecord(std::string_view key, const SalePayload& payload);

// "sale:" with the time in milliseconds and four random characters, base 36.
std::string newSaleDraftKey(const Clock& clock);
// "sale:edit:" with the voucher id: one draft per bill being changed, so an
// interrupted change continues where it stopped.
std::string editDraftKey(std::int64_t voucherId);
bool isEditDraftKey(std::string_view key);

struct ResumableBill {
    std::string key{};
    SalePayload payload{};
};
// The newest sale draft worth offering back: not held (the footer offers
// those), not a change of a saved bill (that comes back when the bill is
// opened for change), and not empty.
std::optional<ResumableBill> findBillToResume(db::Conn& book);

// Whether an interrupted change still starts from the bill as it is now. A
// change made meanwhile (on another screen, or by undo) would be silently
// overwritten by saving the old draft, so the screen asks first.
enum class EditDraftCheck { Current, BillChanged, BillGone };
EditDraftCheck checkEditDraft(db::Conn& book, const SalePayload& payload);

// What "No, start new" removed, as stored, to write back on its undo.
struct DiscardedDraft {
    std::string key{}, kind{}, payload{}, updatedAt{};
    std::optional<std::string> route{}, label{};
    struct Held {
        std::int64_t id = 0;
        std::optional<std::string> label{}, partyName{};
        std::int64_t total = 0;
        std::string route{}, createdAt{};
    };
    std::optional<Held> held{};
};
// The draft and its held bill, together; nothing when there is no such draft.
std::optional<DiscardedDraft> discardDraft(db::Tx& tx, std::string_view key);
// Puts both back; the held bill takes its old place in the footer when that
// is still free.
void undoDiscard(db::Tx& tx, const DiscardedDraft& discarded);

}  // namespace app::sale
