/*
 * Seeds a new company book inside the caller's transaction, from the company row and its first
 * financial year through the chart, the thirteen units, the shop godown, one voucher series per
 * voucher type, every feature switch, role permissions and the setup flag, down to the first
 * owner. The id returned by the year insert feeds the series rows, so that insert has to come
 * before them. initialSwitches merges the base switch set with the extras of the shop type's
 * group. localNames builds the lookup that supplies local-language names for the seeded accounts
 * and godown.
 */
#include "app/company/create_company.h"

#include <algorithm>
#include <map>

#include "app/company/financial_year.h"
#include "app/company/settings.h"
#include "app/company/shop_types.h"
#include "app/users/users.h"

namespace app::company {

namespace {

// Each row holds the id, code, English name, Hindi name, decimal places and UQC code. The ids are
// written explicitly rather than generated. For example, kg allows 3 decimal places and pcs allows
// none.
const DefaultUnit kUnits[] = {
    {1, "pcs", "Pieces", "नग", 0, "PCS"},         {2, "kg", "Kilogram", "किलो", 3, "KGS"},
    {3, "g", "Gram", "ग्राम", 0, "GMS"},           {4, "l", "Litre", "लीटर", 3, "LTR"},
    {5, "ml", "Millilitre", "मि.ली.", 0, "MLT"},  {6, "pkt", "Packet", "पैकेट", 0, "PAC"},
    {7, "box", "Box", "डिब्बा", 0, "BOX"},         {8, "dozen", "Dozen", "दर्जन", 0, "DOZ"},
    {9, "bag", "Bag", "बोरी", 0, "BAG"},          {10, "m", "Metre", "मीटर", 2, "MTR"},
    {11, "sqft", "Square feet", "वर्ग फुट", 2, "SQF"}, {12, "bottle", "Bottle", "बोतल", 0, "BTL"},
    {13, "quintal", "Quintal", "क्विंटल", 3, "QTL"},
};

// Extra switches for each shop group, added on top of the base set. The function-local static
// builds the map once, on first use. Every group a shop type can have needs an entry here, because
// initialSwitches reads the map with at(), which throws std::out_of_range for a missing key.
const std::map<ShopGroup, std::vector<std::string_view>>& groupSwitches() {
    static const std::map<ShopGroup, std::vector<std::string_view>> k = {
        {ShopGroup::Retail, {"customer_rate_lists", "offers"}},
        {ShopGroup::Food, {"orders_by_stage"}},
        {ShopGroup::Construction, {"deliveries", "commission", "customer_rate_lists", "godown_transfer"}},
        {ShopGroup::Fashion, {"offers"}},
        {ShopGroup::Electronics, {"warranty_claims", "service_reminders"}},
        {ShopGroup::Industrial, {"service_reminders", "deliveries"}},
        {ShopGroup::Services, {"todo_reminders", "repeat_bills"}},
        {ShopGroup::Agriculture, {"customer_rate_lists"}},
        {ShopGroup::Specialty, {"deliveries"}},
    };
    return k;
}

// Empty optional text is stored as SQL NULL rather than as an empty string.
db::Value orNull(const std::string& s) { return s.empty() ? db::Value() : db::Value(s); }

}  // namespace

std::span<const DefaultUnit> defaultUnits() { return kUnits; }

LocalName localNames(const text::Texts& texts, text::Language language) {
    if (language == text::Language::En || language == text::Language::Hinglish)
        language = text::Language::Hi;
    // The lambda captures texts by reference and the adjusted language by value. That is why texts
    // must outlive the returned LocalName.
    return [&texts, language](std::string_view key) {
        // Only the language's own text: an English fallback is no local name.
        return texts.hasText(language, "names", key) ? texts.text(language, "names", key)
                                                     : std::string();
    };
}

// Starts from the base switches and appends each of the group's extras that is not already
// present, which keeps the order and avoids duplicates. An empty or unknown shop type gets the
// base set alone.
std::vector<std::string_view> initialSwitches(std::string_view shopType) {
    const auto base = baseSwitches();
    std::vector<std::string_view> on(base.begin(), base.end());
    if (const ShopType* t = company::shopType(shopType)) {
        for (auto key : groupSwitches().at(t->group))
            if (std::find(on.begin(), on.end(), key) == on.end()) on.push_back(key);
    }
    return on;
}

void createCompany(db::Tx& tx, const CompanyDetails& d, const Clock& clock) {
    const std::string now = nowIso(clock);
    // An empty booksBegin means the books start on today's date by the injected clock.
    const std::string begin = d.booksBegin.empty() ? today(clock) : d.booksBegin;
    checkBookDate(begin);  // before any write: a bad date changes nothing
    // The start date picks its April-to-March year. For example, 2026-12-14 gives 2026-27, which
    // runs from 2026-04-01 to 2027-03-31.
    const YearRecord year = yearOf(begin);

    // The company is a single row with id 1. gst_scheme depends only on whether a GSTIN was given
    // (regular or unregistered), and the practice choice is stored as a boolean.
    tx.execute(R"(
        INSERT INTO company (id, name, name_local, gstin, gst_scheme, state_code, address, city,
                             district, pincode, phone, shop_type, books_begin, is_practice,
                             created_at, updated_at)
        VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
               {d.name, orNull(d.nameLocal), orNull(d.gstin),
                d.gstin.empty() ? "unregistered" : "regular", d.stateCode, orNull(d.address),
                orNull(d.city), orNull(d.district), orNull(d.pincode), orNull(d.phone),
                orNull(d.shopType), begin, d.practice == Practice::Yes, now, now});

    // The first year is inserted as current, and its generated id is kept for the voucher series
    // below.
    const auto fyId = tx.execute(R"(
        INSERT INTO financial_years (label, start_date, end_date, is_current)
        VALUES (?, ?, ?, 1))",
                                 {year.label, year.start, year.end})
                          .lastInsertId;

