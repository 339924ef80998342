#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The one shape every report result takes, whatever screen or file shows it:
// columns, rows of cells, a summary, a notice. Texts that are not data are
// keys of the reports namespace written with a leading "~".
namespace app::accounts {

struct ReportColumn {
    std::string key;
    std::string label;
    bool totalled = false;
    bool operator==(const ReportColumn&) const = default;
};

// Money is held as paise, counts as plain integers; the column says which.
using ReportCell = std::variant<std::monostate, std::string, std::int64_t>;

struct ReportRow {
    std::vector<std::pair<std::string, ReportCell>> cells;
    std::string drill;  // "voucher:12", "ledger:4", "group:3", … empty when none
    int level = 0;
    std::string style;  // "", "heading", "muted", "subtotal", "total"
    bool operator==(const ReportRow&) const = default;

    const ReportCell* cell(const std::string& key) const;
    void set(const std::string& key, ReportCell value);
};

struct ReportForm {
    std::vector<ReportColumn> columns;
    std::vector<ReportRow> rows;
    std::vector<std::pair<std::string, ReportCell>> summary;
    std::string notice;
    bool statement = false;  // kept in its own order, no column totals
    bool hasChart = false;
    std::optional<std::int64_t> truncated;  // the full count when rows were left out
    bool empty = false;
};

struct ComparisonLabels {
    std::string earlier;  // the comparison period's label ("As on …" or the range)
    std::string change;   // heading of the change column
};

// The current report with the earlier one's figures beside it: after each
// compared column a "<key>__cmp" column, and with exactly one compared
// column a "<key>__chg" column of current less earlier. Rows match by drill
// target, else by level and first-column text; rows only the earlier report
// has (headings aside) are added at the end. The chart is dropped.
ReportForm mergeComparison(const ReportForm& current, const ReportForm& earlier,
                           const std::vector<std::string>& keys, const ComparisonLabels& labels);

}  // namespace app::accounts
