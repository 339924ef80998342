#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/company/company_record.h"
#include "app/company/shop_types.h"
#include "app/core/clock.h"
#include "app/db/book.h"

namespace app::company {

// What a shop type brings with it: the item groups it starts with, its usual
// unit codes, the extra fields asked on items and on bills, and the feature
// switches it needs. Category and field names are stored in English.
struct ShopProfile {
    std::string_view id;
    std::vector<std::string_view> itemGroups;
    std::vector<std::string_view> units;
    std::vector<std::string_view> itemFields;
    std::vector<std::string_view> billFields;
    std::vector<std::string_view> features;
};

// The profile of a known shop type; a type without one gets an empty profile.
// Nothing for an unknown id.
const ShopProfile* shopProfile(std::string_view id);

// Words a shopkeeper might type for the type beyond its names and item groups
// ("parchun", "सरिया"); empty for most types.
std::span<const std::string_view> extraSearchWords(std::string_view id);

// "biz" + "iron_metal" → "bizIronMetal"; "fld" + "Fat %" → "fldFatPct": the
// text key under which a type's name or a profile label is translated.
std::string labelTextKey(std::string_view prefix, std::string_view words);

// The also-sells list as kept: known ids only, the main type and repeats
// dropped, at most three.
std::vector<std::string> keptAlsoSells(std::string_view main,
                                       std::span<const std::string> alsoSells);

// The profiles of the main type and what the shop also sells, merged.
struct ShopPreset {
    std::vector<std::string> itemGroups;  // first occurrence kept
    std::vector<std::string> units;       // "pcs" first
    BasisPoints gstRate{1800};            // the main type's, 18% without one
    std::vector<std::string> itemFields;
    std::vector<std::string> billFields;
    std::vector<std::string> features;
    DailyRates dailyRates = DailyRates::No;
};
ShopPreset preset(std::string_view main, std::span<const std::string> alsoSells);

// The kind a new extra field gets from its label: dates, then numbers, else text.
FieldKind fieldKindFor(std::string_view label);

// Exact: the book ends with exactly the preset's switches (the base six stay
// on regardless) and its extra fields. Otherwise the preset is only added.
enum class Exact { No, Yes };

// Gives the book the preset's item groups, switches, extra fields and
// settings, and records the types on the company row. Meant to run inside
// the caller's transaction. Throws for a main type that is not known.
void applyShopType(db::Tx& tx, std::string_view main, std::span<const std::string> alsoSells,
                   Exact exact, const Clock& clock);

}  // namespace app::company