    createDefaultChart(tx, clock, d.localName);

    for (const auto& u : kUnits)
        tx.execute("INSERT INTO units (id, code, name, name_hi, decimals, uqc) VALUES (?, ?, ?, ?, ?, ?)",
                   {u.id, u.code, u.name, u.nameHi, u.decimals, u.uqc});

    // An empty lookup, a missing text, or a lookup that echoes the key back all fall back to the
    // Hindi name. This way the godown always gets a non-empty local name.
    std::string godownLocal = d.localName ? d.localName("godown_shop") : "";
    if (godownLocal.empty() || godownLocal == "godown_shop") godownLocal = "दुकान";
    tx.execute("INSERT INTO godowns (id, name, name_local, is_default) VALUES (1, 'Shop', ?, 1)",
               {godownLocal});

    // Writes one default series per voucher type in the first year, each numbering from 1 with its
    // type's default prefix.
    for (const auto& t : voucherTypes())
        tx.execute(R"(
            INSERT INTO voucher_series (voucher_type, fy_id, prefix, next_seq, is_default)
            VALUES (?, ?, ?, 1, 1))",
                   {t.type, fyId, t.prefix});

    const auto on = initialSwitches(d.shopType);
    // Every known switch gets a row. enabled is true only for keys in the initial set, so the
    // table lists switches that are off as well as those that are on.
    for (const auto& s : featureSwitches())
        tx.execute("INSERT INTO feature_switches (code, key, enabled, updated_at) VALUES (?, ?, ?, ?)",
                   {s.code, s.key, std::find(on.begin(), on.end(), s.key) != on.end(), now});

    // Seeds the permissions of the Owner, Staff and Ca roles from users::rolePermissions.
    for (auto role : {users::Role::Owner, users::Role::Staff, users::Role::Ca})
        for (auto permission : users::rolePermissions(role))
            tx.execute("INSERT INTO role_permissions (role, permission) VALUES (?, ?)",
                       {users::roleCode(role), permission});

    writeSetting(tx, "setup.done", true, clock);

    // The owner comes last. A refusal here, such as a PIN that is not four digits, leaves no rows
    // once the caller's transaction rolls back, as the failure test checks.
    users::createFirstOwner(tx, d.ownerName, d.ownerPin, clock);
}

}  // namespace app::company
