/*
 * Declares the shop-type catalogue: groups, the daily-rates flag and the ShopType record, with
 * access to the whole table, lookup by id and group codes.
 */
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "app/units/money.h"

namespace app::company {

enum class ShopGroup {
    Retail,
    Food,
    Construction,
    Fashion,
    Electronics,
    Industrial,
    Services,
    Agriculture,
    Specialty
};

enum class DailyRates { No, Yes };

struct ShopType {
    std::string_view id;
    ShopGroup group;
    std::string_view name;  // English
    // The default rate in basis points, e.g. 1800 means 18%.
    BasisPoints gstRate;
    DailyRates dailyRates;
};

std::span<const ShopType> shopTypes();
// The type with that id, or nullptr.
const ShopType* shopType(std::string_view id);
std::string_view groupCode(ShopGroup group);

}  // namespace app::company
