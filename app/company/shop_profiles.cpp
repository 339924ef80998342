/*
 * Holds a fixed profile for each shop type (item groups, units, item and bill field labels,
 * feature switches) and merges the main type's profile with at most three also-sells types into a
 * ShopPreset. applyShopType writes that preset into a book inside the caller's transaction. It
 * adds missing item categories, sets switches through setSwitch, adds missing custom fields with
 * kinds guessed from their labels, stores default settings through writeSetting, and records the
 * types on the company row. With Exact::Yes it also turns off non-base switches outside the preset
 * and soft-deletes fields added by an earlier shop type before adding again. Search words and
 * translation keys for types come from here too.
 */
#include "app/company/shop_profiles.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "app/company/settings.h"

namespace app::company {

namespace {

// Each entry lists, in ShopProfile order, the id, item groups, units, item fields, bill fields and
// features. shopProfile scans this vector by id, so order only matters for speed. Built once and
// kept for the program's lifetime.
const std::vector<ShopProfile>& profiles() {
    static const std::vector<ShopProfile> kProfiles = {
        {"kirana",
         {"Grains and Atta", "Pulses", "Oil and Ghee", "Spices", "Sugar and Salt",
          "Snacks and Biscuits", "Tea and Coffee", "Soap and Detergent", "Personal Care"},
         {"kg", "g", "l", "pkt", "pcs", "bag"},
         {"MRP"},
         {},
         {"customer_rate_lists", "offers"}},
        {"stationery",
         {"Notebooks and Registers", "Pens and Pencils", "Office Files", "Art and Craft",
          "Paper and Printing", "School Bags"},
         {"pcs", "box", "dozen", "pkt"},
         {"Brand"},
         {"Print job details"},
         {"offers"}},
        {"book_stall",
         {"School Books", "Guides and Exam Books", "Novels", "Religious Books", "Magazines",
          "Children Books"},
         {"pcs"},
         {"Author", "Publisher", "Class / Standard"},
         {},
         {"sales_returns"}},
        {"gift",
         {"Showpieces", "Soft Toys", "Photo Frames", "Greeting Cards", "Gift Wrap", "Decor"},
         {"pcs", "box"},
         {},
         {"Gift message"},
         {"offers"}},
        {"toys",
         {"Soft Toys", "Educational Toys", "Remote Control Toys", "Board Games", "Outdoor Toys",
          "Baby Toys"},
         {"pcs", "box"},
         {"Age group"},
         {},
         {"offers", "sales_returns"}},
        {"utensils",
         {"Steel Utensils", "Non-stick Cookware", "Pressure Cookers", "Copper and Brass",
          "Plastic Ware", "Gas Stoves"},
         {"pcs", "kg", "dozen"},
         {"Weight"},
         {},
         {"warranty_claims"}},
        {"pooja",
         {"Agarbatti", "Dhoop and Camphor", "Diyas and Oil", "Idols and Photos", "Pooja Thali",
          "Flowers and Mala"},
         {"pcs", "pkt", "dozen", "box"},
         {},
         {},
         {"offers"}},
        {"agency",
         {"FMCG", "Beverages", "Personal Care", "Home Care", "Packaged Food",
          "Schemes and Free Goods"},
         {"box", "pcs", "pkt", "dozen"},
         {"Case size", "Scheme"},
         {"Salesman", "Route", "Vehicle number"},
         {"deliveries", "customer_rate_lists", "orders_by_stage", "godown_transfer"}},
        {"pharmacy",
         {"Tablets", "Syrups", "Injections", "Ointments", "Surgical", "OTC and Wellness",
          "Baby Care"},
         {"pcs", "box", "bottle", "pkt"},
         {"Batch", "Expiry date", "Salt / Composition", "Schedule"},
         {"Doctor name", "Patient name"},
         {"sales_returns"}},
        {"dairy",
         {"Milk", "Curd and Lassi", "Paneer", "Ghee and Butter", "Sweets", "Cattle Feed"},
         {"l", "kg", "pkt", "ml"},
         {"Fat %", "SNF"},
         {"Shift (morning / evening)"},
         {"repeat_bills", "customer_rate_lists"}},
        {"restaurant",
         {"Starters", "Main Course", "Breads", "Rice and Biryani", "Beverages", "Desserts",
          "Combos"},
         {"pcs"},
         {"Veg / Non-veg"},
         {"Table number", "Waiter"},
         {"orders_by_stage", "staff_payroll", "restaurant_tables"}},
        {"bakery",
         {"Bread", "Cakes", "Pastries", "Biscuits and Cookies", "Rusk and Toast",
          "Puffs and Snacks"},
         {"pcs", "kg", "pkt"},
         {"Made on", "Best before"},
         {"Cake message", "Delivery date"},
         {"orders_by_stage"}},
        {"sweets",
         {"Milk Sweets", "Dry Fruit Sweets", "Bengali Sweets", "Namkeen", "Farsan", "Gift Boxes"},
         {"kg", "g", "pcs", "box"},
         {"Made on"},
         {"Order for date"},
         {"orders_by_stage", "offers"}},
        {"flour_mill",
         {"Wheat Atta", "Besan", "Rice Flour", "Multigrain Atta", "Spices Grinding", "Grains"},
         {"kg", "quintal", "bag"},
         {},
         {"Grinding charge"},
         {"customer_rate_lists"}},
        {"ice_factory",
         {"Ice Blocks", "Ice Cubes", "Dry Ice", "Crushed Ice"},
         {"pcs", "kg", "bag"},
         {},
         {"Vehicle number"},
         {"deliveries", "repeat_bills"}},
        {"water_supply",
         {"20 L Jars", "Bottles", "Tanker", "Dispensers", "Jar Deposit"},
         {"pcs", "l", "bottle"},
         {},
         {"Empty jars returned", "Delivery boy"},
         {"deliveries", "repeat_bills"}},
        {"fruits_veg",
         {"Vegetables", "Leafy Greens", "Fruits", "Exotic", "Onion and Potato", "Dry Fruits"},
         {"kg", "g", "dozen", "pcs", "quintal"},
         {},
         {},
         {"customer_rate_lists"}},
        {"hardware",
         {"Fasteners", "Hand Tools", "Power Tools", "Pipes and Fittings", "Locks and Handles",
          "Adhesives", "Wires and Ropes"},
         {"pcs", "kg", "box", "m", "dozen"},
         {"Size", "Brand"},
         {"Site address"},
         {"deliveries", "commission", "customer_rate_lists", "godown_transfer"}},
        {"paint",
         {"Interior Emulsion", "Exterior Emulsion", "Enamel", "Primer and Putty", "Wood Finish",
          "Brushes and Rollers", "Waterproofing"},
         {"l", "kg", "pcs", "box"},
         {"Shade code", "Base"},
         {"Painter / Mistri", "Site address"},
         {"commission", "deliveries", "customer_rate_lists"}},
        {"timber",
         {"Teak", "Sal", "Pine", "Plywood", "Beams and Rafters", "Doors and Frames"},
         {"sqft", "pcs", "m"},
         {"Size", "Grade"},
         {"Vehicle number", "Site address"},
         {"deliveries", "commission", "godown_transfer"}},
        {"cement",
         {"OPC Cement", "PPC Cement", "White Cement", "Wall Putty", "Tile Adhesive",
          "Waterproofing"},
         {"bag", "kg"},
         {"Grade"},
         {"Vehicle number", "Site address"},
         {"deliveries", "commission", "godown_transfer"}},
        {"iron_metal",
         {"TMT Bars", "Angles and Channels", "Sheets", "Pipes", "Wire and Binding", "Scrap"},
         {"kg", "quintal", "pcs"},
         {"Size", "Grade"},
         {"Vehicle number", "Weighbridge slip"},
         {"deliveries", "godown_transfer"}},
        {"plywood",
         {"Plywood", "Block Board", "MDF", "Laminates", "Veneers", "Edge Banding"},
         {"pcs", "sqft"},
         {"Thickness", "Size", "Grade"},
         {"Carpenter", "Site address"},
         {"commission", "deliveries"}},
        {"sanitary",
         {"CP Fittings", "Sanitary Ware", "Pipes and Fittings", "Water Tanks",
          "Bathroom Accessories", "Geysers"},
         {"pcs", "m", "box"},
         {"Size", "Brand"},
         {"Plumber", "Site address"},
         {"commission", "deliveries", "warranty_claims"}},
        {"tiles",
         {"Floor Tiles", "Wall Tiles", "Vitrified", "Marble", "Granite", "Tile Adhesive"},
         {"sqft", "box", "pcs"},
         {"Size", "Shade / Batch"},
         {"Mistri", "Site address"},
         {"commission", "deliveries", "godown_transfer"}},
        {"building_material",
         {"Sand", "Aggregate / Gitti", "Bricks", "Cement", "Steel", "Blocks"},
         {"bag", "kg", "quintal", "pcs", "sqft"},
         {},
         {"Vehicle number", "Site address"},
         {"deliveries", "commission", "godown_transfer"}},
        {"furniture_workshop",
         {"Wooden Furniture", "Modular Kitchen", "Doors and Windows", "Repair Work",
          "Hardware Fittings", "Raw Wood"},
         {"pcs", "sqft"},
         {"Size", "Wood type"},
         {"Delivery date", "Advance taken"},
         {"orders_by_stage", "deliveries", "staff_payroll"}},
        {"fabrication",
         {"Grills and Gates", "Shutters", "Sheds", "Railings", "Welding Work", "Raw Steel"},
         {"kg", "sqft", "pcs", "m"},
         {},
         {"Site address", "Delivery date"},
         {"orders_by_stage", "deliveries", "staff_payroll"}},
        {"cloth",
         {"Suiting", "Shirting", "Dress Material", "Sarees", "Cotton Fabric",
          "Bedsheets and Curtains"},
         {"m", "pcs"},
         {"Colour", "Design number"},
         {},
         {"offers", "sales_returns"}},
        {"footwear",
         {"Men", "Women", "Kids", "Sports Shoes", "Sandals and Slippers", "School Shoes"},
         {"pcs"},
         {"Size", "Colour"},
         {},
         {"offers", "sales_returns"}},
        {"tailoring",
         {"Stitching", "Alteration", "Ready-made Garments", "Fabric", "Uniforms", "Accessories"},
         {"pcs", "m"},
         {},
         {"Measurements", "Trial date", "Delivery date"},
         {"orders_by_stage", "staff_payroll"}},
        {"textile_wholesale",
         {"Cotton", "Polyester", "Silk", "Suiting and Shirting", "Sarees", "Hosiery"},
         {"m", "pcs", "bag"},
         {"Design number", "Lot number"},
         {"Transport", "LR number", "Agent"},
         {"deliveries", "commission", "customer_rate_lists"}},
        {"jewellery",
         {"Gold", "Silver", "Diamond", "Platinum", "Imitation", "Old Gold Exchange"},
         {"g", "pcs"},
         {"Purity (karat)", "Gross weight", "Net weight", "HUID"},
         {"Making charge", "Old gold weight"},
         {"orders_by_stage"}},
        {"cosmetics",
         {"Skin Care", "Hair Care", "Makeup", "Perfumes", "Bangles and Jewellery", "Men Grooming"},
         {"pcs", "box", "bottle"},
         {"Shade", "Expiry date"},
         {},
         {"offers"}},
        {"optical",
         {"Frames", "Lenses", "Sunglasses", "Contact Lenses", "Solutions", "Repair"},
         {"pcs", "box"},
         {"Frame size", "Power"},
         {"Eye power (Rx)", "Delivery date"},
         {"orders_by_stage", "warranty_claims"}},
        {"electronics",
         {"Television", "Refrigerator", "Washing Machine", "Air Conditioner", "Small Appliances",
          "Audio"},
         {"pcs"},
         {"Serial number", "Warranty months", "Model"},
         {"Installation date"},
         {"warranty_claims", "service_reminders", "deliveries"}},
        {"mobile",
         {"Smartphones", "Feature Phones", "Chargers and Cables", "Covers and Guards", "Earphones",
          "Recharge"},
         {"pcs"},
         {"IMEI", "Colour", "Storage"},
         {},
         {"warranty_claims", "service_reminders"}},
        {"electrical",
         {"Wires and Cables", "Switches and Sockets", "Lights and LEDs", "Fans", "MCB and DB",
          "Conduits"},
         {"pcs", "m", "box"},
         {"Brand", "Watt"},
         {"Electrician", "Site address"},
         {"warranty_claims", "commission"}},
        {"cctv",
         {"Cameras", "DVR and NVR", "Hard Disks", "Cables", "Installation", "AMC"},
         {"pcs", "m"},
         {"Serial number", "Warranty months"},
         {"Site address", "Installation date"},
         {"warranty_claims", "service_reminders", "repeat_bills"}},
        {"computer",
         {"Laptops", "Desktops", "Printers", "Accessories", "Software", "Repair and AMC"},
         {"pcs"},
         {"Serial number", "Warranty months"},
         {"Job number"},
         {"warranty_claims", "service_reminders", "repeat_bills"}},
        {"battery",
         {"Inverters", "Inverter Batteries", "Vehicle Batteries", "Solar", "Old Battery Exchange",
          "Service"},
         {"pcs"},
         {"Serial number", "Warranty months"},
         {"Vehicle number", "Old battery taken"},
         {"warranty_claims", "service_reminders"}},
        {"tyre",
         {"Two Wheeler", "Car", "Truck and Bus", "Tractor", "Tubes", "Alignment and Balancing"},
         {"pcs"},
         {"Size", "Serial number"},
         {"Vehicle number"},
         {"warranty_claims", "service_reminders"}},
        {"auto_parts",
         {"Engine Parts", "Brake Parts", "Filters", "Lubricants", "Electricals", "Body Parts"},
         {"pcs", "l", "box"},
         {"Part number", "Vehicle model"},
         {"Vehicle number", "Mechanic"},
         {"commission", "deliveries"}},
        {"scrap",
         {"Iron Scrap", "Copper", "Aluminium", "Plastic", "Paper and Cardboard", "E-waste"},
         {"kg", "quintal"},
         {},
         {"Vehicle number", "Weighbridge slip"},
         {"deliveries"}},
        {"garage",
         {"Labour", "Spare Parts", "Engine Oil", "Servicing", "Washing", "Denting and Painting"},
         {"pcs", "l"},
         {},
         {"Vehicle number", "Km reading", "Next service date"},
         {"service_reminders", "staff_payroll"}},
        {"salon",
         {"Hair", "Skin and Facial", "Bridal", "Spa and Massage", "Nails", "Products"},
         {"pcs"},
         {"Duration (minutes)"},
         {"Stylist"},
         {"staff_payroll", "commission", "todo_reminders"}},
        {"laundry",
         {"Wash and Fold", "Dry Clean", "Ironing", "Shoe Cleaning", "Carpet and Curtain",
          "Express"},
         {"pcs", "kg"},
         {},
         {"Number of pieces", "Delivery date"},
         {"orders_by_stage", "todo_reminders"}},
        {"xerox",
         {"Photocopy", "Printouts", "Lamination", "Binding", "DTP and Typing", "Passport Photos"},
         {"pcs"},
         {},
         {},
         {"repeat_bills"}},
        {"rental",
         {"Tent and Decoration", "Chairs and Tables", "Utensils", "Sound and Lights", "Vehicles",
          "Deposit"},
         {"pcs"},
         {},
         {"From date", "Return date", "Deposit taken"},
         {"todo_reminders", "deliveries", "repeat_bills"}},
        {"repair",
         {"Mobile Repair", "Screen Replacement", "Battery Replacement", "TV and Appliance Repair",
          "Spare Parts", "Software"},
         {"pcs"},
         {},
         {"Job number", "Device model", "IMEI / Serial", "Problem"},
         {"orders_by_stage", "warranty_claims", "service_reminders"}},
        {"agri_inputs",
         {"Seeds", "Fertilizer", "Pesticide", "Herbicide", "Organic", "Sprayers and Tools"},
         {"kg", "bag", "l", "pkt", "bottle"},
         {"Batch", "Expiry date", "Licence number"},
         {"Village", "Crop"},
         {"customer_rate_lists"}},
        {"pet_shop",
         {"Dog Food", "Cat Food", "Fish and Aquarium", "Bird Food", "Accessories", "Medicines"},
         {"pcs", "kg", "pkt"},
         {"Expiry date"},
         {"Pet name"},
         {"todo_reminders"}},
        {"furniture",
         {"Sofas", "Beds", "Dining", "Wardrobes", "Office Furniture", "Plastic Furniture"},
         {"pcs"},
         {"Size", "Colour / Finish"},
         {"Delivery date", "Delivery address"},
         {"deliveries", "orders_by_stage", "warranty_claims"}},
        {"mattress",
         {"Mattresses", "Pillows", "Foam Sheets", "Bed Sheets", "Cushions", "Recliners"},
         {"pcs", "sqft"},
         {"Size", "Thickness"},
         {"Delivery date"},
         {"deliveries", "warranty_claims"}},
        {"sports",
         {"Cricket", "Football and Volleyball", "Gym Equipment", "Fitness Accessories",
          "Sportswear", "Indoor Games"},
         {"pcs"},
         {"Size"},
         {},
         {"offers", "warranty_claims"}},  // Packaging shops start with nothing of their own: the
                                          // base switches, its group's switches and the unit "pcs".
        {"packaging", {}, {}, {}, {}, {}},
    };
    return kProfiles;
}

// Keyed by type id, so extraSearchWords is a map lookup. Devanagari words are stored as UTF-8
// bytes. "steel" is listed under both iron_metal and utensils, so a search on it can point to two
// types.
const std::map<std::string_view, std::vector<std::string_view>>& extraWords() {
    static const std::map<std::string_view, std::vector<std::string_view>> kWords = {
        {"pharmacy", {"chemist", "dawa", "dawai", "दवा", "दवाई", "medicine", "dawakhana"}},
        {"kirana", {"general store", "grocery", "provision", "parchun", "परचून"}},
        {"agri_inputs", {"khad", "beej", "krishi", "कृषि"}},
        {"iron_metal", {"sariya", "saria", "steel", "सरिया", "loha"}},
        {"restaurant", {"dhaba", "hotel", "ढाबा", "canteen"}},
        {"sweets", {"halwai", "हलवाई", "mithai"}},
        {"garage", {"mechanic", "service center", "मिस्त्री"}},
        {"tailoring", {"darzi", "दर्ज़ी", "boutique"}},
        {"jewellery", {"sonar", "सुनार", "gold"}},
        {"xerox", {"photocopy", "cyber cafe"}},
        {"fruits_veg", {"sabzi", "sabji", "fal"}},
        {"utensils", {"bartan", "steel"}},
        {"electrical", {"bijli", "wiring"}},
    };
    return kWords;
}

// Appends each value not yet in out, keeping first-occurrence order; each value becomes a
// std::string. For example, out {"pcs"} plus {"kg", "pcs"} gives {"pcs", "kg"}. The linear search
// is quadratic, which stays small for lists of a few dozen.
template <class Range>
void appendNew(std::vector<std::string>& out, const Range& values) {
    for (const auto& v : values)
        if (std::find(out.begin(), out.end(), v) == out.end()) out.emplace_back(v);
}

// Lowers only ASCII letters. The unsigned char cast keeps tolower defined for bytes at or above
// 0x80, so the bytes of UTF-8 text pass through unchanged under the default C locale.
std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Plain substring match that is case-sensitive, so fieldKindFor lowers the label first. A word
// also matches inside longer words: "date" matches "Update".
bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(), [text](std::string_view w) {
        return text.find(w) != std::string_view::npos;
    });
}

