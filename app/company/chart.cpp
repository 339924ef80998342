/*
 * Holds the default chart of accounts as two static tables, ledger groups and ledgers, writes them
 * into a new book, and answers lookups against the stored chart. createDefaultChart inserts the
 * groups in table order, remembering each code's new id so children and ledgers can point at it,
 * and names each row through the optional LocalName callback with the Hindi name as fallback. The
 * code lookups turn codes into ids, and groupSubtree and groupNature walk the parent links with
 * recursive queries.
 */
#include "app/company/chart.h"

#include <stdexcept>

#include "app/core/errors.h"
#include "app/core/utf8.h"

namespace app::company {

namespace {

// Parents must come before their children, because createDefaultChart looks each parent code up
// with map::at, which throws std::out_of_range for a code not yet inserted. Rows with an empty
// parent are primary groups; every row with a parent names a group listed above it.
const DefaultGroup kGroups[] = {
    {"capital", "Capital Account", "पूंजी खाता", "liability", "", GrossProfit::No},
    {"loans", "Loans (Liability)", "कर्ज़ (देनदारी)", "liability", "", GrossProfit::No},
    {"current_liabilities", "Current Liabilities", "चालू देनदारियाँ", "liability", "", GrossProfit::No},
    {"fixed_assets", "Fixed Assets", "स्थायी संपत्ति", "asset", "", GrossProfit::No},
    {"investments", "Investments", "निवेश", "asset", "", GrossProfit::No},
    {"current_assets", "Current Assets", "चालू संपत्ति", "asset", "", GrossProfit::No},
    {"branch_divisions", "Branch / Divisions", "शाखा", "liability", "", GrossProfit::No},
    {"misc_expenses_asset", "Misc. Expenses (Asset)", "विविध खर्च (संपत्ति)", "asset", "", GrossProfit::No},
    {"suspense", "Suspense A/c", "उचंत खाता", "liability", "", GrossProfit::No},
    {"sales_accounts", "Sales Accounts", "बिक्री खाते", "income", "", GrossProfit::Yes},
    {"purchase_accounts", "Purchase Accounts", "खरीद खाते", "expense", "", GrossProfit::Yes},
    {"direct_incomes", "Direct Incomes", "सीधी आमदनी", "income", "", GrossProfit::Yes},
    {"indirect_incomes", "Indirect Incomes", "दूसरी आमदनी", "income", "", GrossProfit::No},
    {"direct_expenses", "Direct Expenses", "सीधे खर्च", "expense", "", GrossProfit::Yes},
    {"indirect_expenses", "Indirect Expenses", "दूसरे खर्च", "expense", "", GrossProfit::No},
    {"reserves_surplus", "Reserves & Surplus", "जमा मुनाफ़ा", "liability", "capital", GrossProfit::No},
    {"bank_od", "Bank OD A/c", "बैंक ओवरड्राफ्ट", "liability", "loans", GrossProfit::No},
    {"secured_loans", "Secured Loans", "गिरवी वाला कर्ज़", "liability", "loans", GrossProfit::No},
    {"unsecured_loans", "Unsecured Loans", "बिना गिरवी कर्ज़", "liability", "loans", GrossProfit::No},
    {"duties_taxes", "Duties & Taxes", "टैक्स", "liability", "current_liabilities", GrossProfit::No},
    {"provisions", "Provisions", "प्रावधान", "liability", "current_liabilities", GrossProfit::No},
    {"sundry_creditors", "Sundry Creditors", "देनदारी (सप्लायर)", "liability", "current_liabilities", GrossProfit::No},
    {"bank_accounts", "Bank Accounts", "बैंक खाते", "asset", "current_assets", GrossProfit::No},
    {"cash_in_hand", "Cash-in-hand", "रोकड़", "asset", "current_assets", GrossProfit::No},
    {"deposits", "Deposits (Asset)", "जमा राशि", "asset", "current_assets", GrossProfit::No},
    {"loans_advances", "Loans & Advances (Asset)", "दिया गया कर्ज़ और एडवांस", "asset", "current_assets", GrossProfit::No},
    {"stock_in_hand", "Stock-in-hand", "स्टॉक", "asset", "current_assets", GrossProfit::No},
    {"sundry_debtors", "Sundry Debtors", "लेनदारी (ग्राहक)", "asset", "current_assets", GrossProfit::No},};

// Each ledger's group code must be one of kGroups' codes, or groupIds.at throws while the chart is
// written. Only the eight tax ledgers carry a gstKind and gstDirection; for the rest both are
// empty and stored as NULL.
const DefaultLedger kLedgers[] = {
    {"cash", "Cash", "रोकड़ (गल्ला)", "cash_in_hand", "", ""},
    {"bank", "Bank Account", "बैंक खाता", "bank_accounts", "", ""},
    {"capital", "Owner's Capital", "मालिक की पूंजी", "capital", "", ""},
    {"profit_loss", "Profit & Loss A/c", "नफ़ा नुकसान खाता", "reserves_surplus", "", ""},
    {"sales", "Sales", "बिक्री", "sales_accounts", "", ""},
    {"purchase", "Purchase", "खरीद", "purchase_accounts", "", ""},
    {"output_cgst", "Output CGST", "बिक्री पर CGST", "duties_taxes", "cgst", "output"},
    {"output_sgst", "Output SGST", "बिक्री पर SGST", "duties_taxes", "sgst", "output"},
    {"output_igst", "Output IGST", "बिक्री पर IGST", "duties_taxes", "igst", "output"},
    {"output_cess", "Output Cess", "बिक्री पर सेस", "duties_taxes", "cess", "output"},
    {"input_cgst", "Input CGST", "खरीद पर CGST", "duties_taxes", "cgst", "input"},
    {"input_sgst", "Input SGST", "खरीद पर SGST", "duties_taxes", "sgst", "input"},
    {"input_igst", "Input IGST", "खरीद पर IGST", "duties_taxes", "igst", "input"},
    {"input_cess", "Input Cess", "खरीद पर सेस", "duties_taxes", "cess", "input"},
    {"round_off", "Round Off", "राउंड ऑफ", "indirect_expenses", "", ""},
    {"discount_allowed", "Discount Given", "दी गई छूट", "indirect_expenses", "", ""},
    {"discount_received", "Discount Received", "मिली छूट", "indirect_incomes", "", ""},
    {"suspense", "Suspense", "उचंत", "suspense", "", ""},
    {"stock", "Stock-in-hand", "स्टॉक", "stock_in_hand", "", ""},
    {"freight_in", "Transport on Purchase", "माल भाड़ा", "direct_expenses", "", ""},
    {"rent", "Shop Rent", "दुकान किराया", "indirect_expenses", "", ""},
    {"electricity", "Electricity Bill", "बिजली बिल", "indirect_expenses", "", ""},
    {"salary", "Staff Salary", "स्टाफ़ तनख़्वाह", "indirect_expenses", "", ""},
    {"tea_snacks", "Tea and Snacks", "चाय पानी", "indirect_expenses", "", ""},
    {"phone", "Mobile and Internet", "मोबाइल रिचार्ज", "indirect_expenses", "", ""},
    {"repairs", "Repairs", "मरम्मत", "indirect_expenses", "", ""},
    {"bank_charges", "Bank Charges", "बैंक चार्ज", "indirect_expenses", "", ""},
    {"misc_expense", "Other Expenses", "फुटकर खर्च", "indirect_expenses", "", ""},
    {"interest_income", "Interest Received", "मिला ब्याज", "indirect_incomes", "", ""},
    {"misc_income", "Other Income", "दूसरी आमदनी", "indirect_incomes", "", ""},};

// Ledger code → the name the posting rules use for it.
const std::pair<std::string_view, std::string_view> kSystemLedgers[] = {
    {"cash", "cash"},
    {"bank", "bank"},
    {"capital", "capital"},
    {"suspense", "suspense"},
    {"sales", "sales"},
    {"purchase", "purchase"},
    {"output_cgst", "outputCgst"},
    {"output_sgst", "outputSgst"},
    {"output_igst", "outputIgst"},
    {"output_cess", "outputCess"},
    {"input_cgst", "inputCgst"},
    {"input_sgst", "inputSgst"},
    {"input_igst", "inputIgst"},
    {"input_cess", "inputCess"},
    {"round_off", "roundOff"},
    {"discount_allowed", "discountAllowed"},
    {"discount_received", "discountReceived"},
};

// Turns an empty string into SQL NULL, so an absent GST kind or direction is stored as NULL rather
// than as empty text.
db::Value orNull(std::string_view s) { return s.empty() ? db::Value() : db::Value(s); }

// Asks the LocalName callback, when one is set, for the key (for example g_capital or l_cash); an
// empty answer, or one equal to the key itself, counts as no translation and the table's Hindi
// name is used instead.
std::string local(const LocalName& localName, std::string key, std::string_view hindi) {
    if (localName) {
        std::string s = localName(key);
        if (!s.empty() && s != key) return s;
    }
    return std::string(hindi);
}

}  // namespace

std::span<const DefaultGroup> defaultGroups() { return kGroups; }
std::span<const DefaultLedger> defaultLedgers() { return kLedgers; }

// groupIds maps each group code to the id its insert produced, and sort numbers the groups 0, 1, 2
// and on in table order. Every row is inserted as a system row, and all ledgers share one
// created_at and an opening balance of 0.
void createDefaultChart(db::Tx& tx, const Clock& clock, const LocalName& localName) {
    std::map<std::string_view, std::int64_t> groupIds;
    std::int64_t sort = 0;
    for (const auto& g : kGroups) {
        db::Value parent;
        // A primary group keeps the null Value and so gets a NULL parent_id; a child takes the id
        // recorded when its parent was inserted earlier in the loop.
        if (!g.parent.empty()) parent = groupIds.at(g.parent);
        groupIds[g.code] = tx.execute(R"(
            INSERT INTO ledger_groups (code, name, name_hi, parent_id, nature, affects_gross_profit, is_system, sort)
            VALUES (?, ?, ?, ?, ?, ?, 1, ?))",
                                      {g.code, g.name, local(localName, "g_" + std::string(g.code), g.nameHi),
                                       parent, g.nature, g.grossProfit == GrossProfit::Yes, sort++})
                               .lastInsertId;
    }
    const std::string now = nowIso(clock);
    for (const auto& l : kLedgers) {
        tx.execute(R"(
            INSERT INTO ledgers (code, name, name_local, group_id, opening_balance, is_system, gst_kind, gst_direction, created_at)
            VALUES (?, ?, ?, ?, 0, 1, ?, ?, ?))",
                   {l.code, l.name, local(localName, "l_" + std::string(l.code), l.nameHi),
                    groupIds.at(l.group), orNull(l.gstKind), orNull(l.gstDirection), now});
    }
}

