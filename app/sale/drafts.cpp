/*
 * Keeps the working copy of each open bill as a row of the drafts table and ties it to the
 * held_bills rows shown in the footer. writeDraft upserts a draft by key and, in the same
 * transaction, copies its total and party name onto a held row of that key. readDraft and
 * listDrafts turn rows back into drafts through draftOf without failing on unreadable JSON.
 * findBillToResume and checkEditDraft decide what comes back after an interruption, and
 * discardDraft and undoDiscard remove and restore a draft with its held row as raw stored text.
 */
#include "app/sale/drafts.h"

#include "app/core/json.h"
#include "app/core/keys.h"
#include "app/core/utf8.h"

namespace app::sale {

namespace {

using nlohmann::json;

constexpr std::string_view kEditPrefix = "sale:edit:";


// The braces follow StoredDraft's member order (key, kind, label, updatedAt, route, payload), not
// the query's column order; five of them are strings, so a swap would still compile. A NULL label
// or route reads as "".
StoredDraft draftOf(const db::Row& r) {
    json payload = decodeJson(r["payload"].optText(), json::object());
    // A payload that parses to a non-object, such as [1, 2], becomes {} so callers can always look
    // keys up in it.
    if (!payload.is_object()) payload = json::object();
    return {r["key"].toText(),        r["kind"].toText(),    r["label"].textOr(""),
            r["updated_at"].toText(), r["route"].textOr(""), std::move(payload)};
}

}  // namespace

json routeJson(const StoredRoute& route) {
    return {{"route", route.route},
            {"params", route.params.is_object() ? route.params : json::object()}};
}

// Returns nullopt rather than throwing unless the text is an object whose "route" is a non-empty
// string; "params" may be missing, which keeps the default {}, but when present it must be an
// object.
std::optional<StoredRoute> parseStoredRoute(std::string_view text) {
    const json parsed = decodeJson(std::string(text), json());
    if (!parsed.is_object()) return std::nullopt;
    const auto route = parsed.find("route");
    if (route == parsed.end() || !route->is_string() ||
        route->get_ref<const std::string&>().empty())
        return std::nullopt;
    StoredRoute out{route->get<std::string>()};
    if (const auto params = parsed.find("params"); params != parsed.end()) {
        if (!params->is_object()) return std::nullopt;
        out.params = *params;
    }
    return out;
}

StoredRoute billRoute(std::string_view draftKey, std::string_view screen) {
    return {std::string(screen), {{"draftKey", std::string(draftKey)}}};
}

// Runs in the caller's transaction, so the draft and its held row change together. On an existing
// key the row is kept and every other column is overwritten.
void writeDraft(db::Tx& tx, const DraftRecord& draft, const Clock& clock) {
    tx.execute(R"(
        INSERT INTO drafts (key, kind, route, label, payload, updated_at)
        VALUES (?, ?, ?, ?, ?, ?)
        ON CONFLICT (key) DO UPDATE
        SET kind = excluded.kind,
            route = excluded.route,
            label = excluded.label,
            payload = excluded.payload,
            updated_at = excluded.updated_at)",
               {draft.key, draft.kind, routeJson(draft.route).dump(),
                db::trimmedOrNull(draft.label), encodeRowJson(draft.payload), nowIso(clock)});
    // Changes nothing when the key is not held. holdBill inserts its held row first and relies on
    // this statement to give it the total in paise and the party name.
    tx.execute(R"(
        UPDATE held_bills
        SET total = ?, party_name = ?
        WHERE draft_key = ?)",
               {draft.total.count(), db::trimmedOrNull(draft.partyName), draft.key});
}

std::optional<StoredDraft> readDraft(db::Conn& book, std::string_view key) {
    const auto rows = book.select(R"(
        SELECT key, kind, route, label, payload, updated_at
        FROM drafts
        WHERE key = ?)",
                                  {key});
    if (rows.empty()) return std::nullopt;
    return draftOf(rows[0]);
}

// ?1 is bound once: a missing kind makes it NULL, and then every draft matches. updated_at is
// compared as text, which orders the ISO timestamps by time.
std::vector<StoredDraft> listDrafts(db::Conn& book, std::optional<std::string_view> kind) {
    std::vector<StoredDraft> out;
    // Drafts written in the same millisecond keep the order they were written in.
    for (const auto& r : book.select(R"(
            SELECT key, kind, route, label, payload, updated_at
            FROM drafts
            WHERE ?1 IS NULL
               OR kind = ?1
            ORDER BY updated_at DESC, rowid DESC)",
                                     {kind}))
        out.push_back(draftOf(r));
    return out;
}

void deleteDraft(db::Conn& book, std::string_view key) {
    book.execute(R"(
        DELETE FROM drafts
        WHERE key = ?)",
                 {key});
}

// Both names are trimmed: a party of "  " with a walk-in of " Asha " gives "Asha".
std::string partyLabelOf(const SaleState& state) {
    std::string name = utf8::trimmed(state.partyName);
    return name.empty() ? utf8::trimmed(state.walkInName) : name;
}

json salePayloadToJson(const SalePayload& payload) {
    return {{"state", stateToJson(payload.state)},
            {"total", payload.total.count()},
            {"partyLabel", payload.partyLabel},
            {"meta", modeToJson(payload.meta)}};
}