// Linear search over the six base keys.
bool isBaseSwitch(std::string_view key) {
    const auto base = baseSwitches();
    return std::find(base.begin(), base.end(), key) != base.end();
}

}  // namespace

// The pointer refers into the static vector, so it stays valid for the program's lifetime; nullptr
// for an id with no entry.
const ShopProfile* shopProfile(std::string_view id) {
    const auto& all = profiles();
    const auto it =
        std::find_if(all.begin(), all.end(), [id](const ShopProfile& p) { return p.id == id; });
    return it == all.end() ? nullptr : &*it;
}

// The span views a vector inside the static map, so it stays valid; empty for ids with no extra
// words, which is most of them.
std::span<const std::string_view> extraSearchWords(std::string_view id) {
    const auto& words = extraWords();
    if (const auto it = words.find(id); it != words.end()) return it->second;
    return {};
}

// Each run of letters and digits becomes one capitalised word, and every other character only ends
// the current word. Tracing "Fat %" with prefix "fld": 'F' starts a word, "at" follows, the space
// ends the word, and '%' adds "Pct", giving "fldFatPct". In "iron_metal" the underscore starts a
// new word, giving "IronMetal". Under the default C locale, non-ASCII bytes are not alnum and are
// dropped.
std::string labelTextKey(std::string_view prefix, std::string_view words) {
    std::string key(prefix);
    bool startWord = true;
    for (const char c : words) {
        if (c == '%') {
            key += "Pct";
            startWord = true;
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            // Only a word's first character is uppercased, and the rest keep their case, so "HUID"
            // stays "HUID" and "Rx" stays "Rx".
            key += startWord ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            startWord = false;
        } else {
            startWord = true;
        }
    }
    return key;
}

