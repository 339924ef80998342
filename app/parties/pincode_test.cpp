/*
 * Tests for reading the PIN-code table, checking typed PINs and loading the directory on demand,
 * against both a small inline table and the one shipped with the program. Each table text starts
 * with a count of district names, then the names, then one tab-separated row per PIN giving its
 * district index, state number and "|"-joined offices. A PincodeDirectory is built from a Source
 * lambda that counts its calls, so the tests can see when a lookup loads the table and when it
 * reuses it.
 */
#include "app/parties/pincode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace app::parties {
namespace {

using Offices = std::vector<std::string>;

// Two districts; the third row points past them and the fourth has no offices.
constexpr std::string_view kSmallTable =
    "2\n"
    "Nashik\n"
    "Central Delhi\n"
    "110001\t1\t7\tConnaught Place|Janpath\n"
    "422001\t0\t27\tNashik||Nashik City|\n"
    "500001\t9\t36\tHyderabad\n"
    "744101\t0\t35\t\n";

// The district field indexes the names list, so 1 gives "Central Delhi". An index past the list,
// like 9, gives an empty district rather than a refusal. State 7 comes back padded to "07". In
// "Nashik||Nashik City|" the empty names between and after the bars are dropped, and an empty
// offices field gives no offices.
TEST(PincodeTable, GivesDistrictTwoDigitStateAndOffices) {
    PincodeTable table = PincodeTable::parse(std::string(kSmallTable));
    EXPECT_EQ(table.size(), 4u);
    EXPECT_EQ(table.find(110001), (PincodeInfo{"110001", "Central Delhi", "07", {"Connaught Place", "Janpath"}}));
    EXPECT_EQ(table.find(422001), (PincodeInfo{"422001", "Nashik", "27", {"Nashik", "Nashik City"}}));
    EXPECT_EQ(table.find(500001), (PincodeInfo{"500001", "", "36", {"Hyderabad"}}));
    EXPECT_EQ(table.find(744101), (PincodeInfo{"744101", "Nashik", "35", {}}));
    EXPECT_EQ(table.find(422002), std::nullopt);
    EXPECT_EQ(table.find(110000), std::nullopt);
    EXPECT_EQ(table.find(855118), std::nullopt);
}

TEST(PincodeTable, ReadsWindowsLineEnds) {
    // The "\r" before each "\n" is stripped, so it ends up in neither the district name nor the
    // last office.
    PincodeTable table = PincodeTable::parse("1\r\nNashik\r\n422001\t0\t27\tNashik\r\n");
    EXPECT_EQ(table.find(422001), (PincodeInfo{"422001", "Nashik", "27", {"Nashik"}}));
}

TEST(PincodeTable, RefusesMalformedText) {
    // Unlike an out-of-range district index, each of these must fail the whole parse, including a
    // negative index, a three-digit state number, a repeated PIN and rows not in ascending order.
    for (std::string_view text : {
             "",
             "x\n",
             "3\nNashik\n",                         // fewer names than counted
             "1\nNashik\n422001\t0\t27\n",          // a field missing
             "1\nNashik\n422001\t0\t27\ta\tb\n",    // a field too many
             "1\nNashik\n42200\t0\t27\ta\n",        // five digits
             "1\nNashik\n022001\t0\t27\ta\n",       // leading zero
             "1\nNashik\n422001\t-1\t27\ta\n",      // not a number
             "1\nNashik\n422001\t0\t270\ta\n",      // no such state code
             "1\nNashik\n422001\t0\t\ta\n",         // empty state code
             "1\nNashik\n422002\t0\t27\ta\n422001\t0\t27\tb\n",  // out of order
             "1\nNashik\n422001\t0\t27\ta\n422001\t0\t27\tb\n",  // twice
         }) {
        EXPECT_THROW(PincodeTable::parse(std::string(text)), std::runtime_error) << text;
    }
}

TEST(Pincode, ValidIsTrimmedSixDigitsNotStartingWithZero) {
    struct Case {
        std::string_view text;
        std::optional<std::uint32_t> pin;
    };
    // Only white space at the ends is trimmed, and U+00A0 counts as white space. A space inside
    // the PIN, a sign, a leading zero or non-ASCII digits all give nullopt.
    for (const Case& c : std::initializer_list<Case>{
             {"422001", 422001},
             {"  422001 ", 422001},
             {"\t110001\n", 110001},
             {"\u00a0422001", 422001},  // no-break space pasted from a web page
             {"022001", std::nullopt},
             {"42200", std::nullopt},
             {"4220011", std::nullopt},
             {"422 001", std::nullopt},
             {"42200a", std::nullopt},
             {"+42200", std::nullopt},
             {"४२२००१", std::nullopt},  // Devanagari digits
             {"", std::nullopt},
         }) {
        EXPECT_EQ(parsePincode(c.text), c.pin) << c.text;
    }
}

TEST(PincodeDirectory, LoadsOnceAndKeepsTheTable) {
    int loads = 0;
    PincodeDirectory directory([&] {
        ++loads;
        return std::string(kSmallTable);
    });
    // The PIN is checked before the table is needed, so a badly formed PIN never triggers a load.
    EXPECT_EQ(directory.lookup("022001"), std::nullopt);
    EXPECT_EQ(loads, 0) << "an invalid PIN needs no table";
    EXPECT_EQ(directory.lookup(" 422001 ")->district, "Nashik");
    // A well-formed PIN that is missing from a loaded table gives nullopt without loading again.
    EXPECT_EQ(directory.lookup("422002"), std::nullopt);
    EXPECT_EQ(directory.lookup("110001")->stateCode, "07");
    EXPECT_EQ(loads, 1);
}

TEST(PincodeDirectory, FailedLoadGivesNothingAndNextLookupLoadsAgain) {
    int loads = 0;
    // A throwing Source and a text that fails to parse are both failed loads. The third call
    // succeeds, and from then on the table is kept, which is why four lookups end with exactly
    // three loads.
    PincodeDirectory directory([&]() -> std::string {
        ++loads;
        if (loads == 1) throw std::runtime_error("cannot read");
        if (loads == 2) return "2\nNashik\n";  // cut short: fewer names than counted
        return std::string(kSmallTable);
    });
    EXPECT_EQ(directory.lookup("422001"), std::nullopt);
    EXPECT_EQ(directory.lookup("422001"), std::nullopt);
    EXPECT_EQ(directory.lookup("422001")->district, "Nashik");
    EXPECT_EQ(directory.lookup("110001")->district, "Central Delhi");
    EXPECT_EQ(loads, 3);
}

TEST(PincodeDirectory, ThreadsLookingUpTogetherShareOneLoad) {
    std::atomic<int> loads = 0;
    PincodeDirectory directory([&] {
        ++loads;
        // The sleep keeps the first load running while the other threads arrive, so they really do
        // contend for the same load.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return std::string(kSmallTable);
    });
    std::atomic<int> found = 0;
    // std::jthread joins when it is destroyed, so clearing the vector waits for all four lookups
    // to finish before the counts are checked.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            if (directory.lookup("422001")) ++found;
        });
    }
    threads.clear();
    EXPECT_EQ(found.load(), 4);
    EXPECT_EQ(loads.load(), 1);
}

