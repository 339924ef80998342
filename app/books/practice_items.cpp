/*
 * Fills a new practice book, inside the caller's transaction, with a sample shop's stock:
 * categories with local names, the goods and services of kItems, serial numbers, one running
 * offer, two colour variants of the bucket, a second godown, and a credit purchase that brings in
 * the batch-tracked and godown stock. Last it sets each item's use count and last-used time so the
 * search ranking has history. The item loop must run first: later steps find items through the SKU
 * maps it fills, and its barcodes rely on ids being handed out in order from the first free one.
 */
#include "app/books/practice_items.h"

#include <chrono>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/parties/parties.h"
#include "app/posting/voucher_posting.h"
#include "app/stock/items.h"
#include "app/stock/offers.h"
#include "app/stock/stock_levels.h"

namespace app::books {

namespace {

// A category row: name is the key kItems uses in its category field; nameLocal is written to
// item_categories.name_local.
struct SampleCategory {
    const char* name;
    const char* nameLocal;
};

// Each entry is turned into an id by stock::categoryByName before any item is saved, so every
// category an item names must appear here or categoryIds.at throws.
const SampleCategory kCategories[] = {
    {"Grains and flour", "अनाज और आटा"},
    {"Dal and pulses", "दाल और दलहन"},
    {"Oil and ghee", "तेल और घी"},
    {"Spices", "मसाले"},
    {"Sugar, salt and tea", "चीनी, नमक और चाय"},
    {"Dairy", "दूध और डेयरी"},
    {"Snacks and biscuits", "नमकीन और बिस्कुट"},
    {"Soaps and cleaning", "साबुन और सफ़ाई"},
    {"Personal care", "निजी देखभाल"},
    {"Household and electricals", "घरेलू और बिजली का सामान"},
};

// Packed goods carry a printed barcode; loose goods are weighed or counted
// out at the counter and have none.
enum class Form { Packed, Loose, Service };
// Batches and Serials switch on the item's trackBatches or trackSerials flag; None sets neither.
enum class Track { None, Batches, Serials };

struct SampleItem {
    const char* category;  // nullptr: none, as vegetables and services often are
    const char* name;
    const char* nameLocal;
    const char* aliases;
    const char* sku;
    Form form;
    const char* hsn;
    const char* unit;
    // 500 is 5 % and 1800 is 18 %; purchaseRateOf divides by 10000 plus this to take the GST out
    // of the sale rate.
    std::int64_t gst;      // basis points
    // Saved with priceInclusive on, so this rate already holds the GST.
    std::int64_t sale;     // paise, GST included
    // Only a positive value is set as the item's MRP.
    std::int64_t mrp;      // paise; 0 for none
    // minimum and opening are multiplied by kMilli into MilliQty: 25 becomes 25000 milli-units.
    std::int64_t minimum;  // whole units
    std::int64_t opening;  // whole units
    bool daily;            // the price moves from day to day
    Track track;
    const char* secondUnit;     // nullptr: none
    // For the loose rice, 25000 means one bag holds 25 kg; a row with no second unit has 0 here
    // and gets no conversion.
    std::int64_t secondFactor;  // milli-units of the item's unit in one second unit
    // Written to use_count at the end and also sets how far back last_used_at lies; every row here
    // is positive, which the division there needs.
    int uses;                   // how often the counter picks it, for the search ranking
};

// Short names so each kItems row stays on one line.
constexpr auto P = Form::Packed;
constexpr auto L = Form::Loose;
constexpr auto S = Form::Service;
constexpr auto N = Track::None;
constexpr auto B = Track::Batches;
constexpr auto SN = Track::Serials;

// A few goods sit at or under their minimum, and two at nothing, so the
// stock list shows every state. The dairy goods and the ORS get their stock
// from the delivery below, in batches, and start with none of their own.
// clang-format off
const SampleItem kItems[] = {
    // category, name, local name, aliases, sku, form, hsn, unit, gst, sale, mrp, min, opening, daily, track, second unit, factor, uses
    {"Grains and flour", "Rice (loose)", "चावल (खुला)", "chawal, kolam", "GRN01", L, "1006", "kg", 0, 6000, 0, 25, 60, false, N, "bag", 25000, 140},
    {"Grains and flour", "Basmati rice 1 kg", "बासमती चावल 1 किलो", "basmati, chawal", "GRN02", P, "1006", "pkt", 500, 14000, 15000, 5, 0, false, N, nullptr, 0, 22},
    {"Grains and flour", "Wheat (loose)", "गेहूँ (खुला)", "gehun, gahu", "GRN03", L, "1001", "kg", 0, 3400, 0, 25, 75, false, N, "bag", 25000, 60},
    {"Grains and flour", "Wheat flour 5 kg", "गेहूँ का आटा 5 किलो", "atta, chakki atta", "GRN04", P, "1101", "pkt", 500, 26500, 28000, 6, 18, false, N, nullptr, 0, 110},
    {"Grains and flour", "Wheat flour (loose)", "आटा (खुला)", "atta, gehun ka atta", "GRN05", L, "1101", "kg", 0, 4200, 0, 10, 40, false, N, nullptr, 0, 75},
    {"Grains and flour", "Jowar (loose)", "ज्वार (खुला)", "jowari, jwari", "GRN06", L, "1007", "kg", 0, 4800, 0, 10, 30, false, N, "bag", 25000, 18},
    {"Grains and flour", "Poha 500 g", "पोहा 500 ग्राम", "pohe, chivda", "GRN07", P, "1904", "pkt", 500, 4500, 4800, 10, 24, false, N, nullptr, 0, 48},
    {"Grains and flour", "Rava (semolina) 500 g", "रवा (सूजी) 500 ग्राम", "suji, sooji, rava", "GRN08", P, "1103", "pkt", 500, 3200, 3500, 10, 20, false, N, nullptr, 0, 30},
    {"Grains and flour", "Besan 500 g", "बेसन 500 ग्राम", "besan, chana atta", "GRN09", P, "1106", "pkt", 500, 5500, 6000, 8, 15, false, N, nullptr, 0, 34},

    {"Dal and pulses", "Toor dal (loose)", "तूर दाल (खुली)", "arhar, tuvar, toor", "DAL01", L, "0713", "kg", 0, 16000, 0, 10, 35, false, N, nullptr, 0, 95},
    {"Dal and pulses", "Moong dal (loose)", "मूंग दाल (खुली)", "moong, mung", "DAL02", L, "0713", "kg", 0, 12000, 0, 5, 3, false, N, nullptr, 0, 40},
    {"Dal and pulses", "Chana dal (loose)", "चना दाल (खुली)", "chana, harbhara dal", "DAL03", L, "0713", "kg", 0, 9000, 0, 5, 22, false, N, nullptr, 0, 52},
    {"Dal and pulses", "Masoor dal 1 kg", "मसूर दाल 1 किलो", "masoor, lal dal", "DAL04", P, "0713", "pkt", 500, 11000, 12000, 5, 12, false, N, nullptr, 0, 20},
    {"Dal and pulses", "Urad dal 500 g", "उड़द दाल 500 ग्राम", "urad, udid", "DAL05", P, "0713", "pkt", 500, 7500, 8000, 5, 9, false, N, nullptr, 0, 16},
    {"Dal and pulses", "Kabuli chana (loose)", "काबुली चना (खुला)", "chhole, chole", "DAL06", L, "0713", "kg", 0, 14000, 0, 5, 14, false, N, nullptr, 0, 14},
    {"Dal and pulses", "Rajma 500 g", "राजमा 500 ग्राम", "rajma, kidney beans", "DAL07", P, "0713", "pkt", 500, 8500, 9000, 4, 10, false, N, nullptr, 0, 12},

    {"Oil and ghee", "Soyabean oil 1 l pouch", "सोयाबीन तेल 1 लीटर पाउच", "soya tel, refined", "OIL01", P, "1507", "pkt", 500, 14500, 16000, 12, 36, false, N, nullptr, 0, 105},
    {"Oil and ghee", "Sunflower oil 1 l", "सूरजमुखी तेल 1 लीटर", "sunflower, refined", "OIL02", P, "1512", "bottle", 500, 17500, 19000, 6, 3, false, N, nullptr, 0, 38},
    {"Oil and ghee", "Groundnut oil 1 l", "मूंगफली तेल 1 लीटर", "shengdana tel, mungfali tel", "OIL03", P, "1508", "bottle", 500, 22000, 23500, 6, 10, false, N, nullptr, 0, 26},
    {"Oil and ghee", "Mustard oil 1 l", "सरसों तेल 1 लीटर", "sarson tel, kachi ghani", "OIL04", P, "1514", "bottle", 500, 19000, 20000, 4, 8, false, N, nullptr, 0, 15},
    {"Oil and ghee", "Coconut oil 200 ml", "नारियल तेल 200 मि.ली.", "khobra tel, nariyal tel", "OIL05", P, "1513", "bottle", 500, 9500, 10000, 6, 12, false, N, nullptr, 0, 19},
    {"Oil and ghee", "Cow ghee 500 ml", "गाय का घी 500 मि.ली.", "ghee, tup", "OIL06", P, "0405", "bottle", 500, 34000, 36000, 4, 8, false, N, nullptr, 0, 24},

    {"Spices", "Turmeric powder 100 g", "हल्दी पाउडर 100 ग्राम", "haldi", "SPC01", P, "0910", "pkt", 500, 3200, 3400, 10, 30, false, N, nullptr, 0, 44},
    {"Spices", "Red chilli powder 100 g", "लाल मिर्च पाउडर 100 ग्राम", "lal mirch, mirchi", "SPC02", P, "0904", "pkt", 500, 4200, 4500, 10, 25, false, N, nullptr, 0, 46},
    {"Spices", "Coriander powder 100 g", "धनिया पाउडर 100 ग्राम", "dhaniya", "SPC03", P, "0909", "pkt", 500, 2800, 3000, 8, 20, false, N, nullptr, 0, 28},
    {"Spices", "Cumin seeds 100 g", "जीरा 100 ग्राम", "jeera, jira", "SPC04", P, "0909", "pkt", 500, 6500, 7000, 5, 2, false, N, nullptr, 0, 33},
    {"Spices", "Mustard seeds (loose)", "राई (खुली)", "rai, mohri", "SPC05", L, "1207", "kg", 500, 12000, 0, 1, 4, false, N, nullptr, 0, 21},
    {"Spices", "Garam masala 50 g", "गरम मसाला 50 ग्राम", "masala", "SPC06", P, "0910", "pkt", 500, 4500, 4800, 5, 14, false, N, nullptr, 0, 17},
    {"Spices", "Black pepper 50 g", "काली मिर्च 50 ग्राम", "kali mirch, miri", "SPC07", P, "0904", "pkt", 500, 6000, 6500, 4, 8, false, N, nullptr, 0, 9},
    {"Spices", "Hing 10 g", "हींग 10 ग्राम", "hing, asafoetida", "SPC08", P, "1301", "pcs", 500, 4500, 5000, 5, 10, false, N, nullptr, 0, 11},

    {"Sugar, salt and tea", "Sugar (loose)", "चीनी (खुली)", "chini, shakkar, sakhar", "STT01", L, "1701", "kg", 500, 4600, 0, 25, 80, true, N, "bag", 50000, 150},
    {"Sugar, salt and tea", "Iodised salt 1 kg", "आयोडीन युक्त नमक 1 किलो", "namak, mith", "STT02", P, "2501", "pkt", 0, 2800, 2800, 20, 60, false, N, nullptr, 0, 85},
    {"Sugar, salt and tea", "Jaggery (loose)", "गुड़ (खुला)", "gud, gul", "STT03", L, "1701", "kg", 0, 6000, 0, 5, 15, false, N, nullptr, 0, 27},
    {"Sugar, salt and tea", "Tea 250 g", "चाय पत्ती 250 ग्राम", "chai patti, chaha", "STT04", P, "0902", "pkt", 500, 14000, 15000, 10, 24, false, N, nullptr, 0, 90},
    {"Sugar, salt and tea", "Tea 1 kg", "चाय पत्ती 1 किलो", "chai patti, chaha", "STT05", P, "0902", "pkt", 500, 52000, 56000, 3, 5, false, N, nullptr, 0, 23},
    {"Sugar, salt and tea", "Instant coffee 50 g", "इंस्टेंट कॉफ़ी 50 ग्राम", "coffee, kafi", "STT06", P, "2101", "bottle", 500, 17500, 18500, 3, 6, false, N, nullptr, 0, 10},

    {"Dairy", "Toned milk 500 ml", "टोंड दूध 500 मि.ली.", "doodh, dudh, thaili", "DRY01", P, "0401", "pkt", 0, 2800, 2800, 20, 0, false, B, nullptr, 0, 160},
    {"Dairy", "Milk (loose)", "दूध (खुला)", "doodh, dudh", "DRY02", L, "0401", "l", 0, 6000, 0, 10, 20, true, N, nullptr, 0, 120},
    {"Dairy", "Paneer 200 g", "पनीर 200 ग्राम", "paneer", "DRY03", P, "0406", "pkt", 0, 9000, 9500, 5, 0, false, B, nullptr, 0, 36},
    {"Dairy", "Curd 400 g cup", "दही 400 ग्राम कप", "dahi", "DRY04", P, "0403", "pcs", 500, 3500, 3500, 6, 0, false, B, nullptr, 0, 55},
    {"Dairy", "Butter 100 g", "मक्खन 100 ग्राम", "makhan, loni", "DRY05", P, "0405", "pkt", 500, 6000, 6200, 5, 0, false, B, nullptr, 0, 29},

    {"Snacks and biscuits", "Glucose biscuits 80 g", "ग्लूकोज़ बिस्कुट 80 ग्राम", "biscuit, glucose", "SNK01", P, "1905", "pkt", 500, 1000, 1000, 24, 96, false, N, nullptr, 0, 130},
    {"Snacks and biscuits", "Cream biscuits 100 g", "क्रीम बिस्कुट 100 ग्राम", "biscuit, cream", "SNK02", P, "1905", "pkt", 500, 3000, 3000, 12, 36, false, N, nullptr, 0, 58},
    {"Snacks and biscuits", "Rusk 300 g", "रस्क (टोस्ट) 300 ग्राम", "toast, rusk", "SNK03", P, "1905", "pkt", 500, 5500, 6000, 6, 15, false, N, nullptr, 0, 31},
    {"Snacks and biscuits", "Namkeen mixture 200 g", "नमकीन मिक्सचर 200 ग्राम", "chivda, farsan, namkeen", "SNK04", P, "2106", "pkt", 500, 5000, 5500, 10, 20, false, N, nullptr, 0, 42},
    {"Snacks and biscuits", "Potato chips 50 g", "आलू चिप्स 50 ग्राम", "chips, wafers", "SNK05", P, "2005", "pkt", 500, 2000, 2000, 20, 40, false, N, nullptr, 0, 70},
    {"Snacks and biscuits", "Instant noodles 70 g", "इंस्टेंट नूडल्स 70 ग्राम", "noodles", "SNK06", P, "1902", "pkt", 500, 1400, 1400, 24, 60, false, N, nullptr, 0, 80},
    {"Snacks and biscuits", "Bread 400 g", "ब्रेड 400 ग्राम", "pav, double roti", "SNK07", P, "1905", "pkt", 0, 4500, 4500, 5, 8, false, N, nullptr, 0, 65},

    {"Soaps and cleaning", "Bath soap 100 g", "नहाने का साबुन 100 ग्राम", "sabun, sabu", "CLN01", P, "3401", "pcs", 500, 4000, 4200, 12, 48, false, N, "box", 12000, 62},
    {"Soaps and cleaning", "Neem soap 75 g", "नीम साबुन 75 ग्राम", "neem sabun", "CLN02", P, "3401", "pcs", 500, 3500, 3500, 12, 24, false, N, "box", 12000, 25},
    {"Soaps and cleaning", "Detergent bar 250 g", "कपड़े धोने का साबुन 250 ग्राम", "kapde ka sabun, bar", "CLN03", P, "3401", "pcs", 1800, 3000, 3000, 12, 30, false, N, "box", 12000, 47},
    {"Soaps and cleaning", "Detergent powder 1 kg", "डिटर्जेंट पाउडर 1 किलो", "washing powder, kapde dhone ka powder", "CLN04", P, "3402", "pkt", 1800, 12000, 13000, 6, 14, false, N, nullptr, 0, 39},
    {"Soaps and cleaning", "Dishwash bar 200 g", "बर्तन धोने की टिकिया 200 ग्राम", "bartan sabun, dish bar", "CLN05", P, "3402", "pcs", 1800, 2000, 2000, 10, 0, false, N, "box", 12000, 45},
    {"Soaps and cleaning", "Floor cleaner 1 l", "फ़र्श क्लीनर 1 लीटर", "phenyl, pochha", "CLN06", P, "3808", "bottle", 1800, 18000, 19900, 3, 5, false, N, nullptr, 0, 12},
    {"Soaps and cleaning", "Toilet cleaner 500 ml", "टॉयलेट क्लीनर 500 मि.ली.", "toilet cleaner", "CLN07", P, "3402", "bottle", 1800, 9900, 10500, 4, 9, false, N, nullptr, 0, 13},
    {"Soaps and cleaning", "Soft broom", "फूल झाड़ू", "jhadu, kharata", "CLN08", L, "9603", "pcs", 0, 12000, 0, 3, 6, false, N, nullptr, 0, 8},

    {"Personal care", "Toothpaste 150 g", "टूथपेस्ट 150 ग्राम", "paste, manjan", "PRC01", P, "3306", "pcs", 500, 9500, 10000, 6, 18, false, N, nullptr, 0, 54},
    {"Personal care", "Toothbrush", "टूथब्रश", "brush", "PRC02", P, "9603", "pcs", 500, 3000, 3000, 6, 20, false, N, nullptr, 0, 26},
    {"Personal care", "Hair oil 100 ml", "बालों का तेल 100 मि.ली.", "tel, hair oil", "PRC03", P, "3305", "bottle", 500, 6000, 6500, 5, 10, false, N, nullptr, 0, 20},
    {"Personal care", "Shampoo sachet", "शैम्पू पाउच", "shampoo", "PRC04", P, "3305", "pcs", 500, 200, 200, 40, 160, false, N, nullptr, 0, 50},
    {"Personal care", "Sanitary pads, 8", "सैनिटरी पैड, 8 नग", "pads", "PRC05", P, "9619", "pkt", 0, 4500, 4500, 4, 10, false, N, nullptr, 0, 14},
    {"Personal care", "ORS sachet 21 g", "ओआरएस घोल पाउच 21 ग्राम", "ors, ghol", "PRC06", P, "3004", "pcs", 500, 2100, 2200, 10, 0, false, B, nullptr, 0, 16},
    {"Personal care", "Pain balm 8 ml", "दर्द निवारक बाम 8 मि.ली.", "balm, bam", "PRC07", P, "3004", "pcs", 500, 4500, 4800, 5, 12, false, N, nullptr, 0, 18},

    {"Household and electricals", "Matchboxes, 10", "माचिस, 10 डिब्बी", "machis, kaadipeti", "HHD01", P, "3605", "pkt", 500, 2000, 2000, 10, 10, false, N, nullptr, 0, 57},
    {"Household and electricals", "Incense sticks", "अगरबत्ती", "agarbatti, udbatti", "HHD02", P, "3307", "pkt", 500, 5000, 5000, 5, 16, false, N, nullptr, 0, 35},
    {"Household and electricals", "Candles, 6", "मोमबत्ती, 6 नग", "mombatti", "HHD03", P, "3406", "pkt", 500, 3000, 3000, 4, 8, false, N, nullptr, 0, 11},
    {"Household and electricals", "LED bulb 9 W", "एलईडी बल्ब 9 वॉट", "bulb, led", "HHD04", P, "8539", "pcs", 1800, 9900, 12000, 4, 10, false, N, nullptr, 0, 15},
    {"Household and electricals", "AA cells, pair", "एए सेल, जोड़ी", "battery, cell", "HHD05", P, "8506", "pkt", 1800, 4000, 4000, 5, 12, false, N, nullptr, 0, 19},
    {"Household and electricals", "Mosquito coils, 10", "मच्छर कॉइल, 10 नग", "coil, machhar", "HHD06", P, "3808", "pkt", 1800, 4500, 4800, 6, 14, false, N, nullptr, 0, 24},
    {"Household and electricals", "Plastic bucket 16 l", "प्लास्टिक बाल्टी 16 लीटर", "balti, bucket", "HHD07", L, "3924", "pcs", 1800, 18000, 20000, 2, 3, false, N, nullptr, 0, 6},
    {"Household and electricals", "Mobile charger 20 W", "मोबाइल चार्जर 20 वॉट", "charger", "HHD08", P, "8504", "pcs", 1800, 39900, 49900, 2, 3, false, SN, nullptr, 0, 7},
    {"Household and electricals", "Rechargeable LED torch", "रिचार्जेबल एलईडी टॉर्च", "torch, battery", "HHD09", P, "8513", "pcs", 1800, 24900, 29900, 2, 2, false, SN, nullptr, 0, 5},
    {"Household and electricals", "Mixer grinder 500 W", "मिक्सर ग्राइंडर 500 वॉट", "mixer, mixie", "HHD10", P, "8509", "pcs", 1800, 249900, 329000, 1, 2, false, SN, nullptr, 0, 3},

    {nullptr, "Onion", "प्याज़", "kanda, pyaz", "VEG01", L, "0703", "kg", 0, 4000, 0, 20, 45, true, N, nullptr, 0, 125},
    {nullptr, "Potato", "आलू", "batata, aloo", "VEG02", L, "0701", "kg", 0, 3000, 0, 20, 35, true, N, nullptr, 0, 115},

    {nullptr, "Home delivery", "होम डिलीवरी", "delivery", "SRV01", S, "9968", "pcs", 1800, 3000, 0, 0, 0, false, N, nullptr, 0, 12},
    {nullptr, "Flour grinding", "आटा पिसाई", "pisai, chakki", "SRV02", S, "9988", "kg", 500, 500, 0, 0, 0, false, N, nullptr, 0, 9},
};
// clang-format on

// What the owner typed in when the goods came: the serial numbers on the boxes.
struct SampleSerials {
    const char* sku;
    // One text of comma-separated numbers, handed whole to stock::addSerials.
    const char* serials;
};
// Each SKU must be in kItems or itemIds.at throws; all three are serial-tracked rows.
const SampleSerials kSerials[] = {
    {"HHD08", "CH20W-240117, CH20W-240118, CH20W-240125"},
    {"HHD09", "TR5-88031, TR5-88034"},
    {"HHD10", "MG500-10442, MG500-10457"},
};

// The wholesaler's delivery a few days ago. Dairy batches expire around
// today (one yesterday, some within the week, the rest months away); loose
// grain, sugar and the buckets go to the godown.
struct DeliveryLine {
    // When sku is null the line is for the bucket and colour picks which of its variants.
    const char* sku;  // the bucket's colours are named instead
    const char* colour;
    // A null batchNo means no batch is made for the line.
    const char* batchNo;  // nullptr: not batch-tracked
    // Days from today to the batch's expiry; -1 is yesterday. Unused when there is no batch.
    int expiresInDays;
    std::int64_t qty;  // whole units
    // Lines marked so carry the second godown's id; the others carry none.
    bool toGodown;
};
// clang-format off
const DeliveryLine kDelivery[] = {
    {"DRY01", nullptr, "TM-A1", -1, 4, false},
    {"DRY01", nullptr, "TM-A2", 2, 30, false},
    {"DRY04", nullptr, "CD-117", 4, 10, false},
    {"DRY03", nullptr, "PN-0941", 6, 6, false},
    {"DRY03", nullptr, "PN-0952", 30, 8, false},
    {"DRY05", nullptr, "BT-2207", 120, 12, false},
    {"PRC06", nullptr, "ORS-5561", 75, 20, false},
    {"PRC06", nullptr, "ORS-5610", 240, 30, false},
    {"GRN01", nullptr, nullptr, 0, 100, true},
    {"STT01", nullptr, nullptr, 0, 100, true},
    {nullptr, "Red", nullptr, 0, 4, true},
    {nullptr, "Blue", nullptr, 0, 4, true},
};
// clang-format on

constexpr std::int64_t kMilli = 1000;

// What the shop pays, before GST: 85 to 92 % of the selling rate without its
// GST, varied by position so margins differ from item to item.
Paise purchaseRateOf(const SampleItem& s, std::size_t index) {
    // percent cycles through index*5 % 8, so it is 85 at index 0, 90 at 1, 87 at 2, and stays
    // within 85 to 92.
    const std::int64_t percent = 85 + static_cast<std::int64_t>(index * 5 % 8);
    // The sale rate is scaled by 10000 / (10000 + gst) to drop its GST, then by percent / 100.
    // Basmati at index 1: 14000 * 10000 * 90 / (10500 * 100) gives 12000 paise, 90 % of 13333.33.
    // The largest product here stays far inside int64.
    const std::int64_t numerator = s.sale * 10000 * percent;
    const std::int64_t denominator = (10000 + s.gst) * 100;
    // Adding half the denominator rounds to the nearest paisa instead of down.
    return Paise{(numerator + denominator / 2) / denominator};
}

// The wholesaler the shop buys most from, on credit, made as the party form
// makes a supplier. Gives the party's id.
std::int64_t addSupplier(db::Tx& tx, std::int64_t ownerId, const Clock& clock) {
    // Starts from the supplier defaults; the lines below write into addresses.front(), so they
    // rely on the new form holding an address.
    parties::PartyForm f = parties::newPartyForm(parties::PartyKind::Supplier);
    f.name = "Panchavati Wholesale Traders";
    f.nameLocal = "पंचवटी होलसेल ट्रेडर्स";
    f.phone = "9800000021";
    f.stateCode = "27";
    f.creditDays = 15;
    f.addresses.front().line1 = "Dindori Road, Panchavati";
    f.addresses.front().city = "Nashik";
    f.addresses.front().district = "Nashik";
    f.addresses.front().stateCode = "27";
    f.addresses.front().pincode = "422003";
    // Gives back the party's id for the purchase voucher to name.
    return parties::saveParty(tx, f, std::nullopt, ownerId, clock).partyId;
}

}  // namespace

// Expects a book with no items yet and the units that kItems names; a missing unit, a category or
// SKU absent from the tables, or ids not handed out in order end the seed with an exception.
void seedPracticeItems(db::Tx& tx, std::int64_t ownerId, const Clock& clock) {
    using namespace std::chrono;

    std::map<std::string, std::int64_t> unitIds;
    // Unit codes are mapped to ids once; unitId throws logic_error naming the code, so a unit in
    // the tables that the book lacks stops the seed.
    for (const auto& u : stock::listUnits(tx)) unitIds[u.code] = u.id;
    const auto unitId = [&](const char* code) {
        const auto it = unitIds.find(code);
        if (it == unitIds.end())
            throw std::logic_error(std::string("practice shop: no unit ") + code);
        return it->second;
    };

    std::map<std::string, std::int64_t> categoryIds;
    // Categories come first, since items point to them by id.
    for (const auto& c : kCategories) {
        const auto id = stock::categoryByName(tx, c.name);
        tx.execute("UPDATE item_categories SET name_local = ? WHERE id = ?", {c.nameLocal, id});
        categoryIds[c.name] = id;
    }

    // The printed barcodes are the shop's own in-store numbers, made from
    // each item's id as the item form makes them, so none can clash with a
    // number the shop prints later. The book is new, so the next id is known.
    std::int64_t nextId =
        tx.select("SELECT coalesce(max(id), 0) + 1 AS id FROM items")[0]["id"].toInt();

    std::map<std::string, std::int64_t> itemIds;
    std::map<std::string, const SampleItem*> bySku;
    std::vector<std::int64_t> orderedIds;
    // i is the row's position in kItems: purchaseRateOf varies the margin by it, and orderedIds
    // keeps the same order for the usage step.
    for (std::size_t i = 0; i < std::size(kItems); ++i) {
        const SampleItem& s = kItems[i];
        const bool service = s.form == Form::Service;
        stock::ItemForm f;
        f.kind = service ? stock::ItemKind::Service : stock::ItemKind::Goods;
        f.name = s.name;
        f.nameLocal = s.nameLocal;
        f.aliases = s.aliases;
        f.sku = s.sku;
        // The barcode is made from nextId before the item is saved, so it matches the item only if
        // the save gives that id; the check after the save makes sure of it.
        if (s.form == Form::Packed) f.barcode = stock::internalBarcode(nextId);
        f.hsn = s.hsn;
        if (s.category) f.categoryId = categoryIds.at(s.category);
        f.unitId = unitId(s.unit);
        f.gstRate = BasisPoints{s.gst};
        f.priceInclusive = true;
        f.saleRate = Paise{s.sale};
        // Services get no purchase rate; goods open their stock at the same rate they are bought
        // at.
        f.purchaseRate = service ? Paise{0} : purchaseRateOf(s, i);
        if (s.mrp > 0) f.mrp = Paise{s.mrp};
        f.minStock = MilliQty{s.minimum * kMilli};
        f.openingStock = MilliQty{s.opening * kMilli};
        f.openingRate = f.purchaseRate;
        f.dailyRate = s.daily;
        f.trackBatches = s.track == Track::Batches;
        f.trackSerials = s.track == Track::Serials;
        if (s.secondUnit)
            f.conversions.push_back({unitId(s.secondUnit), MilliQty{s.secondFactor}, s.secondUnit});
        const auto saved = stock::saveItem(tx, f, std::nullopt, ownerId, clock);
        // If the book already held items or the save used ids in another order, the barcodes would
        // name other items, so the seed stops here.
        if (saved.itemId != nextId)
            throw std::logic_error("practice shop: items were not numbered in order");
        ++nextId;
        itemIds[s.sku] = saved.itemId;
        bySku[s.sku] = &s;
        orderedIds.push_back(saved.itemId);
    }

    // Serial numbers are added once all items exist, found by SKU.
    for (const auto& s : kSerials) stock::addSerials(tx, itemIds.at(s.sku), s.serials, ownerId);

    // One offer running this month, so bills and the offers screen show one at work.
    stock::OfferFields soapOffer;
    soapOffer.name = "Buy 2 get 1 free";
    soapOffer.kind = stock::OfferKind::FreeItem;
    soapOffer.value = kMilli;
    soapOffer.scope = stock::OfferScope::Item;
    soapOffer.itemId = itemIds.at("CLN01");
    soapOffer.freeItemId = soapOffer.itemId;
    // minQty is two of the soap in milli-units, and the free item is the same soap.
    soapOffer.minQty = MilliQty{2 * kMilli};
    // Runs from seven days before the seed date to 21 days after, so the seed date falls inside
    // it.
    soapOffer.startsOn = addDays(today(clock), -7);
    soapOffer.endsOn = addDays(today(clock), 21);
    stock::saveOffer(tx, soapOffer, std::nullopt, ownerId, clock);

    // Each colour becomes a variant of the bucket; the variant's id, not the bucket's, goes on
    // that colour's delivery line.
    std::map<std::string, std::int64_t> bucketColours;
    for (const char* colour : {"Red", "Blue"})
        bucketColours[colour] =
            stock::createVariant(tx, itemIds.at("HHD07"), {"", colour}, ownerId, clock);

    // A second godown, not the default one, for the lines marked toGodown.
    const auto godownId = tx.execute(R"(
        INSERT INTO godowns (name, name_local, is_default)
        VALUES ('Godown', 'गोदाम', 0))")
                              .lastInsertId;

    const std::string todayText = today(clock);
    posting::TradeInput delivery;
    delivery.type = posting::VoucherType::Purchase;
    // Dated three days before the seed date, and the supplier's reference date matches it.
    delivery.date = addDays(todayText, -3);
    delivery.partyId = addSupplier(tx, ownerId, clock);
    // Exclusive pricing, because purchaseRateOf gives rates without GST.
    delivery.pricing = posting::Pricing::Exclusive;
    delivery.roundOff = posting::RoundOff::ToRupee;
    delivery.refNo = "PWT/1187";
    delivery.refDate = delivery.date;
    const SampleItem& bucket = *bySku.at("HHD07");
    for (const auto& d : kDelivery) {
        // A bucket line takes name, HSN, unit and rate from the bucket's row and its item id from
        // the colour's variant; the description adds the colour.
        const SampleItem& s = d.sku ? *bySku.at(d.sku) : bucket;
        const std::int64_t itemId = d.sku ? itemIds.at(d.sku) : bucketColours.at(d.colour);
        // The row's position in kItems, from the pointer, gives the same purchase rate the item
        // was saved with.
        const std::size_t index = static_cast<std::size_t>(&s - kItems);
        posting::LineInput line;
        line.itemId = itemId;
        line.description = d.sku ? s.name : std::string(s.name) + " " + d.colour;
        line.hsn = s.hsn;
        line.qty = MilliQty{d.qty * kMilli};
        line.unitId = unitId(s.unit);
        line.rate = purchaseRateOf(s, index);
        line.gstRate = BasisPoints{s.gst};
        // One batch per line, expiring expiresInDays from today at the line's rate; ensureBatches
        // gives back its id.
        if (d.batchNo)
            line.batchId = stock::ensureBatches(
                tx, {{itemId, d.batchNo, addDays(todayText, d.expiresInDays), line.rate}},
                clock)[0];
        if (d.toGodown) line.godownId = godownId;
        delivery.lines.push_back(std::move(line));
    }
    // Posts the purchase with the owner as the user.
    posting::createVoucher(tx, delivery, {.userId = ownerId}, clock);

    // The counter's habits: the everyday goods were picked often and lately,
    // the rare ones seldom and days ago; the delivery's own count is replaced.
    std::vector<std::pair<std::int64_t, int>> usage;
    // orderedIds[i] is the id saved for kItems[i]; the two bucket variants follow with small
    // counts of their own.
    for (std::size_t i = 0; i < std::size(kItems); ++i)
        usage.emplace_back(orderedIds[i], kItems[i].uses);
    usage.emplace_back(bucketColours.at("Red"), 4);
    usage.emplace_back(bucketColours.at("Blue"), 2);
    const auto now = clock.now();
    for (std::size_t i = 0; i < usage.size(); ++i) {
        const auto [id, uses] = usage[i];
        // Minutes back: 20, plus 9000 / uses, plus a spread of i*37 % 90. Rice at index 0 with 140
        // uses: 20 + 64 + 0 gives 84 minutes ago; the mixer grinder with 3 uses lies more than 50
        // hours back.
        const auto lastUsed = now - minutes(20 + 9000 / uses + static_cast<int>(i * 37 % 90));
        tx.execute("UPDATE items SET use_count = ?, last_used_at = ? WHERE id = ?",
                   {uses, isoUtc(lastUsed), id});
    }
}

}  // namespace app::books