// Keeps input order. It skips the main id, unknown ids and repeats, and stops once three are kept.
// For example, main "kirana" with {"kirana", "toys", "toys", "xyz", "gift", "pooja", "bakery"}
// gives {"toys", "gift", "pooja"}, and "bakery" is never looked at.
std::vector<std::string> keptAlsoSells(std::string_view main,
                                       std::span<const std::string> alsoSells) {
    std::vector<std::string> kept;
    for (const auto& id : alsoSells) {
        if (kept.size() == 3) break;
        if (id == main || !shopType(id)) continue;
        if (std::find(kept.begin(), kept.end(), id) == kept.end()) kept.push_back(id);
    }
    return kept;
}

// The main type comes first, then the kept also-sells types, so the main type's groups, fields and
// features lead each list, and gstRate comes from the main type alone. An empty or unknown main
// gives only the also-sells profiles and the 18% default rate.
ShopPreset preset(std::string_view main, std::span<const std::string> alsoSells) {
    std::vector<std::string> ids;
    if (shopType(main)) ids.emplace_back(main);
    appendNew(ids, keptAlsoSells(main, alsoSells));

    ShopPreset p;
    // "pcs" goes in before any profile, so it stays first and appendNew never adds it twice.
    p.units.emplace_back("pcs");
    if (const ShopType* t = shopType(main)) p.gstRate = t->gstRate;
    for (const auto& id : ids) {
        const ShopProfile* profile = shopProfile(id);
        appendNew(p.itemGroups, profile->itemGroups);
        appendNew(p.units, profile->units);
        appendNew(p.itemFields, profile->itemFields);
        appendNew(p.billFields, profile->billFields);
        appendNew(p.features, profile->features);
        // Daily rates turn on if any merged type has them and are never turned back off within the
        // loop.
        if (shopType(id)->dailyRates == DailyRates::Yes) p.dailyRates = DailyRates::Yes;
    }
    return p;
}