// The trimmed name is what is checked and stored, and an unknown group code throws
// std::runtime_error from groupIdByCode before any insert. The clash check compares with lower()
// and counts only live ledgers of the same group, so a deleted one, or one under another group,
// does not block the name. The new row has no code, so systemLedgers never picks it up.
std::int64_t createLedger(db::Tx& tx, const NewLedger& ledger, const Clock& clock) {
    const std::string name = utf8::trimmed(ledger.name);
    if (name.empty()) throw AppError("nameRequired");
    const std::int64_t groupId = groupIdByCode(tx, ledger.groupCode);
    if (!tx.select(R"(
            SELECT 1
            FROM ledgers
            WHERE group_id = ?
              AND deleted_at IS NULL
              AND lower(name) = lower(?))",
                   {groupId, name})
             .empty())
        throw AppError("ledgerNameTaken", {{"name", name}});
    return tx.execute(R"(
            INSERT INTO ledgers (name, name_local, group_id, created_at)
            VALUES (?, ?, ?, ?))",
                      {name, db::trimmedOrNull(ledger.nameLocal), groupId, nowIso(clock)})
        .lastInsertId;
}

// Reads every live ledger that has a code into byCode, then walks kSystemLedgers so the result
// holds exactly its seventeen posting names; a code without a live ledger ends the call with
// std::runtime_error naming the posting name, for example outputCgst for output_cgst.
std::map<std::string, std::int64_t> systemLedgers(db::Conn& book) {
    std::map<std::string, std::int64_t> byCode;
    for (const auto& row : book.select(
             "SELECT code, id FROM ledgers WHERE code IS NOT NULL AND deleted_at IS NULL"))
        byCode[row["code"].toText()] = row["id"].toInt();
    std::map<std::string, std::int64_t> out;
    for (const auto& [code, name] : kSystemLedgers) {
        auto it = byCode.find(std::string(code));
        if (it == byCode.end()) throw std::runtime_error("system ledger missing: " + std::string(name));
        out[std::string(name)] = it->second;
    }
    return out;
}

