/*
 * Reads and updates the book's single company row (id 1) and keeps the custom-field, branch and
 * department lists. readCompany turns the row into a Company with empty strings for absent
 * optional texts, and updateCompanyIdentity reads it first so nextGstScheme can carry the GST
 * scheme forward. Custom fields are keyed by entity and case-folded label; branches and
 * departments here are plain inserts and listings of live rows.
 */
#include "app/company/company_record.h"

#include <stdexcept>

#include "app/company/shop_profiles.h"
#include "app/core/json.h"

namespace app::company {

namespace {

db::Value orNull(const std::string& s) { return s.empty() ? db::Value() : db::Value(s); }

// Maps each enum value to the text stored in the entity column; the empty string is reached only
// by a value outside the enum.
std::string_view entityCode(FieldEntity e) {
    switch (e) {
        case FieldEntity::Bill: return "bill";
        case FieldEntity::Item: return "item";
        case FieldEntity::Party: return "party";
    }
    return "";
}

std::string_view kindCode(FieldKind k) {
    switch (k) {
        case FieldKind::Text: return "text";
        case FieldKind::Number: return "number";
        case FieldKind::Date: return "date";
        case FieldKind::List: return "list";
    }
    return "";
}

// Any stored kind other than number, date or list, including an unknown one, reads as Text.
FieldKind kindFromCode(const std::string& s) {
    if (s == "number") return FieldKind::Number;
    if (s == "date") return FieldKind::Date;
    if (s == "list") return FieldKind::List;
    return FieldKind::Text;
}

}  // namespace

Company readCompany(db::Conn& book) {
    const auto rows = book.select(R"(
        SELECT name, name_local, gstin, gst_scheme, state_code, phone, shop_type, books_begin, is_practice,
               also_sells
        FROM company
        WHERE id = 1)");
    // A book without company row 1 is an error rather than an empty Company, and
    // updateCompanyIdentity inherits this.
    if (rows.empty()) throw std::runtime_error("the book has no company");
    const auto r = rows[0];
    Company c{r["name"].toText(),        r["name_local"].textOr(""), r["gstin"].textOr(""),
              r["gst_scheme"].toText(),  r["state_code"].toText(),   r["phone"].textOr(""),
              r["shop_type"].textOr(""), r["books_begin"].toText(),  r["is_practice"].toInt() != 0,
              {}};
    // A decoded value that is not an array gives no ids, and non-string entries are skipped before
    // keptAlsoSells filters the rest by the main shop type.
    const auto also = decodeJson(r["also_sells"].optText(), nlohmann::json::array());
    std::vector<std::string> ids;
    if (also.is_array())
        for (const auto& id : also)
            if (id.is_string()) ids.push_back(id.get<std::string>());
    c.alsoSells = keptAlsoSells(c.shopType, ids);
    return c;
}

// Example: unregistered with a new GSTIN becomes regular, composition with a new GSTIN stays
// composition, and any scheme with an empty GSTIN becomes unregistered.
std::string nextGstScheme(const std::string& scheme, const std::string& newGstin) {
    if (newGstin.empty()) return "unregistered";
    if (scheme == "unregistered") return "regular";
    return scheme;
}

void updateCompanyIdentity(db::Tx& tx, const CompanyIdentity& id, const Clock& clock) {
    const Company now = readCompany(tx);
    // Empty local name, GSTIN and phone are stored as NULL; name and state code are written as
    // given, without trimming.
    tx.execute(R"(
        UPDATE company
        SET name = ?, name_local = ?, gstin = ?, gst_scheme = ?, state_code = ?, phone = ?, updated_at = ?
        WHERE id = 1)",
               {id.name, orNull(id.nameLocal), orNull(id.gstin),
                nextGstScheme(now.gstScheme, id.gstin), id.stateCode, orNull(id.phone),
                nowIso(clock)});
}