// Date words are checked first, so "Expiry date" is a Date even though it could match nothing
// else. "Km reading", "Gross weight", "Warranty months" and "Fat %" become Number. "Number of
// pieces" is a Number because it contains "number of" and does not end in "number". "Job number"
// and "Licence number" end in "number" and stay Text. "Weighbridge slip" contains "weigh" but not
// "weight", so it is Text.
FieldKind fieldKindFor(std::string_view label) {
    const std::string l = lowerAscii(label);
    if (containsAny(l, {"date", "expiry", "best before", "made on"})) return FieldKind::Date;
    // "Design number" and "Job number" name something, they are not amounts.
    const bool endsInNumber = l.size() >= 6 && l.compare(l.size() - 6, 6, "number") == 0;
    if (!endsInNumber && containsAny(l, {"weight", "reading", "months", "minutes", "%", "snf",
                                         "number of", "pack of", "thickness"}))
        return FieldKind::Number;
    return FieldKind::Text;
}

// An empty main is allowed and records no main type; only a non-empty unknown main throws. Unknown
// also-sells ids are dropped quietly by keptAlsoSells instead.
void applyShopType(db::Tx& tx, std::string_view main, std::span<const std::string> alsoSells,
                   Exact exact, const Clock& clock) {
    if (!main.empty() && !shopType(main))
        throw std::invalid_argument("unknown shop type: " + std::string(main));
    const ShopPreset p = preset(main, alsoSells);
    // One timestamp is used for every row this call writes, so they all carry the same time.
    const std::string now = nowIso(clock);

    // lower() folds ASCII letters only, which is all the English names need.
    for (const auto& name : p.itemGroups) {
        // A group counts as present when a live category has the same name ignoring ASCII case.
        // Soft-deleted categories don't count, so a deleted group is added again as a new row.
        const bool have = !tx.select(R"(
            SELECT 1
            FROM item_categories
            WHERE deleted_at IS NULL
              AND lower(name) = lower(?)
            LIMIT 1)",
                                     {name})
                               .empty();
        if (!have) tx.execute("INSERT INTO item_categories (name) VALUES (?)", {name});
    }

    // Walks every known switch. Preset features are turned on; other switches are turned off only
    // in exact mode and only when they are not base switches. Without exact mode, switches that
    // are already on stay on.
    for (const auto& s : featureSwitches()) {
        const bool wanted =
            std::find(p.features.begin(), p.features.end(), s.key) != p.features.end();
        if (wanted)
            setSwitch(tx, s.key, true, clock);
        else if (exact == Exact::Yes && !isBaseSwitch(s.key))
            setSwitch(tx, s.key, false, clock);
    }

    // Only fields marked as coming from a shop type are soft-deleted, so fields the user added
    // stay. Preset fields deleted here are added again below as new rows, because the duplicate
    // check looks only at live fields.
    if (exact == Exact::Yes)
        tx.execute(R"(
            UPDATE custom_fields
            SET deleted_at = ?
            WHERE from_shop_type = 1
              AND deleted_at IS NULL)",
                   {now});

    // New fields get sort values after the count of live fields, which is taken after any
    // exact-mode deletion. With 3 live fields, the first new one gets 3, the next 4, and so on
    // across both item and bill fields.
    auto sort =
        tx.select("SELECT count(*) AS n FROM custom_fields WHERE deleted_at IS NULL")[0]["n"]
            .toInt();
    const auto addFields = [&](const std::vector<std::string>& labels, std::string_view entity) {
        for (const auto& label : labels) {
            // The duplicate check is per entity and ignores ASCII case, so "Size" on items does
            // not block "Size" on bills.
            const bool live = !tx.select(R"(
                SELECT 1
                FROM custom_fields
                WHERE entity = ?
                  AND lower(label) = lower(?)
                  AND deleted_at IS NULL
                LIMIT 1)",
                                         {entity, label})
                                   .empty();
            if (live) continue;
            const FieldKind kind = fieldKindFor(label);
            const std::string_view kindCode = kind == FieldKind::Date     ? "date"
                                              : kind == FieldKind::Number ? "number"
                                                                          : "text";
            // Only bill fields are marked to print on the bill. from_shop_type = 1 is what a later
            // exact run looks for when it deletes.
            tx.execute(R"(
                INSERT INTO custom_fields (entity, label, kind, print_on_bill, from_shop_type, sort, created_at)
                VALUES (?, ?, ?, ?, 1, ?, ?))",
                       {entity, label, kindCode, entity == "bill", sort++, now});
        }
    };
    addFields(p.itemFields, "item");
    addFields(p.billFields, "bill");

    // The rate is stored as its basis-point count, so 18% is stored as 1800.
    writeSetting(tx, "items.default_gst_rate", p.gstRate.count(), clock);
    // The units vector is stored as a JSON array of strings, with "pcs" first.
    writeSetting(tx, "items.default_units", p.units, clock);
    writeSetting(tx, "items.daily_rates", p.dailyRates == DailyRates::Yes, clock);
    // The kept list is computed again so that the stored also_sells matches exactly the types
    // merged into the preset. It is stored as JSON text, and an empty main is stored as SQL NULL.
    const nlohmann::json also = keptAlsoSells(main, alsoSells);
    tx.execute(R"(
        UPDATE company
        SET shop_type = ?, also_sells = ?, updated_at = ?
        WHERE id = 1)",
               {main.empty() ? db::Value() : db::Value(std::string(main)), also.dump(), now});
}

}  // namespace app::company