// The directory shipped with the program: India Post's 19,097 PIN codes from
// 110001 to 855117 in 617 districts (namesake districts of different states
// share a name; the state code tells them apart).
TEST(ShippedPincodes, HoldTheWholeDirectory) {
    // Parses the embedded text directly rather than going through lookupPincode, so the row and
    // district counts can be checked.
    PincodeTable table = PincodeTable::parse(std::string(embeddedPincodeText()));
    EXPECT_EQ(table.size(), 19097u);
    EXPECT_EQ(table.districtCount(), 617u);
    EXPECT_TRUE(table.find(110001));
    EXPECT_TRUE(table.find(855117));
}

TEST(ShippedPincodes, GiveDistrictStateAndOffices) {
    // lookupPincode trims its input just as parsePincode does.
    std::optional<PincodeInfo> nashik = lookupPincode(" 422001 ");
    ASSERT_TRUE(nashik);
    EXPECT_EQ(nashik->pin, "422001");
    EXPECT_EQ(nashik->district, "Nashik");
    EXPECT_EQ(nashik->stateCode, "27");
    EXPECT_EQ(nashik->offices, (Offices{"Budhwar Peth", "Nashik", "Nashik City", "Nashik Main Road"}));

    struct Case {
        std::string_view pin, district, stateCode;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"110001", "Central Delhi", "07"},
             {"500001", "Hyderabad", "36"},    // Telangana, though listed under Andhra Pradesh
             {"520001", "Krishna", "37"},      // Andhra Pradesh
             {"194101", "Leh", "38"},          // Ladakh, though listed under Jammu & Kashmir
             {"190001", "Srinagar", "01"},
             {"396230", "Dadra & Nagar Haveli", "26"},
             {"744101", "South Andaman", "35"},
         }) {
        std::optional<PincodeInfo> info = lookupPincode(c.pin);
        ASSERT_TRUE(info) << c.pin;
        EXPECT_EQ(info->district, c.district) << c.pin;
        EXPECT_EQ(info->stateCode, c.stateCode) << c.pin;
        EXPECT_FALSE(info->offices.empty()) << c.pin;
    }
    // 999999 and 100000 are well-formed but absent from the table, while 011001 is refused by its
    // leading zero before any table lookup.
    EXPECT_EQ(lookupPincode("999999"), std::nullopt);
    EXPECT_EQ(lookupPincode("100000"), std::nullopt);
    EXPECT_EQ(lookupPincode("011001"), std::nullopt);
}

}  // namespace
}  // namespace app::parties
