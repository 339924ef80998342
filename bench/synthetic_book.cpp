/*
 * Builds a synthetic company book for benchmarks. A generator seeded by the caller lays out items,
 * parties and a calendar of daily voucher counts, then hands out one voucher at a time for the
 * posting engine to save. buildSyntheticBook opens the app book, adds the company, and runs
 * createCompany and Generator::setUp in one transaction. It then posts vouchers in batches, each
 * batch its own transaction, and feeds every saved result back through Generator::posted, so the
 * generator's running ledger balances steer later choices. cachedSyntheticBook keeps a finished
 * book under a folder named by its options and reuses it while its stamp file still matches.
 */
#include "bench/synthetic_book.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/books/app_book.h"
#include "app/company/chart.h"
#include "app/company/create_company.h"
#include "app/core/clock.h"
#include "app/posting/voucher_posting.h"
#include "app/schema/migrations.h"
#include "app/tax/gstin.h"
#include "app/tax/tax_engine.h"
#include "host/db/db_host.h"

namespace tarlo::bench {

namespace {

namespace fs = std::filesystem;
namespace posting = app::posting;
using app::BasisPoints;
using app::MilliQty;
using app::Paise;
using posting::PaymentMode;
using posting::VoucherType;
using SteadyClock = std::chrono::steady_clock;

// Raise whenever the generator makes different vouchers for the same seed, so
// cached books made by the old one are rebuilt instead of silently reused.
constexpr int kGeneratorVersion = 1;

// The shop's state code. Parties outside it get one from kOtherStates, and totalOf compares the
// two codes when it prices a bill.
constexpr const char* kShopState = "27";

// Elapsed seconds on the steady clock, as a double, for the report's three timings.
double secondsSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

// xoshiro256** seeded through splitmix64. Our own rather than <random>'s
// distributions, whose output differs between standard libraries; the same
// seed must give the same book wherever it is built.
class Rng {
public:
    // Spreads one 64-bit seed over the four state words with splitmix64, so nearby seeds such as 1
    // and 2 start from unrelated states.
    explicit Rng(std::uint64_t seed) {
        for (auto& s : m_s) {
            seed += 0x9E3779B97F4A7C15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            s = z ^ (z >> 31);
        }
    }
    // One xoshiro256** step. The result is taken from the second state word before the state is
    // mixed, so the first output depends only on the seeding.
    std::uint64_t next() {
        const std::uint64_t result = rotl(m_s[1] * 5, 7) * 9;
        const std::uint64_t t = m_s[1] << 17;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = rotl(m_s[3], 45);
        return result;
    }
    // 0 … n-1; the modulo bias is far below anything a benchmark could notice.
    std::int64_t below(std::int64_t n) {
        // n must be positive. For n = 10 the result is next() % 10.
        return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n));
    }
    // Both ends are included: between(3, 6) gives 3, 4, 5 or 6.
    std::int64_t between(std::int64_t lo, std::int64_t hi) { return lo + below(hi - lo + 1); }
    // True with probability p/100: percent(75) is true when below(100) returns 0 to 74.
    bool percent(int p) { return below(100) < p; }
    // The top 53 bits scaled by 2^-53, a double in [0, 1) that is exactly representable.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Low indexes far more often than high ones: the regulars of a shop and
    // its fast-moving goods. The product of two uniforms is exact in IEEE
    // arithmetic, so the skew costs no determinism.
    std::int64_t skewed(std::int64_t n) {
        // For n = 100 and draws of 0.5 and 0.5 this gives 25. About 60 % of results land in the
        // lowest quarter, since P(uv < 0.25) = 0.25·(1 + ln 4). The min guards against the product
        // rounding up to n.
        const auto i = static_cast<std::int64_t>(unit() * unit() * static_cast<double>(n));
        return std::min(i, n - 1);
    }
    template <std::size_t N>
    std::size_t pick(const std::array<int, N>& weights) {
        // Weighted choice: draws r in [0, sum) and walks the weights, subtracting each in turn.
        // With {700, 50, …} summing to 1000, r = 720 passes index 0 with 20 left and stops at
        // index 1. The weights must sum to more than zero.
        int sum = 0;
        for (int w : weights) sum += w;
        auto r = below(sum);
        for (std::size_t i = 0; i < N; ++i) {
            if (r < weights[i]) return i;
            r -= weights[i];
        }
        // Not reached while r stays below the sum. It gives the function a return value on every
        // path.
        return N - 1;
    }
    template <class T>
    const T& oneOf(const std::vector<T>& v) {
        // Uniform pick from v; v must not be empty.
        return v[static_cast<std::size_t>(below(static_cast<std::int64_t>(v.size())))];
    }

private:
    // k must be 1 to 63 for both shifts to be defined.
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::array<std::uint64_t, 4> m_s{};
};

// Goods a general store keeps. Prices are per kilogram, litre or piece
// including GST; the names are plain descriptions, no marks of any maker.
enum class Measure { Weight, Volume, Count };

struct Product {
    std::string_view en;
    std::string_view hi;
    Measure measure;
    // Every Count product in the table names its own unit here.
    std::string_view countUnit;  // unit of a Count product; packs of the others are "pkt"
    int gst;                     // basis points
    // Cess, in basis points like gst.
    int cess;
    std::string_view hsn;
    int price;  // paise per kg, litre or piece
    // Index into kCategories, which addItems inserts in this same order.
    int category;
    bool loose;  // also sold loose by weight or volume
};

// Inserted in this order by addItems, so a Product with category 0 lands in "Grains and pulses".
constexpr std::array<std::string_view, 8> kCategories{
    "Grains and pulses", "Oil and ghee",   "Spices",    "Dairy and bakery",
    "Snacks and drinks", "Personal care", "Household", "Stationery and pooja"};

