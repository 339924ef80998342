/*
 * Holds the fixed table of shop types and looks entries up in it. Each type has an id, a group, an
 * English name, a default GST rate in basis points and a daily-rates flag. shopTypes exposes the
 * whole table in declaration order, shopType finds one entry by id, and groupCode gives each group
 * a lower-case code. The table is static, so returned pointers and string_views stay valid for the
 * program's life.
 */
#include "app/company/shop_types.h"

#include <algorithm>

namespace app::company {

namespace {

// Entries are grouped by ShopGroup, and this order is the order shopTypes() returns. Ids are
// matched exactly, and the first match wins, so each id must be unique. The rates 0, 300, 500,
// 1200, 1800 and 2800 basis points are 0%, 3%, 5%, 12%, 18% and 28%. Tests also derive text keys
// from ids, e.g. "iron_metal" gives "bizIronMetal".
const ShopType kShopTypes[] = {
    {"kirana", ShopGroup::Retail, "Grocery / Kirana", BasisPoints{500}, DailyRates::Yes},
    {"stationery", ShopGroup::Retail, "Stationery / Printing", BasisPoints{1200}, DailyRates::No},
    {"book_stall", ShopGroup::Retail, "Book Stall", BasisPoints{0}, DailyRates::No},
    {"gift", ShopGroup::Retail, "Gift / Fancy", BasisPoints{1800}, DailyRates::No},
    {"toys", ShopGroup::Retail, "Toy Shop", BasisPoints{1200}, DailyRates::No},
    {"utensils", ShopGroup::Retail, "Utensils", BasisPoints{1200}, DailyRates::No},
    {"pooja", ShopGroup::Retail, "Agarbatti / Pooja", BasisPoints{500}, DailyRates::No},
    {"agency", ShopGroup::Retail, "Agencies / Distributorship", BasisPoints{1800}, DailyRates::No},
    {"pharmacy", ShopGroup::Retail, "Medical Store / Pharmacy", BasisPoints{1200}, DailyRates::No},
    {"dairy", ShopGroup::Food, "Dairy", BasisPoints{0}, DailyRates::Yes},
    {"restaurant", ShopGroup::Food, "Restaurant / Cafe", BasisPoints{500}, DailyRates::No},
    {"bakery", ShopGroup::Food, "Bakery", BasisPoints{500}, DailyRates::No},
    {"sweets", ShopGroup::Food, "Sweet Shop", BasisPoints{500}, DailyRates::No},
    {"flour_mill", ShopGroup::Food, "Flour Mill", BasisPoints{0}, DailyRates::Yes},
    {"ice_factory", ShopGroup::Food, "Ice Factory", BasisPoints{500}, DailyRates::No},
    {"water_supply", ShopGroup::Food, "Water Supply", BasisPoints{1800}, DailyRates::No},
    {"fruits_veg", ShopGroup::Food, "Fruits and Vegetables", BasisPoints{0}, DailyRates::Yes},
    {"hardware", ShopGroup::Construction, "Hardware", BasisPoints{1800}, DailyRates::No},
    {"paint", ShopGroup::Construction, "Paint", BasisPoints{1800}, DailyRates::No},
    {"timber", ShopGroup::Construction, "Timber", BasisPoints{1800}, DailyRates::Yes},
    {"cement", ShopGroup::Construction, "Cement", BasisPoints{2800}, DailyRates::Yes},
    {"iron_metal", ShopGroup::Construction, "Iron / Metal", BasisPoints{1800}, DailyRates::Yes},
    {"plywood", ShopGroup::Construction, "Plywood / Laminate", BasisPoints{1800}, DailyRates::No},
    {"sanitary", ShopGroup::Construction, "Sanitary", BasisPoints{1800}, DailyRates::No},
    {"tiles", ShopGroup::Construction, "Marble / Granite / Tiles", BasisPoints{1800}, DailyRates::No},
    {"building_material", ShopGroup::Construction, "Building Material", BasisPoints{500}, DailyRates::Yes},
    {"furniture_workshop", ShopGroup::Construction, "Carpenter / Furniture Workshop", BasisPoints{1800}, DailyRates::No},
    {"fabrication", ShopGroup::Construction, "Fabrication / Welding", BasisPoints{1800}, DailyRates::No},
    {"cloth", ShopGroup::Fashion, "Cloth", BasisPoints{500}, DailyRates::No},
    {"footwear", ShopGroup::Fashion, "Footwear", BasisPoints{1200}, DailyRates::No},
    {"tailoring", ShopGroup::Fashion, "Garment / Tailoring", BasisPoints{500}, DailyRates::No},
    {"textile_wholesale", ShopGroup::Fashion, "Textile Wholesaler", BasisPoints{500}, DailyRates::No},
    {"jewellery", ShopGroup::Fashion, "Jewellery", BasisPoints{300}, DailyRates::Yes},
    {"cosmetics", ShopGroup::Fashion, "Cosmetics", BasisPoints{1800}, DailyRates::No},
    {"optical", ShopGroup::Fashion, "Optical", BasisPoints{1200}, DailyRates::No},
    {"electronics", ShopGroup::Electronics, "Electronics", BasisPoints{1800}, DailyRates::No},
    {"mobile", ShopGroup::Electronics, "Mobile", BasisPoints{1800}, DailyRates::No},
    {"electrical", ShopGroup::Electronics, "Electrical", BasisPoints{1800}, DailyRates::No},
    {"cctv", ShopGroup::Electronics, "CCTV / Security", BasisPoints{1800}, DailyRates::No},
    {"computer", ShopGroup::Electronics, "Computer / IT Services", BasisPoints{1800}, DailyRates::No},
    {"battery", ShopGroup::Electronics, "Battery / Inverter", BasisPoints{2800}, DailyRates::No},
    {"tyre", ShopGroup::Industrial, "Tyre", BasisPoints{2800}, DailyRates::No},
    {"auto_parts", ShopGroup::Industrial, "Auto Parts", BasisPoints{2800}, DailyRates::No},
    {"scrap", ShopGroup::Industrial, "Scrap Dealer", BasisPoints{1800}, DailyRates::Yes},
    {"garage", ShopGroup::Industrial, "Vehicle Garage / Workshop", BasisPoints{1800}, DailyRates::No},
    {"salon", ShopGroup::Services, "Salon / Beauty Parlour", BasisPoints{1800}, DailyRates::No},
    {"laundry", ShopGroup::Services, "Laundry / Dry Cleaning", BasisPoints{1800}, DailyRates::No},
    {"xerox", ShopGroup::Services, "Xerox / DTP", BasisPoints{1800}, DailyRates::No},
    {"rental", ShopGroup::Services, "Rental", BasisPoints{1800}, DailyRates::No},
    {"repair", ShopGroup::Services, "Mobile / Electronics Repair", BasisPoints{1800}, DailyRates::No},
    {"agri_inputs", ShopGroup::Agriculture, "Fertilizer / Seeds / Pesticide", BasisPoints{500}, DailyRates::No},
    {"pet_shop", ShopGroup::Agriculture, "Pet Shop", BasisPoints{1800}, DailyRates::No},
    {"furniture", ShopGroup::Specialty, "Furniture", BasisPoints{1800}, DailyRates::No},
    {"mattress", ShopGroup::Specialty, "Mattress / Foam", BasisPoints{1800}, DailyRates::No},
    {"sports", ShopGroup::Specialty, "Sports / Gym Equipment", BasisPoints{1200}, DailyRates::No},
    {"packaging", ShopGroup::Specialty, "Packaging / Disposable", BasisPoints{1800}, DailyRates::No},};

}  // namespace

// The array converts to a span over all its entries; nothing is copied.
std::span<const ShopType> shopTypes() { return kShopTypes; }

// A linear scan comparing by content and with case counted: "kirana" is found, while "Kirana" and
// "" give nullptr.
const ShopType* shopType(std::string_view id) {
    const auto it = std::find_if(std::begin(kShopTypes), std::end(kShopTypes),
                                 [id](const ShopType& t) { return t.id == id; });
    // The pointer refers into the static table, so the caller never owns or frees it.
    return it == std::end(kShopTypes) ? nullptr : &*it;
}

// The switch has no default, so compilers can warn when an enumerator is added without a case
// here.
std::string_view groupCode(ShopGroup group) {
    switch (group) {
        case ShopGroup::Retail: return "retail";
        case ShopGroup::Food: return "food";
        case ShopGroup::Construction: return "construction";
        case ShopGroup::Fashion: return "fashion";
        case ShopGroup::Electronics: return "electronics";
        case ShopGroup::Industrial: return "industrial";
        case ShopGroup::Services: return "services";
        case ShopGroup::Agriculture: return "agriculture";
        case ShopGroup::Specialty: return "specialty";
    }
    // Reached only for a value outside the listed enumerators, e.g. one cast from an integer;
    // gives the empty code.
    return "";
}

}  // namespace app::company
