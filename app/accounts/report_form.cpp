/*
 * Gives report rows cell access by key and sets one report beside another for comparison.
 * mergeComparison copies the current form and rebuilds its columns with the compared ones added.
 * It then pairs each current row with an earlier row through a match key, and appends the earlier
 * rows that stayed unpaired.
 */
#include "app/accounts/report_form.h"

#include <algorithm>
#include <map>

namespace app::accounts {

// Linear search: the first cell with the key wins, and a missing key gives nullptr.
const ReportCell* ReportRow::cell(const std::string& key) const {
    for (const auto& [k, v] : cells)
        if (k == key) return &v;
    return nullptr;
}

// Replaces the first cell with the key in place, otherwise appends one; appending may reallocate
// and invalidate pointers taken from cell().
void ReportRow::set(const std::string& key, ReportCell value) {
    for (auto& [k, v] : cells)
        if (k == key) {
            v = std::move(value);
            return;
        }
    cells.emplace_back(key, std::move(value));
}

namespace {

std::string matchKey(const ReportForm& form, const ReportRow& row) {
    // The d: and t: prefixes keep drill keys and text keys apart. A text key such as "t:0:Gross
    // profit" uses the level and the first column's text, which is empty when that cell is not
    // text.
    if (!row.drill.empty()) return "d:" + row.drill;
    std::string first;
    if (!form.columns.empty())
        if (const auto* c = row.cell(form.columns.front().key); c && std::holds_alternative<std::string>(*c))
            first = std::get<std::string>(*c);
    return "t:" + std::to_string(row.level) + ":" + first;
}

std::int64_t numberOf(const ReportCell* c) {
    // A missing cell, or any cell that is not an integer, counts as 0.
    return c && std::holds_alternative<std::int64_t>(*c) ? std::get<std::int64_t>(*c) : 0;
}

}  // namespace

ReportForm mergeComparison(const ReportForm& current, const ReportForm& earlier,
                           const std::vector<std::string>& keys, const ComparisonLabels& labels) {
    ReportForm out = current;
    out.hasChart = false;
    const bool oneKey = keys.size() == 1;
    out.columns.clear();
    for (const auto& c : current.columns) {
        out.columns.push_back(c);
        if (std::find(keys.begin(), keys.end(), c.key) == keys.end()) continue;
        out.columns.push_back({c.key + "__cmp", labels.earlier, c.totalled});
        if (oneKey) out.columns.push_back({c.key + "__chg", labels.change, c.totalled});
    }

    std::map<std::string, const ReportRow*> earlierByKey;
    // emplace keeps the first earlier row for a repeated key.
    for (const auto& r : earlier.rows) earlierByKey.emplace(matchKey(earlier, r), &r);
    std::map<std::string, bool> matched;
    for (auto& row : out.rows) {
        const auto key = matchKey(current, row);
        const auto it = earlierByKey.find(key);
        const ReportRow* before = it == earlierByKey.end() ? nullptr : it->second;
        if (before) matched[key] = true;
        for (const auto& k : keys) {
            // Read before writing: set() may move the row's cells.
            const auto* nowCell = row.cell(k);
            const bool hasNow = nowCell != nullptr;
            const std::int64_t now = numberOf(nowCell);
            const auto* then = before ? before->cell(k) : nullptr;
            row.set(k + "__cmp", then ? *then : ReportCell{});
            // A change is written only when either side has the cell. A missing number counts as
            // 0, so no current value against 20 gives -20.
            if (oneKey && (hasNow || then)) row.set(k + "__chg", now - numberOf(then));
        }
    }
    for (const auto& r : earlier.rows) {
        const auto key = matchKey(earlier, r);
        if (matched.contains(key) || r.style == "heading") continue;
        ReportRow added;
        added.level = r.level;
        added.drill = r.drill;
        added.style = r.style;
        if (!current.columns.empty())
            if (const auto* first = r.cell(current.columns.front().key)) added.set(current.columns.front().key, *first);
        for (const auto& k : keys) {
            const auto* then = r.cell(k);
            added.set(k + "__cmp", then ? *then : ReportCell{});
            if (oneKey) added.set(k + "__chg", -numberOf(then));
        }
        out.rows.push_back(std::move(added));
    }
    return out;
}

}  // namespace app::accounts