// Each entry is a template. addItems draws one at random for every item and dresses it with a
// qualifier, a size and a form, so thousands of items repeat these few dozen goods under different
// names and prices.
constexpr Product kProducts[] = {
    {"Rice", "चावल", Measure::Weight, "", 500, 0, "1006", 6'000, 0, true},
    {"Basmati rice", "बासमती चावल", Measure::Weight, "", 500, 0, "1006", 11'000, 0, true},
    {"Wheat flour", "गेहूं आटा", Measure::Weight, "", 500, 0, "1101", 4'000, 0, true},
    {"Toor dal", "तुअर दाल", Measure::Weight, "", 500, 0, "0713", 14'000, 0, true},
    {"Moong dal", "मूंग दाल", Measure::Weight, "", 500, 0, "0713", 12'000, 0, true},
    {"Chana dal", "चना दाल", Measure::Weight, "", 500, 0, "0713", 9'000, 0, true},
    {"Masoor dal", "मसूर दाल", Measure::Weight, "", 500, 0, "0713", 10'000, 0, true},
    {"Besan", "बेसन", Measure::Weight, "", 500, 0, "1106", 9'000, 0, true},
    {"Suji", "सूजी", Measure::Weight, "", 500, 0, "1103", 5'000, 0, true},
    {"Poha", "पोहा", Measure::Weight, "", 500, 0, "1904", 6'000, 0, true},
    {"Sugar", "चीनी", Measure::Weight, "", 500, 0, "1701", 4'500, 0, true},
    {"Jaggery", "गुड़", Measure::Weight, "", 500, 0, "1701", 6'000, 0, true},
    {"Salt", "नमक", Measure::Weight, "", 0, 0, "2501", 2'500, 2, false},
    {"Mustard oil", "सरसों तेल", Measure::Volume, "", 500, 0, "1514", 17'000, 1, true},
    {"Groundnut oil", "मूंगफली तेल", Measure::Volume, "", 500, 0, "1508", 19'000, 1, true},
    {"Sunflower oil", "सूरजमुखी तेल", Measure::Volume, "", 500, 0, "1512", 15'000, 1, false},
    {"Ghee", "घी", Measure::Volume, "", 1200, 0, "0405", 60'000, 1, false},
    {"Tea leaves", "चाय पत्ती", Measure::Weight, "", 500, 0, "0902", 45'000, 4, true},
    {"Coffee powder", "कॉफ़ी पाउडर", Measure::Weight, "", 1800, 0, "2101", 80'000, 4, false},
    {"Turmeric powder", "हल्दी पाउडर", Measure::Weight, "", 500, 0, "0910", 25'000, 2, true},
    {"Chilli powder", "मिर्च पाउडर", Measure::Weight, "", 500, 0, "0904", 30'000, 2, true},
    {"Coriander powder", "धनिया पाउडर", Measure::Weight, "", 500, 0, "0909", 22'000, 2, true},
    {"Cumin", "जीरा", Measure::Weight, "", 500, 0, "0909", 60'000, 2, true},
    {"Garam masala", "गरम मसाला", Measure::Weight, "", 500, 0, "0910", 70'000, 2, false},
    {"Cashew", "काजू", Measure::Weight, "", 500, 0, "0801", 90'000, 0, true},
    {"Almonds", "बादाम", Measure::Weight, "", 1200, 0, "0802", 80'000, 0, true},
    {"Milk", "दूध", Measure::Volume, "", 0, 0, "0401", 6'000, 3, false},
    {"Curd", "दही", Measure::Weight, "", 500, 0, "0403", 8'000, 3, false},
    {"Paneer", "पनीर", Measure::Weight, "", 500, 0, "0406", 40'000, 3, true},
    {"Butter", "मक्खन", Measure::Weight, "", 1200, 0, "0405", 55'000, 3, false},
    {"Eggs", "अंडे", Measure::Count, "dozen", 0, 0, "0407", 8'000, 3, false},
    {"Bread", "ब्रेड", Measure::Count, "pkt", 0, 0, "1905", 4'500, 3, false},
    {"Biscuits", "बिस्कुट", Measure::Count, "pkt", 1800, 0, "1905", 3'000, 4, false},
    {"Namkeen", "नमकीन", Measure::Weight, "", 1200, 0, "2106", 25'000, 4, true},
    {"Noodles", "नूडल्स", Measure::Count, "pkt", 1200, 0, "1902", 1'500, 4, false},
    {"Chocolate", "चॉकलेट", Measure::Count, "pcs", 1800, 0, "1806", 5'000, 4, false},
    {"Aerated drink", "ठंडा पेय", Measure::Volume, "", 2800, 1200, "2202", 5'000, 4, false},
    {"Fruit juice", "फलों का रस", Measure::Volume, "", 1200, 0, "2009", 12'000, 4, false},
    {"Pan masala", "पान मसाला", Measure::Count, "pkt", 2800, 6000, "2106", 1'000, 4, false},
    {"Bath soap", "नहाने का साबुन", Measure::Count, "pcs", 1800, 0, "3401", 4'000, 5, false},
    {"Toothpaste", "टूथपेस्ट", Measure::Count, "pcs", 1800, 0, "3306", 9'000, 5, false},
    {"Shampoo", "शैम्पू", Measure::Volume, "", 1800, 0, "3305", 40'000, 5, false},
    {"Hair oil", "बालों का तेल", Measure::Volume, "", 1800, 0, "3305", 30'000, 5, false},
    {"Face cream", "फ़ेस क्रीम", Measure::Count, "pcs", 1800, 0, "3304", 15'000, 5, false},
    {"Sanitary pads", "सैनिटरी पैड", Measure::Count, "pkt", 0, 0, "9619", 10'000, 5, false},
    {"Baby diapers", "बच्चों के डायपर", Measure::Count, "pkt", 1200, 0, "9619", 50'000, 5, false},
    {"Detergent powder", "कपड़े धोने का पाउडर", Measure::Weight, "", 1800, 0, "3402", 12'000, 6, true},
    {"Dishwash bar", "बर्तन साबुन", Measure::Count, "pcs", 1800, 0, "3401", 2'000, 6, false},
    {"Floor cleaner", "फ़र्श क्लीनर", Measure::Volume, "", 1800, 0, "3402", 20'000, 6, false},
    {"Mosquito coil", "मच्छर कॉइल", Measure::Count, "box", 1800, 0, "3808", 4'000, 6, false},
    {"LED bulb", "एलईडी बल्ब", Measure::Count, "pcs", 1200, 0, "8539", 12'000, 6, false},
    {"Battery cell", "बैटरी सेल", Measure::Count, "pcs", 1800, 0, "8506", 2'000, 6, false},
    {"Plastic bucket", "प्लास्टिक बाल्टी", Measure::Count, "pcs", 1800, 0, "3924", 20'000, 6, false},
    {"Steel tumbler", "स्टील गिलास", Measure::Count, "pcs", 1200, 0, "7323", 8'000, 6, false},
    {"Matchbox", "माचिस", Measure::Count, "pkt", 1200, 0, "3605", 1'000, 6, false},
    {"Candles", "मोमबत्ती", Measure::Count, "pkt", 1200, 0, "3406", 3'000, 7, false},
    {"Agarbatti", "अगरबत्ती", Measure::Count, "pkt", 500, 0, "3307", 5'000, 7, false},
    {"Notebook", "कॉपी", Measure::Count, "pcs", 1200, 0, "4820", 5'000, 7, false},
    {"Ball pen", "बॉल पेन", Measure::Count, "pcs", 1800, 0, "9608", 1'000, 7, false},
    {"Camphor", "कपूर", Measure::Count, "pkt", 1200, 0, "2914", 3'000, 7, false},
};

// Paired by index with kQualifiersHi, so an item's two names carry the same qualifier.
constexpr std::array<std::string_view, 32> kQualifiersEn{
    "Premium", "Classic", "Regular", "Special", "Super",  "Fresh",    "Gold",   "Royal",
    "Daily",   "Family",  "Select",  "Pure",    "Natural", "Organic", "Lite",   "Extra",
    "Value",   "Deluxe",  "Economy", "Farm",    "Home",    "Prime",   "Star",   "Village",
    "Desi",    "Grade A", "Choice",  "Plain",   "Fine",    "Coarse",  "Rich",   "Mild"};
constexpr std::array<std::string_view, 32> kQualifiersHi{
    "प्रीमियम", "क्लासिक", "साधारण", "ख़ास",    "सुपर",     "ताज़ा",   "गोल्ड", "शाही",
    "रोज़ाना",  "फ़ैमिली", "चुनिंदा", "शुद्ध",  "प्राकृतिक", "जैविक",  "हल्का", "एक्स्ट्रा",
    "किफ़ायती", "डीलक्स",  "सस्ता",   "खेत",    "घरेलू",     "प्राइम",  "स्टार", "गाँव",
    "देसी",    "ए ग्रेड", "पसंद",    "सादा",   "बारीक",     "मोटा",    "रिच",   "माइल्ड"};
// The empty first form adds nothing to a name. This array is paired by index with kFormsHi.
constexpr std::array<std::string_view, 8> kFormsEn{
    "", "pouch", "jar", "refill", "twin pack", "combo", "mini", "value pack"};
constexpr std::array<std::string_view, 8> kFormsHi{
    "", "पाउच", "जार", "रीफ़िल", "दो का पैक", "कॉम्बो", "मिनी", "बचत पैक"};

struct Size {
    std::string_view en;
    std::string_view hi;
    int milli;  // thousandths of a kg, litre or piece in one pack
};
// Pack sizes for Weight products. A size's milli scales the product's per-kg price to the pack.
constexpr Size kWeights[] = {{"100 g", "100 ग्राम", 100}, {"200 g", "200 ग्राम", 200},
                             {"500 g", "500 ग्राम", 500}, {"1 kg", "1 किलो", 1000},
                             {"2 kg", "2 किलो", 2000},    {"5 kg", "5 किलो", 5000},
                             {"10 kg", "10 किलो", 10000}};
constexpr Size kVolumes[] = {{"200 ml", "200 मि.ली.", 200}, {"500 ml", "500 मि.ली.", 500},
                             {"1 l", "1 लीटर", 1000},       {"2 l", "2 लीटर", 2000},
                             {"5 l", "5 लीटर", 5000}};
// Pack sizes for Count products: milli 2000 for a pack of 2 doubles the per-piece price.
constexpr Size kCounts[] = {{"single", "एक", 1000},     {"pack of 2", "2 का पैक", 2000},
                            {"pack of 4", "4 का पैक", 4000}, {"pack of 6", "6 का पैक", 6000},
                            {"pack of 10", "10 का पैक", 10000}, {"pack of 12", "12 का पैक", 12000}};

// Invented names from syllables in both scripts, side by side, so no party
// is a real person or firm.
constexpr std::array<std::string_view, 18> kStartEn{"A",  "Bha", "Cha", "Da", "Ga", "Ha",
                                                    "Ja", "Ka",  "La",  "Ma", "Na", "Pa",
                                                    "Ra", "Sa",  "Ta",  "Va", "Ya", "Ke"};
// Each Hi array matches its En partner index for index. personName draws one index for both, so a
// name's two spellings agree.
constexpr std::array<std::string_view, 18> kStartHi{"अ",  "भा", "चा", "दा", "गा", "हा",
                                                    "जा", "का", "ला", "मा", "ना", "पा",
                                                    "रा", "सा", "ता", "वा", "या", "के"};
constexpr std::array<std::string_view, 12> kMidEn{"ru", "vi", "ni", "sha", "ka", "mo",
                                                  "ra", "li", "ta", "de", "go", "su"};
constexpr std::array<std::string_view, 12> kMidHi{"रु", "वि", "नि", "शा", "का", "मो",
                                                  "रा", "ली", "ता", "दे", "गो", "सु"};
constexpr std::array<std::string_view, 9> kEndEn{"n", "sh", "t", "v", "l", "m", "r", "k", "dh"};
constexpr std::array<std::string_view, 9> kEndHi{"न", "श", "त", "व", "ल", "म", "र", "क", "ध"};
// Family-name endings. Suppliers keep only this family part and add a firm kind.
constexpr std::array<std::string_view, 10> kFamilyEnd{"kar", "wal", "mani", "rath", "dekar",
                                                      "vane", "gade", "tiya", "pure", "sode"};
constexpr std::array<std::string_view, 10> kFamilyEndHi{"कर", "वाल", "मणि", "रथ", "डेकर",
                                                        "वणे", "गडे", "टिया", "पुरे", "सोडे"};
constexpr std::array<std::string_view, 6> kFirmKinds{"Traders",  "Distributors", "Agencies",
                                                     "Enterprises", "Wholesale", "Suppliers"};
// State codes for parties outside the shop's state, drawn uniformly.
constexpr std::array<std::string_view, 8> kOtherStates{"24", "29", "07", "09", "33", "23", "30", "06"};

// What the generator keeps of each item, so it can price lines without reading the book back.
struct ItemRec {
    std::int64_t id = 0;
    Paise saleRate{};
    Paise purchaseRate{};
    BasisPoints gst{};
    BasisPoints cess{};
    bool loose = false;
};

// What the generator keeps of each party. Customers and suppliers are held in separate vectors of
// this type.
struct PartyRec {
    std::int64_t id = 0;
    std::int64_t ledgerId = 0;
    std::string name;
    std::string state;
    // Id of this customer's latest credit sale, set by posted. A credit note refers to it when it
    // is not zero.
    std::int64_t lastSaleId = 0;
    std::int64_t billsFromThem = 0;  // suppliers: their own bill numbers
};

// Formats a day as YYYY-MM-DD, the form parseDay reads and the vouchers' date field is given.
std::string dateText(std::chrono::sys_days d) {
    const std::chrono::year_month_day ymd{d};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

// Reads the first YYYY-MM-DD in text. Throws invalid_argument when fewer than three numbers scan.
std::chrono::sys_days parseDay(std::string_view text) {
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(std::string(text).c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
        throw std::invalid_argument("not a date: " + std::string(text));
    return std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}};
}

// Formats paise with the sign before the digits: -12345 gives "INR -123.45". The magnitude is
// taken in unsigned arithmetic, so the most negative value still prints.
std::string money(std::int64_t paise) {
    const bool negative = paise < 0;
    const std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(paise)
                                     : static_cast<std::uint64_t>(paise);
    char buf[40];
    std::snprintf(buf, sizeof buf, "INR %s%llu.%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(a / 100), static_cast<unsigned long long>(a % 100));
    return buf;
}

// A GSTIN that passes the program's own check: a PAN beginning "QX", which
// the tax department does not issue, and the check character found by trial.
std::string syntheticGstin(Rng& rng, std::string_view state, char entity) {
    // Builds the first 14 characters: the state code, "QX", a letter, the entity letter, a letter,
    // four digits, a letter, then "1Z". Callers pass 'F' for the shop and suppliers and 'P' for
    // customers.
    std::string g(state);
    g += "QX";
    g += static_cast<char>('A' + rng.below(26));
    g += entity;
    g += static_cast<char>('A' + rng.below(26));
    for (int i = 0; i < 4; ++i) g += static_cast<char>('0' + rng.below(10));
    g += static_cast<char>('A' + rng.below(26));
    g += "1Z";
    // Tries the 36 candidates in order and keeps the first that validateGstin accepts. The draws
    // above always number eight, so the check character never shifts later draws.
    for (char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        if (app::tax::validateGstin(g + c).valid()) return g + c;
    }
    // Thrown only when none of the 36 candidates passes.
    throw std::logic_error("no check character for " + g);
}

// The journal names an account by its group path under the five top
// accounts the journal tools know, so their balance report reads like a
// trial balance.
std::map<std::int64_t, std::string> accountNames(app::db::Conn& book) {
    // One ledger group held in memory for the walk up to the root.
    struct Group {
        std::string name;
        std::optional<std::int64_t> parent;
        std::string nature;
    };
    std::map<std::int64_t, Group> groups;
    // Every group is loaded first, so the walk below needs no query per level.
    for (const auto& r : book.select("SELECT id, name, parent_id, nature FROM ledger_groups"))
        groups[r["id"].toInt()] = {r["name"].toText(), r["parent_id"].optInt(), r["nature"].toText()};
    std::map<std::int64_t, std::string> out;
    for (const auto& r : book.select("SELECT id, name, group_id FROM ledgers")) {
        std::string path = r["name"].toText();
        std::string nature;
        std::optional<std::int64_t> g = r["group_id"].toInt();
        // Climbs from the ledger's group to the root, putting each group name in front. The nature
        // kept is that of the last group reached, the topmost one. The walk stops after 16 levels,
        // so a parent loop cannot hang it. Example: ledger "Cash" in group B, whose parent A has
        // no parent, gives "A:B:Cash".
        for (int depth = 0; g && depth < 16; ++depth) {
            const auto& group = groups.at(*g);
            path = group.name + ":" + path;
            nature = group.nature;
            g = group.parent;
        }
        // A nature other than the three named, or none at all, is filed under Expenses. With an
        // asset nature the example above becomes "Assets:A:B:Cash".
        const std::string top = nature == "asset"       ? "Assets"
                                : nature == "liability" ? "Liabilities"
                                : nature == "income"    ? "Income"
                                                        : "Expenses";
        out[r["id"].toInt()] = top + ":" + path;
    }
    return out;
}

// One FNV-1a 64-bit pass over s, continuing from h, so calls chain: fnv1a(fnv1a(h, name), data)
// hashes the name and then the data.
std::uint64_t fnv1a(std::uint64_t h, std::string_view s) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001B3ULL;
    }
    return h;
}

// Everything a cached book depends on besides the options: the generator
// and the schema its book was migrated to.
std::string stampOf(std::uint64_t seed, int years, const SynthSize& size) {
    // Starts from FNV-1a's 64-bit offset basis. Every migration's name and body are folded in
    // order, company migrations first, so editing, adding or reordering any of them changes the
    // stamp and forces a rebuild.
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const auto& f : app::schema::companyMigrations()) h = fnv1a(fnv1a(h, f.name), f.data);
    for (const auto& f : app::schema::appMigrations()) h = fnv1a(fnv1a(h, f.name), f.data);
    // Even the longest values of every field leave this text well under 200 bytes.
    char buf[200];
    std::snprintf(buf, sizeof buf,
                  "generator %d\nseed %llu\nyears %d\nitems %d\nparties %d\nvouchers %d\n"
                  "migrations %016llx\n",
                  kGeneratorVersion, static_cast<unsigned long long>(seed), years, size.items,
                  size.parties, size.vouchersPerYear, static_cast<unsigned long long>(h));
    return buf;
}

// The shop's year, day by day: how many vouchers each day gets and what they are.
class Generator {
public:
    // Holds references to the options and the clock, so both must outlive the generator. The clock
    // is the one the posting engine reads, and next() moves it.
    Generator(const SynthOptions& o, app::FixedClock& clock)
        : m_opt(o), m_rng(o.seed), m_clock(clock) {}

    // Meaningful only after setUp, which sets m_first through planDays.
    std::string firstDay() const { return dateText(m_first); }

    // Inside the setup transaction, after createCompany.
    void setUp(app::db::Tx& tx) {
        // The first user by id posts every voucher, through userId().
        m_userId = tx.select("SELECT id FROM users ORDER BY id LIMIT 1")[0]["id"].toInt();
        const auto sys = app::company::systemLedgers(tx);
        m_cash = sys.at("cash");
        m_bank = sys.at("bank");
        m_capital = sys.at("capital");
        m_discountAllowed = sys.at("discountAllowed");
        // Each of these codes must already exist in the chart createCompany made. The map feeds
        // payment() and journal().
        for (auto code : {"rent", "electricity", "salary", "tea_snacks", "phone", "repairs",
                          "misc_expense", "freight_in", "bank_charges", "interest_income"})
            m_ledgerByCode[code] = app::company::ledgerIdByCode(tx, code);
        addItems(tx);
        addParties(tx);
        // Read after the parties' ledgers exist, so it names every ledger the vouchers can touch.
        m_accounts = accountNames(tx);
        // m_balance is indexed by ledger id and sized one past the largest id, which is the
        // ordered map's last key.
        m_balance.assign(static_cast<std::size_t>(m_accounts.rbegin()->first + 1), 0);
        // Runs last; planDays needs only the options.
        planDays();
    }

    // True once skipFinishedDays has moved past the last planned day.
    bool done() const { return m_day >= m_days.size(); }

    // Makes the next voucher and sets the clock to the moment it is saved.
    posting::VoucherInput next() {
        const auto& day = m_days[m_day];
        // Opening hours 09:00 to 21:00 IST, spread evenly over the day's vouchers.
        const auto second = std::chrono::seconds(12 * 3600 * m_inDay / day.count);
        // Midnight UTC plus 3 h 30 min is 09:00 IST.
        m_clock.set(std::chrono::sys_time<std::chrono::milliseconds>(day.date) +
                    std::chrono::hours(3) + std::chrono::minutes(30) + second);
        ++m_inDay;
        // m_date is captured before skipFinishedDays may move on, so the voucher carries the day
        // it was timed on. Skipping here rather than at the next call passes over days planned
        // with no vouchers, and makes done() true as soon as the last voucher is handed out.
        m_date = dateText(day.date);
        skipFinishedDays();
        // The very first voucher is always the capital journal, not drawn from the weights.
        // planDays guarantees day 0 a slot for it.
        if (!m_openingDone) {
            m_openingDone = true;
            return capitalIntroduced();
        }
        // The weights sum to 1000: 70 % sales, 5 % purchases, 2 % sale returns, 1 % purchase
        // returns, 10 % receipts, 8 % payments, 2.5 % contras and 1.5 % journals.
        switch (m_rng.pick(std::array<int, 8>{700, 50, 20, 10, 100, 80, 25, 15})) {
            case 0: return sale();
            case 1: return purchase();
            case 2: return saleReturn();
            case 3: return purchaseReturn();
            case 4: return receipt();
            case 5: return payment();
            case 6: return contra();
            default: return journal();
        }
    }

    // Must be called after every voucher that next() returned and the engine saved, in that order.
    // The balances it keeps decide later receipt, payment, contra and cashOr amounts, and the
    // lastSaleId a credit note refers to. When journal is not null, the voucher is appended to it.
    void posted(const posting::VoucherInput& in, const posting::CreateResult& r,
                std::string* journal) {
        // Entries are signed, debit positive, so a ledger's sum is its running balance.
        for (const auto& e : r.entries)
            m_balance[static_cast<std::size_t>(e.ledgerId)] += e.amount.count();
        if (const auto* t = std::get_if<posting::TradeInput>(&in)) {
            // Only a credit sale sets m_partyIndex, so a walk-in sale leaves every lastSaleId
            // untouched.
            if (t->type == VoucherType::Sale && m_partyIndex) m_customers[*m_partyIndex].lastSaleId = r.id;
        }
        if (!journal) return;
        std::string& j = *journal;
        // Writes "date (number) TYPE - description", then one indented account-and-amount line per
        // entry, then a blank line.
        j += m_date;
        j += " (";
        j += r.number;
        j += ") ";
        j += posting::voucherTypeCode(posting::typeOf(in));
        j += " - ";
        j += m_description;
        j += '\n';
        for (const auto& e : r.entries) {
            j += "    ";
            j += m_accounts.at(e.ledgerId);
            j += "    ";
            j += money(e.amount.count());
            j += '\n';
        }
        j += '\n';
    }

    std::int64_t userId() const { return m_userId; }

private:
    // One calendar day and the number of vouchers planned for it.
    struct Day {
        std::chrono::sys_days date;
        std::int64_t count = 0;
    };

    // Busier on Sundays, in the festival months and at the start of a month
    // (wages are paid), as a shop's day book is.
    void planDays() {
        // From 1 April of kLastDate's year minus years, through kLastDate, both days included.
        const auto last = parseDay(kLastDate);
        const std::chrono::year_month_day lastYmd{last};
        m_first = std::chrono::sys_days{(lastYmd.year() - std::chrono::years(m_opt.years)) /
                                        std::chrono::April / 1};
        std::vector<std::int64_t> weights;
        for (auto d = m_first; d <= last; d += std::chrono::days(1)) {
            const std::chrono::year_month_day ymd{d};
            const std::chrono::weekday wd{d};
            // A base weight of 100, plus 30 on Sundays, 40 in October and November, 20 in March
            // and 10 on days 1 to 5. A Sunday that falls on 3 October weighs 180.
            std::int64_t w = 100;
            if (wd == std::chrono::Sunday) w += 30;
            const unsigned month = static_cast<unsigned>(ymd.month());
            if (month == 10 || month == 11) w += 40;
            if (month == 3) w += 20;
            if (static_cast<unsigned>(ymd.day()) <= 5) w += 10;
            m_days.push_back({d, 0});
            weights.push_back(w);
        }
        std::int64_t total = 0;
        for (auto w : weights) total += w;
        const std::int64_t vouchers =
            static_cast<std::int64_t>(m_opt.size.vouchersPerYear) * m_opt.years;
        // Cumulative rounding: each day gets the rise in vouchers·cum/total, so the counts always
        // add up to exactly vouchers. Weights 100, 130 and 100 with 10 vouchers give cut points 3,
        // 6 and 10, so the counts are 3, 3 and 4.
        std::int64_t cum = 0, given = 0;
        for (std::size_t i = 0; i < m_days.size(); ++i) {
            cum += weights[i];
            const std::int64_t upTo = vouchers * cum / total;
            m_days[i].count = upTo - given;
            given = upTo;
        }
        // The first voucher, on the first day, brings the owner's capital in;
        // a book too small to give that day a slot lends one from a later day.
        if (m_days[0].count == 0) {
            for (auto& d : m_days) {
                if (d.count > 0) {
                    --d.count;
                    break;
                }
            }
            m_days[0].count = 1;
        }
    }

    // Moves past the current day once its count is used up, and past any later days whose count is
    // 0. It ends with m_day == m_days.size().
    void skipFinishedDays() {
        while (m_day < m_days.size() && m_inDay >= m_days[m_day].count) {
            ++m_day;
            m_inDay = 0;
        }
    }

    // All five indexes are drawn before the script is chosen. A name always costs five draws, and
    // the English and Devanagari names from the same draws say the same thing.
    std::string personName(bool hindi) {
        std::string s;
        const auto a = static_cast<std::size_t>(m_rng.below(kStartEn.size()));
        const auto b = static_cast<std::size_t>(m_rng.below(kMidEn.size()));
        const auto c = static_cast<std::size_t>(m_rng.below(kEndEn.size()));
        const auto d = static_cast<std::size_t>(m_rng.below(kStartEn.size()));
        const auto e = static_cast<std::size_t>(m_rng.below(kFamilyEnd.size()));
        if (hindi) {
            s = std::string(kStartHi[a]) + std::string(kMidHi[b]) + std::string(kEndHi[c]) + " " +
                std::string(kStartHi[d]) + std::string(kFamilyEndHi[e]);
        } else {
            s = std::string(kStartEn[a]) + std::string(kMidEn[b]) + std::string(kEndEn[c]) + " " +
                std::string(kStartEn[d]) + std::string(kFamilyEnd[e]);
        }
        return s;
    }

    void addItems(app::db::Tx& tx) {
        // Every item shares one created_at: the clock's time during setup, which is the books'
        // first day.
        const std::string now = nowIso(m_clock);
        std::vector<std::int64_t> categoryIds;
        // Category ids are kept in kCategories order, so categoryIds[p.category] is the product's
        // category.
        for (auto name : kCategories)
            categoryIds.push_back(
                tx.execute("INSERT INTO item_categories (name) VALUES (?)", {name}).lastInsertId);
        std::map<std::string, std::int64_t, std::less<>> unitIds;
        for (const auto& r : tx.select("SELECT code, id FROM units"))
            unitIds[r["code"].toText()] = r["id"].toInt();

        // Names used so far; each item's name must be new.
        std::set<std::string, std::less<>> names;
        const std::int64_t productCount = std::size(kProducts);
        for (int i = 0; i < m_opt.size.items; ++i) {
            // Items 2, 5, 8 and so on get Devanagari names and no name_local. The others are named
            // in English.
            const bool hindi = i % 3 == 2;  // a third of the shelf is named in Devanagari
            const Product& p = kProducts[m_rng.below(productCount)];
            // Only a product marked loose can yield a loose item, and then 15 % of the time.
            const bool loose = p.loose && m_rng.percent(15);
            std::string name, local;
            int milli = 1000;
            // Redraws the qualifier, form and size until the name is unused. From the 31st attempt
            // on, the item's index i is appended.
            for (int attempt = 0;; ++attempt) {
                const auto q = static_cast<std::size_t>(m_rng.below(kQualifiersEn.size()));
                const auto f = static_cast<std::size_t>(m_rng.below(kFormsEn.size()));
                const Size* size = nullptr;
                switch (p.measure) {
                    case Measure::Weight: size = &kWeights[m_rng.below(std::size(kWeights))]; break;
                    case Measure::Volume: size = &kVolumes[m_rng.below(std::size(kVolumes))]; break;
                    case Measure::Count: size = &kCounts[m_rng.below(std::size(kCounts))]; break;
                }
                const auto en = [&](std::string_view w) { return w.empty() ? std::string() : " " + std::string(w); };
                std::string nameEn = std::string(p.en) + en(kQualifiersEn[q]);
                std::string nameHi = std::string(p.hi) + en(kQualifiersHi[q]);
                // A loose item is sold per kg or litre, so milli stays 1000 and the name takes no
                // size or form.
                if (loose) {
                    nameEn += " loose";
                    nameHi += " खुला";
                } else {
                    nameEn += en(size->en) + en(kFormsEn[f]);
                    nameHi += en(size->hi) + en(kFormsHi[f]);
                    milli = size->milli;
                }
                name = hindi ? nameHi : nameEn;
                // English-named items keep their Devanagari twin as the local name.
                // Devanagari-named items have none.
                local = hindi ? std::string() : nameHi;
                if (attempt >= 30) name += " " + std::to_string(i);
                if (names.insert(name).second) break;
            }
            // Inclusive sale rate rounded to the rupee as shops print it; the
            // purchase rate is without tax, some 15 % under the sale value.
            const std::int64_t unitPrice = std::max<std::int64_t>(
                100, (static_cast<std::int64_t>(p.price) * milli / 1000) *
                         m_rng.between(80, 130) / 100 / 100 * 100);
            // Worked through: toor dal at 14,000 paise a kg, in a 500 g pack, is 7,000. A 110 %
            // draw makes 7,700, already whole rupees. Exclusive is 7,700·10,000/10,500 = 7,333,
            // and the purchase rate is 7,333·85/100 = 6,233 paise.
            const std::int64_t exclusive = unitPrice * 10000 / (10000 + p.gst + p.cess);
            const std::int64_t purchase = exclusive * 85 / 100;
            // Loose goods use l or kg. Packed Count goods use their own countUnit, packed Volume
            // goods "bottle", and packed Weight goods "pkt". unitIds.at throws when the book has
            // no unit with that code.
            const std::string unit(loose ? (p.measure == Measure::Volume ? "l" : "kg")
                                   : p.measure == Measure::Count ? p.countUnit
                                   : p.measure == Measure::Volume ? "bottle"
                                                                  : "pkt");
            // Opening stock in thousandths: a loose item starts with 10 to 200 kg or litres, a
            // packed one with 0 to 60 packs.
            const std::int64_t opening = loose ? m_rng.between(10, 200) * 1000
                                               : m_rng.between(0, 60) * 1000;
            app::db::Value barcode;
            if (!loose) {
                // 20–29 is the in-store range of EAN-13: never a maker's code.
                std::string code = "2" + std::to_string(100000000000LL + i).substr(1);
                int sum = 0;
                for (std::size_t k = 0; k < 12; ++k) sum += (code[k] - '0') * (k % 2 ? 3 : 1);
                code += static_cast<char>('0' + (10 - sum % 10) % 10);
                barcode = code;
            }
            // name_local is stored for only about 30 % of English-named items. The percent(70)
            // draw happens only when a local name exists, because || stops early, and that
            // conditional draw is part of the seeded sequence. mrp is null for loose goods.
            // opening_value is the opening quantity at the purchase rate.
            const auto id =
                tx.execute(R"(
                INSERT INTO items (name, name_local, barcode, hsn, category_id, unit_id, gst_rate, cess_rate,
                                   price_inclusive, sale_rate, purchase_rate, mrp, opening_stock, opening_value,
                                   created_at, updated_at)
                VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?))",
                           {name, local.empty() || m_rng.percent(70) ? app::db::Value() : app::db::Value(local),
                            barcode, p.hsn, categoryIds[static_cast<std::size_t>(p.category)],
                            unitIds.at(unit), p.gst, p.cess, unitPrice, purchase,
                            loose ? app::db::Value() : app::db::Value(unitPrice), opening,
                            purchase * opening / 1000, now, now})
                    .lastInsertId;
            m_items.push_back({id, Paise{unitPrice}, Paise{purchase}, BasisPoints{p.gst},
                               BasisPoints{p.cess}, loose});
        }
        // Popularity follows the shuffled order, so fast movers are spread
        // over every category rather than the first rows.
        for (std::size_t i = m_items.size(); i > 1; --i)
            std::swap(m_items[i - 1], m_items[static_cast<std::size_t>(m_rng.below(static_cast<std::int64_t>(i)))]);
    }

    void addParties(app::db::Tx& tx) {
        const std::string now = nowIso(m_clock);
        std::set<std::string, std::less<>> names;
        // The first 15 % of parties, and at least one, are suppliers; 2,000 parties give 300. The
        // rest are customers.
        const int suppliers = std::max(1, m_opt.size.parties * 15 / 100);
        for (int i = 0; i < m_opt.size.parties; ++i) {
            const bool supplier = i < suppliers;
            // Suppliers always get English names. Among customers, the indexes 3, 7, 11 and so on
            // get Devanagari names.
            const bool hindi = !supplier && i % 4 == 3;
            std::string name;
            for (int attempt = 0;; ++attempt) {
                name = personName(hindi);
                // A supplier's name drops everything up to the first space and adds a firm kind,
                // giving a family part followed by, for example, "Traders".
                if (supplier) name = name.substr(name.find(' ') + 1) + " " +
                                     std::string(kFirmKinds[static_cast<std::size_t>(m_rng.below(kFirmKinds.size()))]);
                if (attempt >= 30) name += " " + std::to_string(i);
                if (names.insert(name).second) break;
            }
            // 40 % of suppliers and 8 % of customers sit in another state, which makes their bills
            // interstate in totalOf.
            const bool away = supplier ? m_rng.percent(40) : m_rng.percent(8);
            const std::string state =
                away ? std::string(kOtherStates[static_cast<std::size_t>(m_rng.below(kOtherStates.size()))])
                     : kShopState;
            // Only registered parties get a GSTIN, so how many draws syntheticGstin consumes
            // depends on this coin.
            const bool registered = supplier ? m_rng.percent(85) : m_rng.percent(12);
            const std::string gstin = registered ? syntheticGstin(m_rng, state, supplier ? 'F' : 'P') : "";
            // A ten-digit number whose first digit is 6 to 9.
            const std::string phone = std::to_string(m_rng.between(6, 9)) +
                                      std::to_string(m_rng.between(100'000'000, 999'999'999));
            // Each party gets its own ledger, under the sundry creditors or sundry debtors group
            // looked up by code.
            const auto ledgerId = tx.execute(R"(
                INSERT INTO ledgers (name, group_id, created_at)
                VALUES (?, (SELECT id FROM ledger_groups WHERE code = ?), ?))",
                                             {name, supplier ? "sundry_creditors" : "sundry_debtors", now})
                                      .lastInsertId;
            // Customers get a credit limit of 5 to 50 × 100,000 paise, that is ₹5,000 to ₹50,000,
            // while suppliers get none. Credit days are 30 for suppliers and 15 for customers.
            const auto id = tx.execute(R"(
                INSERT INTO parties (ledger_id, kind, name, phone, gstin, state_code, credit_limit, credit_days,
                                     created_at, updated_at)
                VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?))",
                                       {ledgerId, supplier ? "supplier" : "customer", name, phone,
                                        gstin.empty() ? app::db::Value() : app::db::Value(gstin), state,
                                        supplier ? app::db::Value() : app::db::Value(m_rng.between(5, 50) * 100'000),
                                        supplier ? 30 : 15, now, now})
                                .lastInsertId;
            (supplier ? m_suppliers : m_customers).push_back({id, ledgerId, name, state, 0, 0});
        }
    }

    // The debit-positive balance built from every voucher posted so far.
    std::int64_t balanceOf(std::int64_t ledgerId) const {
        return m_balance[static_cast<std::size_t>(ledgerId)];
    }

    // The party of a few picked at random whose balance, signed so that
    // more is what they owe us (or we owe them), is largest.
    std::size_t mostOwing(const std::vector<PartyRec>& parties, int sign) {
        // Seven random candidates in all, the first one as the starting best. A later one replaces
        // it only if strictly larger, so a tie keeps the earlier. Customers use sign +1, a debit
        // they owe us; suppliers use −1, a credit we owe them.
        std::size_t best = static_cast<std::size_t>(m_rng.below(static_cast<std::int64_t>(parties.size())));
        for (int k = 0; k < 6; ++k) {
            const auto c = static_cast<std::size_t>(m_rng.below(static_cast<std::int64_t>(parties.size())));
            if (sign * balanceOf(parties[c].ledgerId) > sign * balanceOf(parties[best].ledgerId)) best = c;
        }
        return best;
    }

    // Skewed toward the low indexes of the shuffled list, the fast movers.
    const ItemRec& pickItem() { return m_items[static_cast<std::size_t>(m_rng.skewed(static_cast<std::int64_t>(m_items.size())))]; }

    // Distinct items, as a cashier adds more of an item rather than a second line.
    std::vector<posting::LineInput> lines(int count, bool buying) {
        std::vector<posting::LineInput> out;
        std::vector<std::int64_t> seen;
        // Redraws until count distinct items are found, so count must not exceed the number of
        // items.
        while (static_cast<int>(out.size()) < count) {
            const ItemRec& it = pickItem();
            if (std::find(seen.begin(), seen.end(), it.id) != seen.end()) continue;
            seen.push_back(it.id);
            posting::LineInput l;
            l.itemId = it.id;
            l.gstRate = it.gst;
            l.cessRate = it.cess;
            if (buying) {
                l.rate = it.purchaseRate;
                // Restocking sized so a year's purchases come to some 80 % of its sales.
                l.qty = MilliQty{it.loose ? m_rng.between(1, 6) * 5000 : m_rng.between(1, 3) * 3000};
                l.costRate = it.purchaseRate;
            } else {
                l.rate = it.saleRate;
                // When selling, loose goods go in 0.25 to 5 units, in steps of 0.25. Packs are 1
                // with 75 % odds, else 2 with 70 %, else 3 to 6. The nested percent draws are made
                // only as far as needed.
                l.qty = MilliQty{it.loose ? m_rng.between(1, 20) * 250
                                 : m_rng.percent(75) ? 1000
                                 : m_rng.percent(70) ? 2000
                                                     : m_rng.between(3, 6) * 1000};
                // 2 % of lines add one free unit. 5 % take a 5 % rate discount (500 basis points),
                // and of the rest, 2 % take ₹5 off.
                if (m_rng.percent(2)) l.freeQty = MilliQty{1000};
                if (m_rng.percent(5)) l.discountRate = BasisPoints{500};
                else if (m_rng.percent(2)) l.discount = Paise{500};
                l.costRate = it.purchaseRate;
            }
            out.push_back(std::move(l));
        }
        return out;
    }

    // The bill total exactly as the engine will price it, so a walk-in can be
    // asked for the right money.
    static Paise totalOf(const posting::TradeInput& in, const std::string& partyState) {
        // Rebuilds the tax engine's line inputs from the voucher, so computeBill sees the same
        // rates, quantities, discounts and inclusive flag. An empty partyState stands for a
        // walk-in.
        std::vector<app::tax::LineInput> lines;
        const bool inclusive = in.pricing == posting::Pricing::Inclusive;
        for (const auto& l : in.lines)
            lines.push_back({.rate = l.rate, .qty = l.qty, .gstRate = l.gstRate, .cessRate = l.cessRate,
                             .discountRate = l.discountRate, .discount = l.discount, .inclusive = inclusive});
        return app::tax::computeBill(lines, {.shopStateCode = kShopState, .partyStateCode = partyState,
                                             .roundOff = in.roundOff == posting::RoundOff::ToRupee})
            .total;
    }

    // rupees(500) is 50,000 paise.
    static Paise rupees(std::int64_t r) { return Paise{r * 100}; }
    // A share of an amount, in whole rupees, at least one rupee.
    static Paise share(Paise amount, std::int64_t percent) {
        // Example: 40 % of 12,345 paise is 4,938, rounded down to 4,900. Anything under a rupee
        // becomes 100.
        return Paise{std::max<std::int64_t>(100, amount.count() * percent / 100 / 100 * 100)};
    }

    // Common to every trade voucher: selling lines are priced tax-inclusive, buying lines
    // exclusive, and every bill rounds to the rupee. It also sets the journal description to the
    // party's name or "walk-in".
    posting::TradeInput trade(VoucherType type, const PartyRec* party, int lineCount, bool buying) {
        posting::TradeInput in;
        in.type = type;
        in.date = m_date;
        if (party) in.partyId = party->id;
        in.lines = lines(lineCount, buying);
        in.pricing = buying ? posting::Pricing::Exclusive : posting::Pricing::Inclusive;
        in.roundOff = posting::RoundOff::ToRupee;
        m_description = party ? party->name : "walk-in";
        return in;
    }

    posting::VoucherInput sale() {
        // Weights for 1 to 15 lines, summing to 100: 18 % of bills have one line, 16 % two, and so
        // on.
        static constexpr std::array<int, 15> kLineCounts{18, 16, 14, 11, 9, 7, 6, 5, 4, 3, 2, 2, 1, 1, 1};
        const int count = static_cast<int>(m_rng.pick(kLineCounts)) + 1;
        m_partyIndex.reset();
        // 75 % of sales are walk-ins, always paid in full at the counter: 55 % cash, 30 % UPI, 8 %
        // card and 7 % split.
        if (m_rng.percent(75)) {
            auto in = trade(VoucherType::Sale, nullptr, count, false);
            const Paise total = totalOf(in, "");
            switch (m_rng.pick(std::array<int, 4>{55, 30, 8, 7})) {
                case 0: in.payments = {{.mode = PaymentMode::Cash, .amount = total}}; break;
                case 1: in.payments = {{.mode = PaymentMode::Upi, .amount = total}}; break;
                case 2: in.payments = {{.mode = PaymentMode::Card, .amount = total}}; break;
                default: {
                    // A split bill above ₹2 pays 20 to 80 % in cash, in whole rupees, and the rest
                    // by UPI. A smaller bill is paid all in cash.
                    const Paise cash = total.count() > 200 ? share(total, m_rng.between(20, 80)) : total;
                    in.payments = {{.mode = PaymentMode::Cash, .amount = cash}};
                    if (total > cash) in.payments.push_back({.mode = PaymentMode::Upi, .amount = total - cash});
                }
            }
            return in;
        }
        // Credit customers are skewed toward the low indexes, the regulars. m_partyIndex marks the
        // sale, so posted can record its id.
        m_partyIndex = static_cast<std::size_t>(m_rng.skewed(static_cast<std::int64_t>(m_customers.size())));
        const PartyRec& party = m_customers[*m_partyIndex];
        auto in = trade(VoucherType::Sale, &party, count, false);
        const Paise total = totalOf(in, party.state);
        // 45 % go on credit with no payment, 20 % are paid in full in cash, 15 % part in cash, 12
        // % in cash and UPI making up the total, and 8 % in full by UPI.
        switch (m_rng.pick(std::array<int, 5>{45, 20, 15, 12, 8})) {
            case 0: break;  // on udhaar
            case 1: in.payments = {{.mode = PaymentMode::Cash, .amount = total}}; break;
            case 2: in.payments = {{.mode = PaymentMode::Cash, .amount = share(total, m_rng.between(30, 80))}}; break;
            case 3: {
                const Paise cash = share(total, m_rng.between(30, 70));
                in.payments = {{.mode = PaymentMode::Cash, .amount = cash},
                               {.mode = PaymentMode::Upi, .amount = total > cash ? total - cash : Paise{}}};
                break;
            }
            default: in.payments = {{.mode = PaymentMode::Upi, .amount = total}};
        }
        return in;
    }

    posting::VoucherInput saleReturn() {
        const int count = static_cast<int>(m_rng.between(1, 3));
        m_partyIndex.reset();
        // 70 % of returns come from a credit customer and refer to that customer's latest credit
        // sale, if there is one; 30 % of these are refunded in cash. A walk-in return is always
        // refunded in full in cash.
        if (m_rng.percent(70)) {
            const PartyRec& party = m_customers[static_cast<std::size_t>(
                m_rng.skewed(static_cast<std::int64_t>(m_customers.size())))];
            auto in = trade(VoucherType::CreditNote, &party, count, false);
            if (party.lastSaleId) in.referenceVoucherId = party.lastSaleId;
            if (m_rng.percent(30)) in.payments = {{.mode = PaymentMode::Cash, .amount = totalOf(in, party.state)}};
            return in;
        }
        auto in = trade(VoucherType::CreditNote, nullptr, count, false);
        in.payments = {{.mode = PaymentMode::Cash, .amount = totalOf(in, "")}};
        return in;
    }

    posting::VoucherInput purchase() {
        // Held by reference because the supplier's bill counter is advanced below.
        PartyRec& party = m_suppliers[static_cast<std::size_t>(m_rng.skewed(static_cast<std::int64_t>(m_suppliers.size())))];
        auto in = trade(VoucherType::Purchase, &party, static_cast<int>(m_rng.between(3, 25)), true);
        // Each supplier numbers its own bills INV/1, INV/2 and so on.
        in.refNo = "INV/" + std::to_string(++party.billsFromThem);
        in.refDate = m_date;
        const Paise total = totalOf(in, party.state);
        // 60 % go on credit and 25 % are paid by bank. The last 15 % are paid in full in cash when
        // the drawer holds the total, and otherwise by bank.
        switch (m_rng.pick(std::array<int, 3>{60, 25, 15})) {
            case 0: break;
            case 1: in.payments = {{.mode = PaymentMode::Bank, .amount = total}}; break;
            default: in.payments = {{.mode = cashOr(PaymentMode::Bank, total), .amount = total}};
        }
        return in;
    }

    posting::VoucherInput purchaseReturn() {
        PartyRec& party = m_suppliers[static_cast<std::size_t>(m_rng.skewed(static_cast<std::int64_t>(m_suppliers.size())))];
        auto in = trade(VoucherType::DebitNote, &party, static_cast<int>(m_rng.between(1, 4)), true);
        // Returned quantities are 1 to 6 whole units, replacing the ones lines() drew.
        for (auto& l : in.lines) l.qty = MilliQty{m_rng.between(1, 6) * 1000};
        // Names the supplier's latest bill number, which is RET/0 before any purchase from them.
        in.refNo = "RET/" + std::to_string(party.billsFromThem);
        return in;
    }

    // Cash leaves the drawer only while the drawer holds it.
    PaymentMode cashOr(PaymentMode otherwise, Paise amount) const {
        // The cash ledger's running balance, debit positive, stands for the drawer.
        return balanceOf(m_cash) >= amount.count() ? PaymentMode::Cash : otherwise;
    }

    PaymentMode moneyMode(const std::array<int, 4>& weights) {
        static constexpr std::array<PaymentMode, 4> kModes{PaymentMode::Cash, PaymentMode::Upi,
                                                          PaymentMode::Bank, PaymentMode::Cheque};
        // The weights are for Cash, UPI, Bank and Cheque, in that order.
        return kModes[m_rng.pick(weights)];
    }

    posting::VoucherInput receipt() {
        const PartyRec& party = m_customers[mostOwing(m_customers, +1)];
        posting::MoneyInput in;
        in.type = VoucherType::Receipt;
        in.date = m_date;
        in.partyId = party.id;
        in.mode = moneyMode({45, 35, 10, 10});
        const Paise due{balanceOf(party.ledgerId)};
        // When under ₹100 is owed, the customer pays an advance of ₹500 to ₹2,000.
        if (due.count() < 10'000) {
            in.amount = rupees(m_rng.between(5, 20) * 100);  // an advance
            in.narration = "advance";
        } else if (m_rng.percent(50)) {
            // Settles the account; the odd paise, and now and then a few
            // rupees more, are let go as discount.
            const Paise whole{due.count() / 100 * 100};
            const Paise letGo = m_rng.percent(15) ? rupees(m_rng.between(1, 50)) : Paise{};
            // Example: a due of 123,456 paise gives whole 123,400. With ₹20 let go, the amount is
            // 121,400 and the discount 2,056. When whole is not above letGo plus a rupee, the
            // whole is paid and only the paise are let go.
            in.amount = whole > letGo + rupees(1) ? whole - letGo : whole;
            in.discount = due - in.amount;
            in.narration = "account settled";
        } else {
            // A part payment of 20 to 80 %, rounded down to ₹10 and at least ₹10: a due of 50,000
            // paise at 50 % gives 25,000.
            in.amount = Paise{std::max<std::int64_t>(1000, due.count() * m_rng.between(20, 80) / 100 / 1000 * 1000)};
        }
        m_description = party.name;
        m_partyIndex.reset();
        return in;
    }

    posting::VoucherInput payment() {
        posting::MoneyInput in;
        in.type = VoucherType::Payment;
        in.date = m_date;
        m_partyIndex.reset();
        if (m_rng.percent(55)) {
            // Pays the supplier owed most among seven drawn; the mode weights favour the bank.
            const PartyRec& party = m_suppliers[mostOwing(m_suppliers, -1)];
            in.partyId = party.id;
            in.mode = moneyMode({15, 15, 60, 10});
            const Paise owed{-balanceOf(party.ledgerId)};
            // When under ₹1,000 is owed, ₹1,000 to ₹5,000 is paid on account. Otherwise 40 % pay
            // the whole rupees owed, and the rest pay 30 to 80 % rounded down to ₹100.
            in.amount = owed.count() < 100'000 ? rupees(m_rng.between(10, 50) * 100)
                        : m_rng.percent(40) ? Paise{owed.count() / 100 * 100}
                                            : Paise{owed.count() * m_rng.between(30, 80) / 100 / 10'000 * 10'000};
            if (in.amount.count() <= 0) in.amount = rupees(1000);
            // Cash is used only when the drawer can cover the amount.
            if (in.mode == PaymentMode::Cash) in.mode = cashOr(PaymentMode::Bank, in.amount);
            m_description = party.name;
            return in;
        }
        struct Expense {
            const char* code;
            std::int64_t lo, hi;  // rupees
            PaymentMode mode;
        };
        // Each expense has its ledger code, a range in whole rupees (both ends included) and the
        // mode it is paid by.
        static constexpr std::array<Expense, 9> kExpenses{{
            {"tea_snacks", 40, 400, PaymentMode::Cash},     {"misc_expense", 50, 3000, PaymentMode::Cash},
            {"freight_in", 200, 4000, PaymentMode::Cash},   {"repairs", 300, 8000, PaymentMode::Upi},
            {"phone", 199, 999, PaymentMode::Upi},          {"electricity", 2000, 9000, PaymentMode::Upi},
            {"rent", 25000, 25000, PaymentMode::Bank},      {"salary", 9000, 18000, PaymentMode::Cash},
            {"bank_charges", 10, 500, PaymentMode::Bank},
        }};
        // The weights sum to 100 and follow the table's order: tea and snacks 40 %, salary 10 %,
        // rent 3 %.
        const auto& e = kExpenses[m_rng.pick(std::array<int, 9>{40, 15, 15, 5, 5, 5, 3, 10, 2})];
        in.counterLedgerId = m_ledgerByCode.at(e.code);
        in.mode = e.mode;
        in.amount = rupees(m_rng.between(e.lo, e.hi));
        in.narration = e.code;
        m_description = e.code;
        return in;
    }

    posting::VoucherInput contra() {
        m_partyIndex.reset();
        posting::ContraInput in;
        in.date = m_date;
        const std::int64_t cash = balanceOf(m_cash);
        // Above ₹40,000 in the drawer, all but about ₹10,000 is banked in multiples of ₹500:
        // 5,234,567 paise deposits 4,200,000 and leaves 1,034,567. Otherwise ₹5,000 to ₹20,000 is
        // drawn from the bank.
        if (cash > 4'000'000) {
            in.fromLedgerId = m_cash;
            in.toLedgerId = m_bank;
            in.amount = Paise{(cash - 1'000'000) / 50'000 * 50'000};
            in.narration = "cash deposited";
        } else {
            in.fromLedgerId = m_bank;
            in.toLedgerId = m_cash;
            in.amount = rupees(m_rng.between(5, 20) * 1000);
            in.narration = "cash withdrawn";
        }
        m_description = in.narration;
        return in;
    }

    posting::VoucherInput capitalIntroduced() {
        posting::JournalInput in;
        in.date = m_date;
        // ₹500,000 is debited to the bank and credited to capital.
        in.entries = {{m_bank, rupees(500'000)}, {m_capital, -rupees(500'000)}};
        in.narration = "capital brought in";
        m_description = in.narration;
        return in;
    }

    posting::VoucherInput journal() {
        m_partyIndex.reset();
        posting::JournalInput in;
        in.date = m_date;
        // Weights: bank charges 40, interest 15, a discount to a customer 20, more capital 5,
        // drawings 10, bills paid by the bank 10.
        switch (m_rng.pick(std::array<int, 6>{40, 15, 20, 5, 10, 10})) {
            case 0: {
                const Paise a = rupees(m_rng.between(20, 500));
                in.entries = {{m_ledgerByCode.at("bank_charges"), a}, {m_bank, -a}};
                in.narration = "bank charges";
                break;
            }
            case 1: {
                // 10,000 to 500,000 paise, that is ₹100 to ₹5,000.
                const Paise a = Paise{m_rng.between(10'000, 500'000)};
                in.entries = {{m_bank, a}, {m_ledgerByCode.at("interest_income"), -a}};
                in.narration = "interest credited";
                break;
            }
            case 2: {
                // The discount is written off against the customer owing most among seven drawn.
                const PartyRec& party = m_customers[mostOwing(m_customers, +1)];
                const Paise a = rupees(m_rng.between(1, 100));
                in.entries = {{m_discountAllowed, a}, {party.ledgerId, -a}};
                in.narration = "discount to " + party.name;
                break;
            }
            case 3: {
                const Paise a = rupees(m_rng.between(50, 500) * 1000);
                in.entries = {{m_bank, a}, {m_capital, -a}};
                in.narration = "capital brought in";
                break;
            }
            case 4: {
                const Paise a = rupees(m_rng.between(2, 20) * 1000);
                in.entries = {{m_capital, a}, {m_cash, -a}};
                in.narration = "owner's drawings";
                break;
            }
            default: {
                const Paise power = rupees(m_rng.between(2000, 9000));
                const Paise phone = rupees(m_rng.between(199, 999));
                // The bank's credit equals the two debits, so the entries balance.
                in.entries = {{m_ledgerByCode.at("electricity"), power},
                              {m_ledgerByCode.at("phone"), phone},
                              {m_bank, -(power + phone)}};
                in.narration = "bills paid by the bank";
            }
        }
        m_description = in.narration;
        return in;
    }

    const SynthOptions& m_opt;
    Rng m_rng;
    app::FixedClock& m_clock;
    std::int64_t m_userId = 0;
    std::int64_t m_cash = 0, m_bank = 0, m_capital = 0, m_discountAllowed = 0;
    // Ledger ids of the chart codes looked up in setUp.
    std::map<std::string, std::int64_t, std::less<>> m_ledgerByCode;
    std::vector<ItemRec> m_items;
    std::vector<PartyRec> m_customers;
    std::vector<PartyRec> m_suppliers;
    std::map<std::int64_t, std::string> m_accounts;
    std::vector<std::int64_t> m_balance;  // by ledger id, from the posted entries
    // The books' first day, set by planDays.
    std::chrono::sys_days m_first{};
    std::vector<Day> m_days;
    // Index of the current day in m_days. m_inDay below counts the vouchers already handed out on
    // that day.
    std::size_t m_day = 0;
    std::int64_t m_inDay = 0;
    bool m_openingDone = false;
    // Date of the voucher being made. m_description is the text after the type on its journal
    // line.
    std::string m_date;
    std::string m_description;
    std::optional<std::size_t> m_partyIndex;  // the customer of the sale being made
};

// Reads the first column of the first row; used for single count(*) queries.
std::int64_t countOf(app::db::Book& book, const char* sql) {
    return book.select(sql).get()[0].at(0).toInt();
}

}  // namespace

// Builds a new book in o.folder and reports its counts, size and timings. It throws on options
// below the minimums, on a folder that already holds an app book, and when the journal cannot be
// written.
SynthReport buildSyntheticBook(const SynthOptions& o) {
    if (o.years < 1) throw std::invalid_argument("years must be at least 1");
    if (o.size.items < 20 || o.size.parties < 10 || o.size.vouchersPerYear < 1)
        throw std::invalid_argument("too small: at least 20 items, 10 parties and 1 voucher");
    const auto t0 = SteadyClock::now();
    fs::create_directories(o.folder);
    if (fs::exists(o.folder / app::books::kAppBookFile))
        throw std::runtime_error(o.folder.string() + " already holds a book");

    // One fixed clock drives the whole build. It holds the real time only while the app book
    // opens; from then on it holds the books' dates.
    app::FixedClock clock(std::chrono::system_clock::now());
    Generator gen(o, clock);
    SynthReport report;
    host::db::DbHost host(o.folder);
    auto appBook = app::books::openAppBook(host, clock);
    {
        // Companies are stamped with the day their books begin, not today.
        const std::chrono::year_month_day last{parseDay(kLastDate)};
        // 1 April of kLastDate's year minus years, the same day planDays starts from.
        clock.set(std::chrono::sys_days{(last.year() - std::chrono::years(o.years)) / std::chrono::April / 1});
    }
    const auto added = app::books::addCompany(host, *appBook, "Namuna General Store", clock);
    // The app book is closed once the company is added; after this only the company book is
    // written.
    appBook->close().get();
    auto& book = *added.book;
    report.bookFile = added.row.file;

    std::unique_ptr<std::ofstream> journalFile;
    if (!o.journal.empty()) {
        journalFile = std::make_unique<std::ofstream>(o.journal, std::ios::binary | std::ios::trunc);
        // The journal file is truncated. Its header lines begin with ';'.
        if (!*journalFile) throw std::runtime_error("cannot write " + o.journal.string());
        *journalFile << "; Synthetic book of a general store, seed " << o.seed << ", " << o.years
                     << (o.years == 1 ? " year" : " years") << ".\n"
                     << "; Amounts in INR; positive is debit. One transaction per voucher.\n\n";
    }

    book.transaction([&](app::db::Tx& tx) {
            // A separate generator, seeded from a mix of the seed, so the company GSTIN's draws do
            // not shift the generator's sequence.
            Rng companyRng(o.seed ^ 0x5EEDULL);
            app::company::CompanyDetails d;
            d.name = "Namuna General Store";
            d.nameLocal = "नमूना जनरल स्टोर";
            d.stateCode = kShopState;
            d.gstin = syntheticGstin(companyRng, kShopState, 'F');
            d.city = "Namunapur";
            d.shopType = "kirana";
            d.ownerName = "Owner";
            d.ownerPin = "1234";
            // The clock still reads 1 April, so the books begin on the first planned day.
            d.booksBegin = dateText(std::chrono::sys_days{
                std::chrono::floor<std::chrono::days>(clock.now())});
            app::company::createCompany(tx, d, clock);
            // setUp must follow createCompany in the same transaction, because it reads the user
            // and the system ledgers that createCompany made.
            gen.setUp(tx);
        })
        .get();
    report.setupSeconds = secondsSince(t0);

    const auto t1 = SteadyClock::now();
    const posting::CreateOptions createOptions{.userId = gen.userId()};
    std::string journal;
    // Each transaction posts up to perTx vouchers. A zero or negative option still posts one at a
    // time.
    const int perTx = std::max(1, o.vouchersPerTransaction);
    if (o.cacheMiB > 0) {
        // The book's worker uses one connection at a time and the pool hands
        // back the one it used last, so this holds for the whole build.
        book.execute("PRAGMA cache_size = -" + std::to_string(o.cacheMiB * 1024)).get();
    }
    while (!gen.done()) {
        book.transaction([&](app::db::Tx& tx) {
                // next() sets the clock to the voucher's time before createVoucher reads it.
                // posted must follow each createVoucher, so the balances are current for the next
                // choice.
                for (int i = 0; i < perTx && !gen.done(); ++i) {
                    const auto in = gen.next();
                    const auto r = posting::createVoucher(tx, in, createOptions, clock);
                    gen.posted(in, r, journalFile ? &journal : nullptr);
                }
            })
            .get();
        // Written after the transaction's get() returns, so the file grows one committed batch at
        // a time. An exception from a batch propagates before that batch's text is written.
        if (journalFile) {
            journalFile->write(journal.data(), static_cast<std::streamsize>(journal.size()));
            journal.clear();
        }
    }
    report.postingSeconds = secondsSince(t1);

    // Counts are read back from the book after posting.
    report.items = countOf(book, "SELECT count(*) FROM items");
    report.parties = countOf(book, "SELECT count(*) FROM parties");
    report.vouchers = countOf(book, "SELECT count(*) FROM vouchers");
    report.voucherLines = countOf(book, "SELECT count(*) FROM voucher_lines");
    report.ledgerEntries = countOf(book, "SELECT count(*) FROM ledger_entries");
    report.stockMovements = countOf(book, "SELECT count(*) FROM stock_movements");
    for (const auto& r : book.select("SELECT type, count(*) AS n FROM vouchers GROUP BY type").get())
        report.vouchersByType[r["type"].toText()] = r["n"].toInt();
    const auto span = book.select("SELECT min(date) AS a, max(date) AS b FROM vouchers").get();
    // Empty when the book has no vouchers.
    report.firstDate = span[0]["a"].textOr("");
    report.lastDate = span[0]["b"].textOr("");
    // The book is closed before its file size is taken.
    book.close().get();
    if (journalFile) {
        journalFile->close();
        // A failed write shows in the stream's state after close.
        if (!*journalFile) throw std::runtime_error("cannot write " + o.journal.string());
        report.journalBytes = fs::file_size(o.journal);
    }
    report.bookBytes = fs::file_size(o.folder / report.bookFile);
    report.totalSeconds = secondsSince(t0);
    return report;
}

// Returns a book built for these options, building one when the cache lacks a finished book whose
// stamp matches. Callers get the folder and the company file name.
CachedBook cachedSyntheticBook(const fs::path& cacheRoot, std::uint64_t seed, int years,
                               const SynthSize& size) {
    const std::string stamp = stampOf(seed, years, size);
    // Seed 1, one year, 20 items, 10 parties and 5 vouchers a year give "synth-s1-y1-20-10-5".
    const fs::path folder =
        cacheRoot / ("synth-s" + std::to_string(seed) + "-y" + std::to_string(years) + "-" +
                     std::to_string(size.items) + "-" + std::to_string(size.parties) + "-" +
                     std::to_string(size.vouchersPerYear));
    const fs::path stampFile = folder / "synth-stamp.txt";
    // The first company added is expected to get companyFileName(1); the check after the build
    // enforces it.
    const CachedBook cached{folder, app::books::companyFileName(1)};
    if (std::ifstream in(stampFile, std::ios::binary); in) {
        // Reads one byte more than the stamp, so a stamp file with extra text after a matching
        // prefix does not count as a match.
        std::string found(stamp.size() + 1, '\0');
        in.read(found.data(), static_cast<std::streamsize>(found.size()));
        found.resize(static_cast<std::size_t>(in.gcount()));
        if (found == stamp && fs::exists(folder / cached.bookFile)) return cached;
    }
    // Built aside and moved in whole, so an interrupted build is never taken
    // for a finished one.
    const fs::path part = folder.string() + ".part";
    // Clears any leftover partial build and any stale cache before building.
    fs::remove_all(part);
    fs::remove_all(folder);
    // Every other option keeps SynthOptions' defaults, so no journal is written.
    SynthOptions o;
    o.folder = part;
    o.seed = seed;
    o.years = years;
    o.size = size;
    const auto report = buildSyntheticBook(o);
    if (report.bookFile != cached.bookFile)
        throw std::logic_error("synthetic book made as " + report.bookFile);
    // The stamp is written inside the part folder before the rename, so a folder at the final path
    // always carries its stamp.
    std::ofstream(part / "synth-stamp.txt", std::ios::binary) << stamp;
    // The finished folder appears at the final path only in this last step.
    fs::rename(part, folder);
    return cached;
}

}  // namespace tarlo::bench