// Unlike systemLedgers this query does not filter on deleted_at, so a deleted ledger's code still
// resolves; no match throws std::runtime_error.
std::int64_t ledgerIdByCode(db::Conn& book, std::string_view code) {
    const auto rows = book.select("SELECT id FROM ledgers WHERE code = ?", {code});
    if (rows.empty()) throw std::runtime_error("no ledger with code " + std::string(code));
    return rows[0]["id"].toInt();
}

std::int64_t groupIdByCode(db::Conn& book, std::string_view code) {
    const auto rows = book.select("SELECT id FROM ledger_groups WHERE code = ?", {code});
    if (rows.empty()) throw std::runtime_error("no ledger group with code " + std::string(code));
    return rows[0]["id"].toInt();
}

// The seed row is the given id itself, so the result always contains it, even for an id no group
// has; each step then adds the groups whose parent is already in the set.
std::vector<std::int64_t> groupSubtree(db::Conn& book, std::int64_t groupId) {
    // UNION (not UNION ALL) drops rows already seen, so a parent loop ends the recursion.
    const auto rows = book.select(R"(
        WITH RECURSIVE sub(id) AS (
            SELECT ?
            UNION
            SELECT g.id FROM ledger_groups g JOIN sub ON g.parent_id = sub.id
        )
        SELECT id FROM sub)",
                                  {groupId});
    std::vector<std::int64_t> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(r["id"].toInt());
    return out;
}

// Walks up through parent_id, numbering each step by depth. The depth column makes every row
// distinct, so UNION alone would not end a parent loop; the depth < 64 cap does. The row with no
// parent sorts first: for bank_od the walk gives bank_od at depth 0 and loans at depth 1 with no
// parent, so the nature is liability. Without a parentless ancestor the deepest row reached gives
// the nature.
std::string groupNature(db::Conn& book, std::int64_t groupId) {
    const auto rows = book.select(R"(
        WITH RECURSIVE up(id, parent_id, nature, depth) AS (
            SELECT id, parent_id, nature, 0 FROM ledger_groups WHERE id = ?
            UNION
            SELECT g.id, g.parent_id, g.nature, up.depth + 1
            FROM ledger_groups g JOIN up ON g.id = up.parent_id
            WHERE up.depth < 64
        )
        SELECT nature FROM up ORDER BY parent_id IS NULL DESC, depth DESC LIMIT 1)",
                                  {groupId});
    if (rows.empty()) throw std::runtime_error("no ledger group " + std::to_string(groupId));
    return rows[0]["nature"].toText();
}

}  // namespace app::company