// Live rows sort before deleted ones, then by id, so a live match wins over a deleted one with the
// same label; the matched row keeps its kind and origin whatever this call asks. A new field goes
// after the last of its entity: sort is max plus 1, or 0 for the first.
std::int64_t addCustomField(db::Conn& book, FieldEntity entity, const std::string& label,
                            FieldKind kind, FromShopType origin, const Clock& clock) {
    // lower() folds ASCII only, which is what a typed "Design Number" needs;
    // labels in Indian scripts have no letter case.
    const auto existing = book.select(R"(
        SELECT id, deleted_at
        FROM custom_fields
        WHERE entity = ?
          AND lower(label) = lower(?)
        ORDER BY deleted_at IS NOT NULL, id
        LIMIT 1)",
                                      {entityCode(entity), label});
    if (!existing.empty()) {
        const auto id = existing[0]["id"].toInt();
        // A deleted match is brought back by clearing deleted_at, and its id is returned as for a
        // live one.
        if (!existing[0]["deleted_at"].isNull())
            book.execute("UPDATE custom_fields SET deleted_at = NULL WHERE id = ?", {id});
        return id;
    }
    const auto sort = book.select("SELECT coalesce(max(sort), -1) + 1 AS next FROM custom_fields WHERE entity = ?",
                                  {entityCode(entity)})[0]["next"].toInt();
    return book.execute(R"(
        INSERT INTO custom_fields (entity, label, kind, from_shop_type, sort, created_at)
        VALUES (?, ?, ?, ?, ?, ?))",
                        {entityCode(entity), label, kindCode(kind), origin == FromShopType::Yes,
                         sort, nowIso(clock)})
        .lastInsertId;
}

// Only live fields of the entity, in sort order with id breaking ties.
std::vector<CustomField> customFields(db::Conn& book, FieldEntity entity) {
    std::vector<CustomField> out;
    for (const auto& r : book.select(R"(
        SELECT id, label, kind, options, print_on_bill, from_shop_type
        FROM custom_fields
        WHERE entity = ?
          AND deleted_at IS NULL
        ORDER BY sort, id)",
                                     {entityCode(entity)}))
        out.push_back({r["id"].toInt(), entity, r["label"].toText(), kindFromCode(r["kind"].toText()),
                       r["options"].textOr(""), r["print_on_bill"].toInt() != 0,
                       r["from_shop_type"].toInt() != 0});
    return out;
}

// This overload inserts the name as given; the new branch is marked default only when no live
// branch exists, so the first of an empty list becomes the default.
std::int64_t addBranch(db::Conn& book, const std::string& name, const Clock& clock) {
    const bool first = book.select("SELECT 1 FROM branches WHERE deleted_at IS NULL LIMIT 1").empty();
    return book.execute("INSERT INTO branches (name, is_default, created_at) VALUES (?, ?, ?)",
                        {name, first, nowIso(clock)})
        .lastInsertId;
}

// Default first, then name, then id for equal names; removed branches are left out.
std::vector<Branch> branches(db::Conn& book) {
    std::vector<Branch> out;
    for (const auto& r : book.select(R"(
        SELECT id, name, is_default
        FROM branches
        WHERE deleted_at IS NULL
        ORDER BY is_default DESC, name, id)"))
        out.push_back({r["id"].toInt(), r["name"].toText(), r["is_default"].toInt() != 0});
    return out;
}

std::int64_t addDepartment(db::Conn& book, const std::string& name,
                           std::optional<std::int64_t> branchId, const Clock& clock) {
    return book.execute("INSERT INTO departments (name, branch_id, created_at) VALUES (?, ?, ?)",
                        {name, branchId, nowIso(clock)})
        .lastInsertId;
}

// Live departments as id and name pairs, by name then id; the branch each belongs to is not read.
std::vector<std::pair<std::int64_t, std::string>> departments(db::Conn& book) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& r : book.select(
             "SELECT id, name FROM departments WHERE deleted_at IS NULL ORDER BY name, id"))
        out.emplace_back(r["id"].toInt(), r["name"].toText());
    return out;
}

}  // namespace app::company