// Each field is read only when present, and total only as an integer, so a partial payload keeps
// defaults for the rest.
SalePayload salePayloadFromJson(const json& j) {
    SalePayload out;
    if (!j.is_object()) return out;
    if (const auto s = j.find("state"); s != j.end()) out.state = stateFromJson(*s);
    if (const auto m = j.find("meta"); m != j.end()) out.meta = modeFromJson(*m);
    if (const auto t = j.find("total"); t != j.end() && t->is_number_integer())
        out.total = Paise{t->get<std::int64_t>()};
    if (const auto p = j.find("partyLabel"); p != j.end() && p->is_string())
        out.partyLabel = p->get<std::string>();
    return out;
}

// label and partyName both take the customer label, so the footer shows the same name as the
// draft. The draft's route is always the bill screen; holdBill stores the originating screen on
// the held row.
DraftRecord saleDraftRecord(std::string_view key, const SalePayload& payload) {
    return {.key = std::string(key),
            .kind = std::string(kSaleDraftKind),
            .route = billRoute(key),
            .label = payload.partyLabel,
            .payload = salePayloadToJson(payload),
            .total = payload.total,
            .partyName = payload.partyLabel};
}

std::string newSaleDraftKey(const Clock& clock) { return timedKey("sale:", clock); }

std::string editDraftKey(std::int64_t voucherId) {
    return std::string(kEditPrefix) + std::to_string(voucherId);
}

bool isEditDraftKey(std::string_view key) {
    return key.starts_with(kEditPrefix);
}

// The query drops other kinds and held drafts and sorts newest first. Edit drafts and empty bills
// are skipped here, and the first row left is returned. A payload that does not read gives an
// empty state, so it is skipped too.
std::optional<ResumableBill> findBillToResume(db::Conn& book) {
    for (const auto& r : book.select(R"(
            SELECT d.key, d.payload
            FROM drafts d
            WHERE d.kind = ?
              AND NOT EXISTS (SELECT 1 FROM held_bills h WHERE h.draft_key = d.key)
            ORDER BY d.updated_at DESC, d.rowid DESC)",
                                     {kSaleDraftKind})) {
        const std::string key = r["key"].toText();
        if (isEditDraftKey(key)) continue;
        SalePayload payload =
            salePayloadFromJson(decodeJson(r["payload"].optText(), json::object()));
        if (isEmpty(payload.state)) continue;
        return ResumableBill{key, std::move(payload)};
    }
    return std::nullopt;
}

// No editingId means a new bill, with nothing underneath it that could change. A missing or
// cancelled voucher gives BillGone before any version check.
EditDraftCheck checkEditDraft(db::Conn& book, const SalePayload& payload) {
    if (!payload.state.editingId) return EditDraftCheck::Current;
    const auto rows = book.select(R"(
        SELECT version, status
        FROM vouchers
        WHERE id = ?)",
                                  {*payload.state.editingId});
    if (rows.empty() || rows[0]["status"].toText() == "cancelled") return EditDraftCheck::BillGone;
    // A draft that does not say which version it started from cannot
    // promise it is the newest.
    if (payload.meta.editVersion != rows[0]["version"].toInt()) return EditDraftCheck::BillChanged;
    return EditDraftCheck::Current;
}

// Keeps the row as raw text, with a NULL route and label kept as nullopt, so undoDiscard writes
// back exactly what was stored, updated_at included.
std::optional<DiscardedDraft> discardDraft(db::Tx& tx, std::string_view key) {
    const auto rows = tx.select(R"(
        SELECT key, kind, route, label, payload, updated_at
        FROM drafts
        WHERE key = ?)",
                                {key});
    if (rows.empty()) return std::nullopt;
    const auto d = rows[0];
    DiscardedDraft out{.key = d["key"].toText(),
                       .kind = d["kind"].toText(),
                       .payload = d["payload"].toText(),
                       .updatedAt = d["updated_at"].toText(),
                       .route = d["route"].optText(),
                       .label = d["label"].optText(),
                       .held = std::nullopt};
    const auto held = tx.select(R"(
        SELECT id, label, party_name, total, route, created_at
        FROM held_bills
        WHERE draft_key = ?)",
                                {key});
    if (!held.empty()) {
        const auto h = held[0];
        out.held = DiscardedDraft::Held{h["id"].toInt(),           h["label"].optText(),
                                        h["party_name"].optText(), h["total"].intOr(0),
                                        h["route"].toText(),       h["created_at"].toText()};
        tx.execute(R"(
            DELETE FROM held_bills
            WHERE draft_key = ?)",
                   {key});
    }
    deleteDraft(tx, key);
    return out;
}

void undoDiscard(db::Tx& tx, const DiscardedDraft& d) {
    tx.execute(R"(
        INSERT OR REPLACE INTO drafts (key, kind, route, label, payload, updated_at)
        VALUES (?, ?, ?, ?, ?, ?))",
               {d.key, d.kind, d.route, d.label, d.payload, d.updatedAt});
    if (!d.held) return;
    const auto& h = *d.held;
    // A held bill's place is its rank by id, so reusing the old id restores the old place. With
    // ids 1, 2 and 3 and 2 discarded, putting 2 back gives place 2.
    const bool placeFree = tx.select(R"(
        SELECT count(*)
        FROM held_bills
        WHERE id = ?)",
                                     {h.id})[0]
                               .at(0)
                               .toInt() == 0;
    // When the old id is taken, an empty db::Value goes in its place, so the bill does not get its
    // old id back.
    tx.execute(R"(
        INSERT OR REPLACE INTO held_bills (id, draft_key, label, party_name, total, route, created_at)
        VALUES (?, ?, ?, ?, ?, ?, ?))",
               {placeFree ? db::Value(h.id) : db::Value(), d.key, h.label, h.partyName, h.total,
                h.route, h.createdAt});
}

}  // namespace app::sale
