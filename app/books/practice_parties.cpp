/*
 * Seeds the practice shop's parties from a fixed table, along with a sale price list for the hotel
 * customer. A "Hotel rate" list is added first from SKU rates, and then each row is turned into a
 * party form and saved through the normal party save, so balances and addresses follow the same
 * rules as typed entries. The items must already exist for the rates to attach.
 */
#include "app/books/practice_parties.h"

#include <optional>
#include <string>

#include "app/parties/parties.h"

namespace app::books {

namespace {

using parties::OpeningSide;
using parties::PartyKind;

// One table row per party; amounts are in whole rupees and become paise when the form is filled.
struct SampleParty {
    const char* name;
    const char* nameLocal;
    PartyKind kind;
    const char* phone;
    const char* gstin;  // empty for none
    std::int64_t openingRupees;
    OpeningSide side;
    // A zero limit or zero days leaves the form's own default in place.
    std::int64_t creditLimitRupees;  // 0 for none
    std::int64_t creditDays;         // 0 for none
    const char* line1;
    const char* city;
    const char* pincode;
    const char* stateCode;
    // True only for the party that gets the hotel rate list.
    bool hotelRate;
};

// Short aliases keep each table row on one line.
constexpr auto C = PartyKind::Customer;
constexpr auto S = PartyKind::Supplier;
constexpr auto B = PartyKind::Both;
constexpr auto Me = OpeningSide::TheyPayMe;
constexpr auto Them = OpeningSide::IPayThem;

// clang-format off
const SampleParty kParties[] = {
    {"Ramesh Sharma", "रमेश शर्मा", C, "9800000031", "", 1250, Me, 5000, 30, "Flat 3, Sai Darshan, College Road", "Nashik", "422005", "27", false},
    {"Sunita Patil", "सुनीता पाटील", C, "9800000032", "", 860, Me, 3000, 15, "Shivaji Nagar", "Nashik", "422001", "27", false},
    {"Hotel Sai Krupa", "होटल साई कृपा", C, "9800000033", "27AAKFH4821M1Z1", 4500, Me, 15000, 15, "Near Bus Stand, Dwarka", "Nashik", "422011", "27", true},
    {"Anil Deshmukh", "अनिल देशमुख", C, "9800000034", "", 320, Me, 0, 0, "Gangapur Road", "Nashik", "422013", "27", false},
    {"Fatima Shaikh", "फ़ातिमा शेख", C, "9800000035", "", 0, Me, 0, 0, "Old Nashik", "Nashik", "422001", "27", false},
    {"Ganesh Jadhav", "गणेश जाधव", C, "9800000036", "", 2100, Me, 5000, 30, "Panchavati", "Nashik", "422003", "27", false},
    {"Meena Kulkarni", "मीना कुलकर्णी", C, "9800000037", "", 540, Me, 2000, 15, "Indira Nagar", "Nashik", "422009", "27", false},
    {"Rohit More", "रोहित मोरे", C, "9800000038", "", 0, Me, 0, 0, "", "", "", "27", false},
    {"Godavari Dairy", "गोदावरी डेयरी", S, "9800000022", "27AAJFG5530P1ZX", 3200, Them, 0, 7, "MIDC Satpur", "Nashik", "422007", "27", false},
    {"Shree Ambica Masala", "श्री अंबिका मसाला", S, "9800000023", "24ABCFS7314K1Z4", 6750, Them, 0, 30, "Ring Road, Udhna", "Surat", "394210", "24", false},
    {"Nashik Agro Centre", "नाशिक एग्रो सेंटर", B, "9800000024", "", 0, Me, 0, 0, "Market Yard, Peth Road", "Nashik", "422004", "27", false},
};

// What the hotel pays for goods it buys by the sack, below the counter rate.
struct HotelRate {
    const char* sku;
    // For example, 4300 paise is ₹43.
    std::int64_t rate;  // paise
};
const HotelRate kHotelRates[] = {
    {"STT01", 4300}, {"GRN01", 5600}, {"DAL01", 15000}, {"OIL01", 13800}, {"GRN05", 3900},
};
// clang-format on

std::int64_t addHotelRateList(db::Tx& tx) {
    // The list is made even if no SKU matches, so its id is always available for the hotel party.
    const auto listId =
        tx.execute("INSERT INTO price_lists (name, kind) VALUES ('Hotel rate', 'sale')").lastInsertId;
    // INSERT ... SELECT picks up the item by SKU, so a SKU that is missing or deleted adds no row
    // instead of failing.
    for (const auto& r : kHotelRates)
        tx.execute(R"(
            INSERT INTO price_list_items (price_list_id, item_id, rate)
            SELECT ?, id, ? FROM items WHERE sku = ? AND deleted_at IS NULL)",
                   {listId, r.rate, r.sku});
    return listId;
}

}  // namespace

void seedPracticeParties(db::Tx& tx, std::int64_t ownerId, const Clock& clock) {
    // The list must exist before the loop so its id can go on the hotel party's form.
    const std::int64_t hotelRateList = addHotelRateList(tx);
    for (const auto& p : kParties) {
        parties::PartyForm f = parties::newPartyForm(p.kind);
        f.name = p.name;
        f.nameLocal = p.nameLocal;
        f.phone = p.phone;
        f.gstin = p.gstin;
        // Rupees times 100 gives paise; for example, 1250 becomes 125000.
        f.openingAmount = Paise{p.openingRupees * 100};
        f.openingSide = p.side;
        if (p.creditLimitRupees > 0) f.creditLimit = Paise{p.creditLimitRupees * 100};
        if (p.creditDays > 0) f.creditDays = p.creditDays;
        if (p.hotelRate) f.priceListId = hotelRateList;
        // Relies on newPartyForm giving at least one address; empty strings, as in a row with no
        // address, are stored as typed.
        f.addresses.front().line1 = p.line1;
        f.addresses.front().city = p.city;
        f.addresses.front().pincode = p.pincode;
        // District is filled from the city, since the table has no separate district.
        f.addresses.front().district = p.city;
        f.addresses.front().stateCode = p.stateCode;
        // The state code goes on both the address and the party itself.
        f.stateCode = p.stateCode;
        parties::saveParty(tx, f, std::nullopt, ownerId, clock);
    }
}

}  // namespace app::books
