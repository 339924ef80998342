/*
 * Tests the shop-type profiles and the new-shop setup they drive. Small checks cover profile
 * lookup, field kinds guessed from labels and the text keys built from labels. A table-driven test
 * builds a preset from a main type and its also-sells, then creates a company and applies the type
 * in one transaction. It checks that the item categories, units, GST rate, daily-rates setting,
 * switches and custom fields in the book all match that preset. A last test applies types again:
 * plain adds keep what is there without duplicates, and an exact apply resets switches and retires
 * the earlier type's fields.
 */
#include "app/company/shop_profiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/company/settings.h"
#include "tests/support/company_book.h"

namespace app::company {
namespace {

using tarlo::test::CompanyBook;
using Strings = std::vector<std::string>;

// Every entry of shopTypes() must have a profile, and each unit code and feature key the profile
// names must exist in defaultUnits() and featureSwitches().
TEST(ShopProfiles, EveryShopTypeHasAProfileOfKnownUnitsAndSwitches) {
    std::set<std::string_view> units;
    for (const auto& u : defaultUnits()) units.insert(u.code);
    std::set<std::string_view> switches;
    for (const auto& s : featureSwitches()) switches.insert(s.key);
    for (const auto& t : shopTypes()) {
        const ShopProfile* p = shopProfile(t.id);
        ASSERT_NE(p, nullptr) << t.id;
        for (auto u : p->units) EXPECT_TRUE(units.count(u)) << t.id << " " << u;
        for (auto f : p->features) EXPECT_TRUE(switches.count(f)) << t.id << " " << f;
    }
    // An unknown id yields nullptr rather than throwing.
    EXPECT_EQ(shopProfile("bogus"), nullptr);
}

TEST(ShopProfiles, FieldKindFromLabel) {
    const std::pair<const char*, FieldKind> cases[] = {
        {"Expiry date", FieldKind::Date},
        {"Best before", FieldKind::Date},
        {"Made on", FieldKind::Date},
        {"Weight", FieldKind::Number},
        {"Fat %", FieldKind::Number},
        {"SNF", FieldKind::Number},
        {"Number of pieces", FieldKind::Number},
        {"Km reading", FieldKind::Number},
        {"Warranty months", FieldKind::Number},
        {"Thickness", FieldKind::Number},
        {"Design number", FieldKind::Text},
        {"Vehicle number", FieldKind::Text},
        {"Weighbridge slip", FieldKind::Text},
        {"Colour", FieldKind::Text},
    };
    for (const auto& [label, kind] : cases) EXPECT_EQ(fieldKindFor(label), kind) << label;
}

TEST(ShopProfiles, TextKeys) {
    // The prefix is followed by the id in camel case, with underscores splitting words:
    // "iron_metal" becomes "IronMetal".
    EXPECT_EQ(labelTextKey("biz", "iron_metal"), "bizIronMetal");
    EXPECT_EQ(labelTextKey("biz", "kirana"), "bizKirana");
    // "%" turns into "Pct" and the space is dropped; below, " / " disappears entirely.
    EXPECT_EQ(labelTextKey("fld", "Fat %"), "fldFatPct");
    EXPECT_EQ(labelTextKey("cat", "Aggregate / Gitti"), "catAggregateGitti");
}

// Builds failure messages only; an empty vector gives an empty string.
std::string joined(const Strings& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// A new shop of each group, set up the way the wizard does it: created with
// its main type, then the preset applied on top in the same transaction.
struct SetupCase {
    const char* name;
    std::string main;
    Strings also;
    // The number of category names the preset gives; checked against the preset and against the
    // item_categories rows.
    std::size_t itemGroups;
    Strings units;
    // In basis points, so 500 is 5% and 1800 is 18%; compared with the preset, then with the
    // stored setting.
    std::int64_t gstRate;
    bool dailyRates;
    Strings switchesBeyondBase;  // sorted
    // Entity, label and kind of each live field, in order.
    std::vector<std::tuple<std::string, std::string, std::string>> fields;
    // The also-sells ids expected in the company row after filtering.
    Strings keptAlso;
};

// In the agriculture case, the second "dairy", "bogus" and "agri_inputs" fall away, leaving dairy,
// utensils, kirana and cloth; only the first three are kept, so cloth is dropped. Each of the four
// types then adds its groups: 6 + 6 + 6 + 9 = 27. Packaging has no profile, so it gives no groups
// and no fields. With no main type, xerox alone still gives 6 groups.
const SetupCase kSetups[] = {
    {"retail_kirana",
     "kirana",
     {},
     9,
     {"pcs", "kg", "g", "l", "pkt", "bag"},
     500,
     true,
     {"customer_rate_lists", "offers"},
     {{"item", "MRP", "text"}},
     {}},
    {"food_restaurant",
     "restaurant",
     {},
     7,
     {"pcs"},
     500,
     false,
     {"orders_by_stage", "restaurant_tables", "staff_payroll"},
     {{"item", "Veg / Non-veg", "text"},
      {"bill", "Table number", "text"},
      {"bill", "Waiter", "text"}},
     {}},
    {"construction_three_types",
     "hardware",
     {"paint", "electrical"},
     20,
     {"pcs", "kg", "box", "m", "dozen", "l"},
     1800,
     false,
     {"commission", "customer_rate_lists", "deliveries", "godown_transfer", "warranty_claims"},
     {{"item", "Size", "text"},
      {"item", "Brand", "text"},
      {"item", "Shade code", "text"},
      {"item", "Base", "text"},
      {"item", "Watt", "text"},
      {"bill", "Site address", "text"},
      {"bill", "Painter / Mistri", "text"},
      {"bill", "Electrician", "text"}},
     {"paint", "electrical"}},
    {"fashion_cloth",
     "cloth",
     {},
     6,
     {"pcs", "m"},
     500,
     false,
     {"offers"},
     {{"item", "Colour", "text"}, {"item", "Design number", "text"}},
     {}},
    {"electronics_mobile",
     "mobile",
     {},
     6,
     {"pcs"},
     1800,
     false,
     {"service_reminders", "warranty_claims"},
     {{"item", "IMEI", "text"}, {"item", "Colour", "text"}, {"item", "Storage", "text"}},
     {}},
    {"industrial_garage",
     "garage",
     {},
     6,
     {"pcs", "l"},
     1800,
     false,
     {"deliveries", "service_reminders", "staff_payroll"},
     {{"bill", "Vehicle number", "text"},
      {"bill", "Km reading", "number"},
      {"bill", "Next service date", "date"}},
     {}},
    {"services_laundry",
     "laundry",
     {},
     6,
     {"pcs", "kg"},
     1800,
     false,
     {"orders_by_stage", "repeat_bills", "todo_reminders"},
     {{"bill", "Number of pieces", "number"}, {"bill", "Delivery date", "date"}},
     {}},
    // Also-sells: repeats, unknown ids and the main type are dropped before the three are counted.
    {"agriculture_with_dairy",
     "agri_inputs",
     {"dairy", "dairy", "bogus", "agri_inputs", "utensils", "kirana", "cloth"},
     6 + 6 + 6 + 9,
     {"pcs", "kg", "bag", "l", "pkt", "bottle", "ml", "dozen", "g"},
     500,
     true,
     {"customer_rate_lists", "offers", "repeat_bills", "warranty_claims"},
     {{"item", "Batch", "text"},
      {"item", "Expiry date", "date"},
      {"item", "Licence number", "text"},
      {"item", "Fat %", "number"},
      {"item", "SNF", "number"},
      {"item", "Weight", "number"},
      {"item", "MRP", "text"},
      {"bill", "Village", "text"},
      {"bill", "Crop", "text"},
      {"bill", "Shift (morning / evening)", "text"}},
     {"dairy", "utensils", "kirana"}},
    {"specialty_without_profile", "packaging", {}, 0, {"pcs"}, 1800, false, {"deliveries"}, {}, {}},
    {"no_main_type", "", {"xerox"}, 6, {"pcs"}, 1800, false, {"repeat_bills"}, {}, {"xerox"}},
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

class NewShopSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(NewShopSetup, PresetAndBook) {
    const SetupCase& c = GetParam();
    // The preset is checked on its own first, without any database.
    const ShopPreset p = preset(c.main, c.also);
    EXPECT_EQ(p.itemGroups.size(), c.itemGroups) << joined(p.itemGroups);
    // Copying into a set collapses repeats, so equal sizes prove that the merged group names are
    // unique.
    EXPECT_EQ(std::set<std::string>(p.itemGroups.begin(), p.itemGroups.end()).size(),
              p.itemGroups.size());
    EXPECT_EQ(p.units, c.units);
    EXPECT_EQ(p.gstRate.count(), c.gstRate);
    EXPECT_EQ(p.dailyRates == DailyRates::Yes, c.dailyRates);

    CompanyBook book;
    auto details = CompanyBook::sampleDetails();
    // createCompany stores this type; applyShopType then lays the preset over it inside the same
    // transaction.
    details.shopType = c.main;
    book.tx([&](db::Tx& tx) {
        createCompany(tx, details, book.clock);
        applyShopType(tx, c.main, c.also, Exact::No, book.clock);
    });

    Strings on;
    // Every base switch must be on whatever the type. Other switches that are on are collected in
    // the order readSwitches yields them, which is compared with the sorted expectation.
    for (const auto& [key, enabled] :
         book.session([](db::Session& s) { return readSwitches(s); })) {
        const auto base = baseSwitches();
        if (std::find(base.begin(), base.end(), key) != base.end()) {
            EXPECT_TRUE(enabled) << key;
        } else if (enabled) {
            on.push_back(key);
        }
    }
    EXPECT_EQ(on, c.switchesBeyondBase);

    Strings categories;
    // Ordered by id, so categories must be inserted in the preset's order.
    for (const auto& r : book.select("SELECT name FROM item_categories ORDER BY id"))
        categories.push_back(r["name"].toText());
    EXPECT_EQ(categories, p.itemGroups);

    std::vector<std::tuple<std::string, std::string, std::string>> fields;
    for (const auto& r : book.select(R"(
            SELECT entity, label, kind, print_on_bill, from_shop_type
            FROM custom_fields
            WHERE deleted_at IS NULL
            ORDER BY sort)")) {
        fields.emplace_back(r["entity"].toText(), r["label"].toText(), r["kind"].toText());
        // Bill fields are printed on the bill and item fields are not.
        EXPECT_EQ(r["print_on_bill"].toInt(), r["entity"].toText() == "bill" ? 1 : 0);
        // Every field made here must be marked as coming from the shop type.
        EXPECT_EQ(r["from_shop_type"].toInt(), 1);
    }
    EXPECT_EQ(fields, c.fields);

    book.session([&](db::Session& s) {
        // Dereferenced directly, so each setting must have been written.
        EXPECT_EQ(*readSetting(s, "items.default_gst_rate"), c.gstRate);
        EXPECT_EQ(*readSetting(s, "items.default_units"), nlohmann::json(c.units));
        EXPECT_EQ(*readSetting(s, "items.daily_rates"), c.dailyRates);
    });
    const auto company = book.select("SELECT shop_type, also_sells FROM company")[0];
    // The fallback lets the no_main_type case compare with its empty main.
    EXPECT_EQ(company["shop_type"].textOr(""), c.main);
    EXPECT_EQ(nlohmann::json::parse(company["also_sells"].toText()), nlohmann::json(c.keptAlso));
}

// Names each instance after its case, e.g. EachGroup/NewShopSetup.PresetAndBook/retail_kirana.
INSTANTIATE_TEST_SUITE_P(EachGroup, NewShopSetup, ::testing::ValuesIn(kSetups),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ShopTypeAgain, AddingNeverTurnsOffNorDuplicatesExactRetires) {
    CompanyBook book;
    book.create();  // a kirana
    book.tx([&](db::Tx& tx) {
        // Upper-case on purpose: the count below uses lower(name), so re-applying kirana must
        // match its category without regard to case and must not add a second one.
        tx.execute("INSERT INTO item_categories (name) VALUES ('GRAINS AND ATTA')");
        // The shop's own lower-case "mrp" meets kirana's "MRP" field; a count of one shows the
        // label match ignores case.
        addCustomField(tx, FieldEntity::Item, "mrp", FieldKind::Text, FromShopType::No, book.clock);
        // Set by the shop and not by any preset used here, so it must survive plain applies.
        setSwitch(tx, "tds", true, book.clock);
        applyShopType(tx, "restaurant", {}, Exact::No, book.clock);
        applyShopType(tx, "kirana", {}, Exact::No, book.clock);
        // Applying the same type twice must change nothing the second time.
        applyShopType(tx, "kirana", {}, Exact::No, book.clock);
    });
    EXPECT_EQ(
        book.count("SELECT count(*) FROM item_categories WHERE lower(name) = 'grains and atta'"),
        1);
    // The restaurant's category stays after kirana is added, and only once.
    EXPECT_EQ(book.count("SELECT count(*) FROM item_categories WHERE name = 'Starters'"), 1);
    EXPECT_EQ(book.count("SELECT count(*) FROM custom_fields WHERE lower(label) = 'mrp'"), 1);
    auto sw = book.session([](db::Session& s) { return readSwitches(s); });
    EXPECT_TRUE(sw["tds"]);
    EXPECT_TRUE(sw["restaurant_tables"]);  // the restaurant's switches stay when kirana is added
    EXPECT_TRUE(sw["customer_rate_lists"]);

    // Exact: only the preset's switches beyond the base six, and the earlier
    // type's fields retired; the shop's own field stays.
    book.tx([&](db::Tx& tx) {
        setSwitch(tx, "cheques", false, book.clock);
        applyShopType(tx, "kirana", {}, Exact::Yes, book.clock);
    });
    sw = book.session([](db::Session& s) { return readSwitches(s); });
    EXPECT_FALSE(sw["tds"]);
    EXPECT_FALSE(sw["restaurant_tables"]);
    EXPECT_FALSE(sw["cheques"]);  // never turned off here, but not turned back on either
    EXPECT_TRUE(sw["offers"]);
    EXPECT_TRUE(sw["billing_counter"]);
    Strings live;
    for (const auto& r :
         book.select("SELECT label FROM custom_fields WHERE deleted_at IS NULL ORDER BY sort"))
        live.push_back(r["label"].toText());
    // Kirana's own MRP field is not added beside the shop's "mrp", so that is the only live field.
    EXPECT_EQ(live, (Strings{"mrp"}));
    // The restaurant's Waiter field is retired by setting deleted_at, not removed.
    EXPECT_EQ(
        book.count(
            "SELECT count(*) FROM custom_fields WHERE label = 'Waiter' AND deleted_at IS NOT NULL"),
        1);

    // An unknown type aborts the transaction with std::invalid_argument.
    EXPECT_THROW(
        book.tx([&](db::Tx& tx) { applyShopType(tx, "bogus", {}, Exact::No, book.clock); }),
        std::invalid_argument);
}

}  // namespace
}  // namespace app::company
