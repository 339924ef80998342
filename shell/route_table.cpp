#include "shell/route_table.h"

#include <array>

namespace shell {

namespace {

constexpr auto D = DetailedOnly::Yes;
constexpr auto P = InPalette::Yes;
constexpr auto N = InPalette::No;
constexpr auto S = DetailedOnly::No;

// The reports screens read figures of the whole shop, so they need
// `reports.view` like the weekly report and the day summary. A group's or a
// ledger's page shows the same profit and capital figures as the trial
// balance they are opened from, so they need `reports.profit`.
constexpr std::array kRoutes = {
    RouteSpec{"home", Area::Home, "titleHome", "", S, P, {}, "", "home|dashboard|ghar|घर|shuru|शुरू"},
    RouteSpec{"home.reminders", Area::Home, "titleHomeReminders", "", S, P, {}, "",
              "reminder|todo|yaad|याद|kaam|काम"},
    RouteSpec{"home.weekly", Area::Home, "titleHomeWeekly", "reports.view", S, P, {}, "",
              "week|hafta|हफ़्ता|saptahik|साप्ताहिक"},
    RouteSpec{"home.summary", Area::Home, "titleHomeSummary", "reports.view", S, P, {}, "",
              "today|day|aaj|आज|din|दिन|hisab|हिसाब"},
    RouteSpec{"settings.mypay", Area::Home, "titleSettingsMypay", "", S, P, {}, "",
              "salary|pay|tankhwah|तनख्वाह|vetan|वेतन"},

    RouteSpec{"sale.bill", Area::Sale, "titleSaleBill", "bill.create", S, P, {}, "",
              "bill|invoice|sale|bikri|बिक्री|बिल|naya bill|नया बिल"},
    RouteSpec{"sale.counter", Area::Sale, "titleSaleCounter", "bill.create", S, P, FullScreen::Yes, "",
              "counter|pos|cash counter|काउंटर"},
    RouteSpec{"sale.list", Area::Sale, "titleSaleList", "", S, P, {}, "",
              "bills|invoices|sales|sab bill|सब बिल|bikri|बिक्री"},
    RouteSpec{"sale.view", Area::Sale, "titleSaleView", "", S, N, {}, "", ""},
    RouteSpec{"sale.deliveries", Area::Sale, "titleSaleDeliveries", "", S, P, {}, "",
              "delivery|challan|चालान|dispatch"},
    RouteSpec{"sale.repeat", Area::Sale, "titleSaleRepeat", "", S, P, {}, "",
              "repeat|monthly|har mahine|हर महीने|dobara|दोबारा"},
    RouteSpec{"sale.orders", Area::Sale, "titleSaleOrders", "", S, P, {}, "",
              "order|quotation|estimate|ऑर्डर|kotation"},
    RouteSpec{"sale.commission", Area::Sale, "titleSaleCommission", "", S, P, {}, "",
              "painter|mistri|मिस्त्री|commission|कमीशन|plumber"},
    RouteSpec{"restaurant.tables", Area::Sale, "titleRestaurantTables", "bill.create", S, P, {},
              "restaurant_tables", "table|restaurant|kot|टेबल|होटल|hotel"},
    RouteSpec{"restaurant.order", Area::Sale, "titleRestaurantTables", "bill.create", S, N, {}, "", ""},

    RouteSpec{"purchase.entry", Area::Purchase, "titleGoodsCame", "", S, P, {}, "",
              "purchase|buy|kharid|खरीद|maal aaya|माल आया|supplier"},
    RouteSpec{"purchase.bills", Area::Purchase, "titlePurchaseBills", "", S, P, {}, "",
              "purchase bills|kharid|खरीद बिल"},
    RouteSpec{"purchase.expenses", Area::Purchase, "titlePurchaseExpenses", "", S, P, {}, "",
              "expense|kharcha|खर्चा|kharch|खर्च|rent|bijli"},
    // Matching the portal's GSTR-2B with the purchases is purchase work, with
    // the same rights as entering them.
    RouteSpec{"purchase.gstr2b", Area::Purchase, "titlePurchaseGstr2b", "", S, P, {}, "",
              "gstr2b|2b|gst match|itc|input credit"},

    RouteSpec{"money.inout", Area::Money, "titleMoneyInout", "", S, P, {}, "",
              "money|receipt|payment|paisa|पैसा|lena|लेना|dena|देना|jama|जमा"},
    RouteSpec{"money.contra", Area::Money, "titleMoneyContra", "", S, P, {}, "",
              "bank|deposit|withdraw|contra|बैंक"},
    RouteSpec{"money.cheques", Area::Money, "titleMoneyCheques", "", S, P, {}, "",
              "cheque|check|चेक|bank statement"},
    RouteSpec{"money.dayclose", Area::Money, "titleMoneyDayclose", "", S, P, {}, "",
              "day close|cash count|galla|गल्ला|din band|दिन बंद"},
    RouteSpec{"detailed.journal", Area::Money, "titleDetailedJournal", "", D, P, {}, "",
              "journal|jv|जर्नल"},
    RouteSpec{"detailed.entry", Area::Money, "titleDetailedEntry", "", D, P, {}, "",
              "voucher|entry|वाउचर"},

    RouteSpec{"stock.list", Area::Stock, "titleStockList", "", S, P, {}, "",
              "stock|items|maal|माल|saman|सामान|inventory"},
    RouteSpec{"stock.item", Area::Stock, "titleStockItem", "", S, N, {}, "", ""},
    RouteSpec{"stock.edit", Area::Stock, "titleStockEdit", "stock.edit", S, P, {}, "",
              "new item|add item|naya saman|नया सामान"},
    RouteSpec{"stock.rates", Area::Stock, "titleStockRates", "stock.edit", S, P, {}, "",
              "rate|price|bhav|भाव|daam|दाम"},
    RouteSpec{"stock.work", Area::Stock, "titleStockWork", "stock.edit", S, P, {}, "",
              "transfer|godown|count|production|गोदाम"},
    RouteSpec{"stock.labels", Area::Stock, "titleStockLabels", "", S, P, {}, "",
              "barcode|label|sticker|लेबल"},
    RouteSpec{"stock.bulk", Area::Stock, "titleStockBulk", "stock.edit", S, P, {}, "",
              "bulk|many items|ek saath|एक साथ"},
    RouteSpec{"stock.import", Area::Stock, "titleStockImport", "stock.edit", S, P, {}, "",
              "import|excel|csv|sheet"},
    RouteSpec{"stock.offers", Area::Stock, "titleStockOffers", "stock.edit", S, P, {}, "",
              "offer|coupon|discount|chhoot|छूट|scheme"},
    RouteSpec{"stock.bom", Area::Stock, "titleStockBom", "stock.edit", S, P, {}, "",
              "recipe|kit|bom|combo"},
    RouteSpec{"stock.warranty", Area::Stock, "titleStockWarranty", "", S, P, {}, "",
              "warranty|repair|guarantee|वारंटी|मरम्मत"},

    RouteSpec{"parties.list", Area::Parties, "titleKhata", "", S, P, {}, "",
              "khata|खाता|udhaar|उधार|customers|parties|grahak|ग्राहक"},
    RouteSpec{"parties.page", Area::Parties, "titleKhataPage", "", S, N, {}, "", ""},
    RouteSpec{"parties.statement", Area::Parties, "titlePartiesStatement", "", S, N, {}, "", ""},
    RouteSpec{"parties.edit", Area::Parties, "titlePartiesEdit", "parties.edit", S, P, {}, "",
              "new party|new customer|naya grahak|नया ग्राहक|supplier"},
    RouteSpec{"parties.dues", Area::Parties, "titlePartiesDues", "", S, P, {}, "",
              "dues|baki|बाकी|bakaya|बकाया|collect|vasooli|वसूली"},
    RouteSpec{"parties.birthdays", Area::Parties, "titlePartiesBirthdays", "", S, P, {}, "",
              "birthday|anniversary|janamdin|जन्मदिन"},

    RouteSpec{"reports.home", Area::Reports, "titleReports", "reports.view", S, P, {}, "",
              "reports|report|riport|रिपोर्ट|hisab|हिसाब"},
    RouteSpec{"reports.viewer", Area::Reports, "titleReport", "reports.view", S, N, {}, "", ""},
    RouteSpec{"reports.ca", Area::Reports, "titleReportsCa", "reports.view", S, P, {}, "",
              "ca|accountant|tally|export|सीए"},
    RouteSpec{"detailed.vouchers", Area::Reports, "titleDetailedVouchers", "", D, P, {}, "",
              "day book|daybook|rojnamcha|रोजनामचा"},
    RouteSpec{"detailed.ledgers", Area::Reports, "titleDetailedLedgers", "", D, P, {}, "",
              "ledger|group|accounts|खाते"},
    RouteSpec{"detailed.trial", Area::Reports, "titleDetailedTrial", "", D, P, {}, "",
              "trial balance|tb|तलपट"},
    RouteSpec{"detailed.voucher", Area::Reports, "titleDetailedVoucher", "", D, N, {}, "", ""},
    RouteSpec{"detailed.group", Area::Reports, "titleDetailedGroup", "reports.profit", D, N, {}, "", ""},
    RouteSpec{"detailed.ledger", Area::Reports, "titleDetailedLedger", "reports.profit", D, N, {}, "", ""},
    RouteSpec{"detailed.pl", Area::Reports, "titleDetailedPl", "", D, P, {}, "",
              "profit|loss|p&l|munafa|मुनाफ़ा|नफ़ा"},
    RouteSpec{"detailed.bs", Area::Reports, "titleDetailedBs", "", D, P, {}, "",
              "balance sheet|bs|तुलन पत्र"},
    RouteSpec{"detailed.stock", Area::Reports, "titleDetailedStock", "", D, P, {}, "",
              "stock summary|closing stock|स्टॉक"},
    RouteSpec{"detailed.cashbank", Area::Reports, "titleDetailedCashbank", "", D, P, {}, "",
              "cash book|bank book|रोकड़"},
    RouteSpec{"detailed.gst", Area::Reports, "titleDetailedGst", "", D, P, {}, "",
              "gst|tax|kar|कर|जीएसटी"},
    RouteSpec{"detailed.problems", Area::Reports, "titleDetailedProblems", "", D, P, {}, "",
              "problems|errors|galti|गलती"},
    RouteSpec{"detailed.year", Area::Reports, "titleDetailedYear", "year.close", D, P, {}, "",
              "year end|close year|saal band|साल बंद"},

    RouteSpec{"settings.home", Area::Settings, "titleSettings", "settings.manage", S, P, {}, "",
              "settings|setting|सेटिंग|options"},
    RouteSpec{"settings.staff", Area::Settings, "titleSettingsStaff", "staff.manage", S, P, {}, "",
              "staff|pin|karmchari|कर्मचारी|attendance|हाज़िरी"},
    RouteSpec{"settings.setup", Area::Settings, "titleSettingsSetup", "settings.manage", S, N, {}, "", ""},
    RouteSpec{"safety.backup", Area::Settings, "titleSafetyBackup", "backup.restore", S, P, {}, "",
              "backup|restore|बैकअप"},
    RouteSpec{"safety.trash", Area::Settings, "titleSafetyTrash", "", S, P, {}, "",
              "trash|deleted|bin|kachra|कचरा|delete"},
    RouteSpec{"safety.activity", Area::Settings, "titleSafetyActivity", "settings.manage", S, P, {}, "",
              "activity|log|history|कौन"},
    RouteSpec{"safety.check", Area::Settings, "titleSafetyCheck", "settings.manage", S, P, {}, "",
              "data check|check|जाँच|jaanch"},
    RouteSpec{"safety.devices", Area::Settings, "titleSafetyDevices", "settings.manage", S, P, {}, "",
              "devices|logins|sessions|computer"},
};

}  // namespace

std::span<const RouteSpec> routeTable() { return kRoutes; }

const RouteSpec* findRoute(std::string_view id) {
    for (const auto& r : kRoutes)
        if (r.id == id) return &r;
    return nullptr;
}

std::vector<std::string> routeKeywords(const RouteSpec& spec) {
    std::vector<std::string> words;
    std::string_view rest = spec.keywords;
    while (!rest.empty()) {
        const auto bar = rest.find('|');
        const auto word = rest.substr(0, bar);
        if (!word.empty()) words.emplace_back(word);
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return words;
}

}  // namespace shell
