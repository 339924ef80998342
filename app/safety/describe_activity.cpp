/*
 * Turns one activity-log row, an action code plus an optional summary, into the line the log shows
 * in the reader's language, using keys from the `safety` texts. Voucher actions split the summary
 * into a type code and a number, and translate the type through a table. Backup, cheque, trash and
 * other known actions map to fixed keys, most of them passing the summary on as an argument. Any
 * other action shows its summary, or the action code when the summary is empty.
 */
#include "app/safety/describe_activity.h"

#include <map>

namespace app::safety {

namespace {

// Voucher type code → its name in the `safety` texts.
const std::map<std::string, std::string, std::less<>> kVoucherNames = {
    {"sale", "typeSale"},           {"purchase", "typePurchase"},   {"receipt", "typeReceipt"},
    {"payment", "typePayment"},     {"contra", "typeContra"},       {"journal", "typeJournal"},
    {"credit_note", "typeCreditNote"}, {"debit_note", "typeDebitNote"}, {"quotation", "typeQuotation"},
    {"proforma", "typeProforma"},   {"sales_order", "typeSalesOrder"}, {"delivery_challan", "typeChallan"},
    {"stock_journal", "typeStockJournal"}, {"physical_stock", "typePhysicalStock"},
};

// Voucher log action → text key; each of these texts takes the `type` and `number` arguments
// filled in below.
const std::map<std::string, std::string, std::less<>> kVoucherActions = {
    {"voucher.create", "voucherMade"},
    {"voucher.edit", "voucherChanged"},
    {"voucher.cancel", "voucherCancelled"},
    {"voucher.restore", "voucherRestored"},
};

}  // namespace

std::string describeActivity(const std::string& action, const std::optional<std::string>& summary,
                             text::Language language, const text::Texts& texts) {
    // Every lookup goes to the `safety` texts in the chosen language; the arguments default to
    // none.
    const auto t = [&](std::string_view key, const TextArgs& args = {}) {
        return texts.text(language, "safety", key, args);
    };
    // A missing summary reads as empty, so the checks below need no separate null case.
    const std::string s = summary.value_or("");
    if (const auto v = kVoucherActions.find(action); v != kVoucherActions.end()) {
        // The summary is "<type code> <number>": "sale 17" gives type "sale" and number "17". With
        // no space, the whole summary is the type and the number is empty.
        const auto space = s.find(' ');
        const std::string type = s.substr(0, space);
        const std::string number = space == std::string::npos ? "" : s.substr(space + 1);
        const auto name = kVoucherNames.find(type);
        // A type code missing from the table is shown as it stands, so "odd_type 9" reads
        // "odd_type #9 changed".
        return t(v->second, {{"type", name == kVoucherNames.end() ? type : t(name->second)}, {"number", number}});
    }
    if (action == "backup.run") {
        // The summary names what started the backup; any value other than these three reads as a
        // plain backup.
        if (s == "auto") return t("backupEvening");
        if (s == "close") return t("backupOnClose");
        if (s == "before_restore") return t("backupBeforeRestore");
        return t("backupTaken");
    }
    if (action == "backup.failed") return t("backupFailed");
    if (action == "backup.restore") return t("backupRestored", {{"label", s}});
    if (action == "backup.full") return t("backupFull");
    if (action == "company.close") return t("companyClosed");
    if (action == "trash.restore") return t("trashRestored", {{"label", s}});
    // Only the exact summary "ok" means a clean check; any other summary, such as "3 problems",
    // reads as problems found.
    if (action == "data.check") return t(s == "ok" ? "dataCheckOk" : "dataCheckProblems");
    if (action == "settings.language") return t("languageChanged", {{"name", s}});
    if (action == "session.logout") return t("loggedOut", {{"name", s}});
    if (action == "cheque.deposit") return t("chequeDeposited", {{"number", s}});
    if (action == "cheque.clear") return t("chequeCleared", {{"number", s}});
    if (action == "cheque.bounce") return t("chequeBounced", {{"number", s}});
    // This runs after the exact cheque actions, so "cheque.clear" matched above while
    // "cheque.clear.undo" lands here.
    if (action.starts_with("cheque.") && action.ends_with(".undo"))
        return t("chequeMarkUndone", {{"number", s}});
    if (action == "bank.add") return t("bankAccountAdded", {{"name", s}});
    return s.empty() ? action : s;
}

}  // namespace app::safety
