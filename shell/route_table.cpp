/*
 * Keeps every screen the program knows in one constexpr array, with three lookups over it.
 * `routeTable` hands out the whole array in its written order, `findRoute` finds one row by id,
 * and `routeKeywords` splits a row's keyword string into separate words for the Go-to palette. All
 * rows live in static storage, so spans and pointers into them stay valid for the life of the
 * program. Rows are grouped by area, but no lookup depends on that order. Ids are not checked for
 * uniqueness here; `findRoute` simply returns the first match.
 */
#include "shell/route_table.h"

#include <array>

namespace shell {

namespace {

// The one-letter names keep each row on a line: D and S are detailed-only yes and no, P and N are
// shown in the palette or not. The row fields follow RouteRow's order: id, area, title key,
// permission, detailed-only, palette, full screen, palette switch and keywords. An empty
// permission string names no right, and rows left out of the palette carry empty keywords.
constexpr auto D = DetailedOnly::Yes;
// P and N are the only palette values used in the rows below.
constexpr auto P = InPalette::Yes;
constexpr auto N = InPalette::No;
// S sits in the detailed-only place of every row that is not marked D.
constexpr auto S = DetailedOnly::No;

// The reports screens read figures of the whole shop, so they need
// `reports.view` like the weekly report and the day summary. A group's or a
// ledger's page shows the same profit and capital figures as the trial
// balance they are opened from, so they need `reports.profit`.
constexpr std::array kRoutes = {
    RouteRow{"home", Area::Home, "titleHome", "", S, P, {}, "", "home|dashboard|ghar|घर|shuru|शुरू"},
    RouteRow{"home.reminders", Area::Home, "titleHomeReminders", "", S, P, {}, "",
              "reminder|todo|yaad|याद|kaam|काम"},
    RouteRow{"home.weekly", Area::Home, "titleHomeWeekly", "reports.view", S, P, {}, "",
              "week|hafta|हफ़्ता|saptahik|साप्ताहिक"},
    RouteRow{"home.summary", Area::Home, "titleHomeSummary", "reports.view", S, P, {}, "",
              "today|day|aaj|आज|din|दिन|hisab|हिसाब"},
    RouteRow{"settings.mypay", Area::Home, "titleSettingsMypay", "", S, P, {}, "",
              "salary|pay|tankhwah|तनख्वाह|vetan|वेतन"},

    RouteRow{"sale.bill", Area::Sale, "titleSaleBill", "bill.create", S, P, {}, "",
              "bill|invoice|sale|bikri|बिक्री|बिल|naya bill|नया बिल"},
    RouteRow{"sale.counter", Area::Sale, "titleSaleCounter", "bill.create", S, P, FullScreen::Yes, "",
              "counter|pos|cash counter|काउंटर"},
    RouteRow{"sale.list", Area::Sale, "titleSaleList", "", S, P, {}, "",
              "bills|invoices|sales|sab bill|सब बिल|bikri|बिक्री"},
    RouteRow{"sale.view", Area::Sale, "titleSaleView", "", S, N, {}, "", ""},
    RouteRow{"sale.deliveries", Area::Sale, "titleSaleDeliveries", "", S, P, {}, "",
              "delivery|challan|चालान|dispatch"},
    RouteRow{"sale.repeat", Area::Sale, "titleSaleRepeat", "", S, P, {}, "",
              "repeat|monthly|har mahine|हर महीने|dobara|दोबारा"},
    RouteRow{"sale.orders", Area::Sale, "titleSaleOrders", "", S, P, {}, "",
              "order|quotation|estimate|ऑर्डर|kotation"},
    RouteRow{"sale.commission", Area::Sale, "titleSaleCommission", "", S, P, {}, "",
              "painter|mistri|मिस्त्री|commission|कमीशन|plumber"},
    RouteRow{"restaurant.tables", Area::Sale, "titleRestaurantTables", "bill.create", S, P, {},
              "restaurant_tables", "table|restaurant|kot|टेबल|होटल|hotel"},
    RouteRow{"restaurant.order", Area::Sale, "titleRestaurantTables", "bill.create", S, N, {}, "", ""},

    RouteRow{"purchase.entry", Area::Purchase, "titleGoodsCame", "", S, P, {}, "",
              "purchase|buy|kharid|खरीद|maal aaya|माल आया|supplier"},
    RouteRow{"purchase.bills", Area::Purchase, "titlePurchaseBills", "", S, P, {}, "",
              "purchase bills|kharid|खरीद बिल"},
    RouteRow{"purchase.expenses", Area::Purchase, "titlePurchaseExpenses", "", S, P, {}, "",
              "expense|kharcha|खर्चा|kharch|खर्च|rent|bijli"},
    // Matching the portal's GSTR-2B with the purchases is purchase work, with
    // the same rights as entering them.
    RouteRow{"purchase.gstr2b", Area::Purchase, "titlePurchaseGstr2b", "", S, P, {}, "",
              "gstr2b|2b|gst match|itc|input credit"},

    RouteRow{"money.inout", Area::Money, "titleMoneyInout", "", S, P, {}, "",
              "money|receipt|payment|paisa|पैसा|lena|लेना|dena|देना|jama|जमा"},
    RouteRow{"money.contra", Area::Money, "titleMoneyContra", "", S, P, {}, "",
              "bank|deposit|withdraw|contra|बैंक"},
    RouteRow{"money.cheques", Area::Money, "titleMoneyCheques", "", S, P, {}, "",
              "cheque|check|चेक|bank statement"},
    RouteRow{"money.dayclose", Area::Money, "titleMoneyDayclose", "", S, P, {}, "",
              "day close|cash count|galla|गल्ला|din band|दिन बंद"},
    RouteRow{"detailed.journal", Area::Money, "titleDetailedJournal", "", D, P, {}, "",
              "journal|jv|जर्नल"},
    RouteRow{"detailed.entry", Area::Money, "titleDetailedEntry", "", D, P, {}, "",
              "voucher|entry|वाउचर"},

    RouteRow{"stock.list", Area::Stock, "titleStockList", "", S, P, {}, "",
              "stock|items|maal|माल|saman|सामान|inventory"},
    RouteRow{"stock.item", Area::Stock, "titleStockItem", "", S, N, {}, "", ""},
    RouteRow{"stock.edit", Area::Stock, "titleStockEdit", "stock.edit", S, P, {}, "",
              "new item|add item|naya saman|नया सामान"},
    RouteRow{"stock.rates", Area::Stock, "titleStockRates", "stock.edit", S, P, {}, "",
              "rate|price|bhav|भाव|daam|दाम"},
    RouteRow{"stock.work", Area::Stock, "titleStockWork", "stock.edit", S, P, {}, "",
              "transfer|godown|count|production|गोदाम"},
    RouteRow{"stock.labels", Area::Stock, "titleStockLabels", "", S, P, {}, "",
              "barcode|label|sticker|लेबल"},
    RouteRow{"stock.bulk", Area::Stock, "titleStockBulk", "stock.edit", S, P, {}, "",
              "bulk|many items|ek saath|एक साथ"},
    RouteRow{"stock.import", Area::Stock, "titleStockImport", "stock.edit", S, P, {}, "",
              "import|excel|csv|sheet"},
    RouteRow{"stock.offers", Area::Stock, "titleStockOffers", "stock.edit", S, P, {}, "offers",
              "offer|coupon|discount|chhoot|छूट|scheme"},
    RouteRow{"stock.bom", Area::Stock, "titleStockBom", "stock.edit", S, P, {}, "",
              "recipe|kit|bom|combo"},
    RouteRow{"stock.warranty", Area::Stock, "titleStockWarranty", "", S, P, {}, "",
              "warranty|repair|guarantee|वारंटी|मरम्मत"},

    RouteRow{"parties.list", Area::Parties, "titleKhata", "", S, P, {}, "",
              "khata|खाता|udhaar|उधार|customers|parties|grahak|ग्राहक"},
    RouteRow{"parties.page", Area::Parties, "titleKhataPage", "", S, N, {}, "", ""},
    RouteRow{"parties.statement", Area::Parties, "titlePartiesStatement", "", S, N, {}, "", ""},
    RouteRow{"parties.edit", Area::Parties, "titlePartiesEdit", "parties.edit", S, P, {}, "",
              "new party|new customer|naya grahak|नया ग्राहक|supplier"},
    RouteRow{"parties.dues", Area::Parties, "titlePartiesDues", "", S, P, {}, "",
              "dues|baki|बाकी|bakaya|बकाया|collect|vasooli|वसूली"},
    RouteRow{"parties.birthdays", Area::Parties, "titlePartiesBirthdays", "", S, P, {}, "",
              "birthday|anniversary|janamdin|जन्मदिन"},

    RouteRow{"reports.home", Area::Reports, "titleReports", "reports.view", S, P, {}, "",
              "reports|report|riport|रिपोर्ट|hisab|हिसाब"},
    RouteRow{"reports.viewer", Area::Reports, "titleReport", "reports.view", S, N, {}, "", ""},
    RouteRow{"reports.ca", Area::Reports, "titleReportsCa", "reports.view", S, P, {}, "",
              "ca|accountant|tally|export|सीए"},
    RouteRow{"detailed.vouchers", Area::Reports, "titleDetailedVouchers", "", D, P, {}, "",
              "day book|daybook|rojnamcha|रोजनामचा"},
    RouteRow{"detailed.ledgers", Area::Reports, "titleDetailedLedgers", "", D, P, {}, "",
              "ledger|group|accounts|खाते"},
    RouteRow{"detailed.trial", Area::Reports, "titleDetailedTrial", "", D, P, {}, "",
              "trial balance|tb|तलपट"},
    RouteRow{"detailed.voucher", Area::Reports, "titleDetailedVoucher", "", D, N, {}, "", ""},
    RouteRow{"detailed.group", Area::Reports, "titleDetailedGroup", "reports.profit", D, N, {}, "", ""},
    RouteRow{"detailed.ledger", Area::Reports, "titleDetailedLedger", "reports.profit", D, N, {}, "", ""},
    RouteRow{"detailed.pl", Area::Reports, "titleDetailedPl", "", D, P, {}, "",
              "profit|loss|p&l|munafa|मुनाफ़ा|नफ़ा"},
    RouteRow{"detailed.bs", Area::Reports, "titleDetailedBs", "", D, P, {}, "",
              "balance sheet|bs|तुलन पत्र"},
    RouteRow{"detailed.stock", Area::Reports, "titleDetailedStock", "", D, P, {}, "",
              "stock summary|closing stock|स्टॉक"},
    RouteRow{"detailed.cashbank", Area::Reports, "titleDetailedCashbank", "", D, P, {}, "",
              "cash book|bank book|रोकड़"},
    RouteRow{"detailed.gst", Area::Reports, "titleDetailedGst", "", D, P, {}, "",
              "gst|tax|kar|कर|जीएसटी"},
    RouteRow{"detailed.problems", Area::Reports, "titleDetailedProblems", "", D, P, {}, "",
              "problems|errors|galti|गलती"},
    RouteRow{"detailed.year", Area::Reports, "titleDetailedYear", "year.close", D, P, {}, "",
              "year end|close year|saal band|साल बंद"},

    RouteRow{"settings.home", Area::Settings, "titleSettings", "settings.manage", S, P, {}, "",
              "settings|setting|सेटिंग|options"},
    RouteRow{"settings.staff", Area::Settings, "titleSettingsStaff", "staff.manage", S, P, {}, "",
              "staff|pin|karmchari|कर्मचारी|attendance|हाज़िरी"},
    RouteRow{"settings.setup", Area::Settings, "titleSettingsSetup", "settings.manage", S, N, {}, "", ""},
    RouteRow{"safety.backup", Area::Settings, "titleSafetyBackup", "backup.restore", S, P, {}, "",
              "backup|restore|बैकअप"},
    RouteRow{"safety.trash", Area::Settings, "titleSafetyTrash", "", S, P, {}, "",
              "trash|deleted|bin|kachra|कचरा|delete"},
    RouteRow{"safety.activity", Area::Settings, "titleSafetyActivity", "settings.manage", S, P, {}, "",
              "activity|log|history|कौन"},
    RouteRow{"safety.check", Area::Settings, "titleSafetyCheck", "settings.manage", S, P, {}, "",
              "data check|check|जाँच|jaanch"},
    RouteRow{"safety.devices", Area::Settings, "titleSafetyDevices", "settings.manage", S, P, {}, "",
              "devices|logins|sessions|computer"},
};

}  // namespace

// The span covers the whole static array in its written order, so a caller may keep it as long as
// it likes and iterate it without copying any row.
std::span<const RouteRow> routeTable() { return kRoutes; }

// Looks at the rows one by one, so the cost grows with the size of the table; with duplicate ids
// the first row written wins. An id that no row has, such as "sale.nothing", gives null, and
// callers must check for that before use.
const RouteRow* findRoute(std::string_view id) {
    // The comparison is exact and case-sensitive: "Sale.List" does not find "sale.list".
    for (const auto& r : kRoutes)
        if (r.id == id) return &r;
    // The returned pointer points into the static array, so it never dangles.
    return nullptr;
}

// Splits on each bar and copies every piece into its own string. For example,
// "home|dashboard|ghar" gives "home", "dashboard" and "ghar". An empty keyword string, as on the
// rows left out of the palette, gives an empty vector. Empty pieces are dropped, so "a||b" gives
// "a" and "b", and a leading or trailing bar adds nothing. Spaces are kept, so "naya bill" stays
// one phrase.
std::vector<std::string> routeKeywords(const RouteRow& row) {
    std::vector<std::string> words;
    std::string_view rest = row.keywords;
    while (!rest.empty()) {
        // With no bar left, `find` returns npos and `substr(0, npos)` takes all of what remains as
        // the last word.
        const auto bar = rest.find('|');
        const auto word = rest.substr(0, bar);
        if (!word.empty()) words.emplace_back(word);
        // The loop must stop here: npos + 1 wraps to 0, so `remove_prefix` would remove nothing
        // and the same last word would be read forever.
        if (bar == std::string_view::npos) break;
        // Skips the word and the bar after it; after "a|", `rest` becomes empty and the loop ends
        // without adding an empty word.
        rest.remove_prefix(bar + 1);
    }
    return words;
}

}  // namespace shell
