/*
 * Tests the preset and comparison ranges and the calendar helpers against fixed dates, then checks
 * mergeComparison on two small report forms built with the row helper. Each table case prints its
 * preset or period on failure, so the failing case can be found.
 */
#include "app/accounts/periods.h"

#include <gtest/gtest.h>

#include "app/accounts/report_form.h"

namespace app::accounts {
namespace {

TEST(Periods, Presets) {
    struct Case {
        Preset preset;
        const char* today;
        const char* from;
        const char* to;
    };
    // Each case gives the preset, the day taken as today and the expected range; some weeks and
    // months cross a year end or a short February.
    const Case cases[] = {
        {Preset::Today, "2026-12-16", "2026-12-16", "2026-12-16"},
        // The week starts on Monday, and Sunday is its last day.
        {Preset::Week, "2026-12-14", "2026-12-14", "2026-12-14"},
        {Preset::Week, "2026-12-16", "2026-12-14", "2026-12-16"},
        {Preset::Week, "2026-12-20", "2026-12-14", "2026-12-20"},
        {Preset::Week, "2027-01-01", "2026-12-28", "2027-01-01"},
        {Preset::Month, "2026-12-16", "2026-12-01", "2026-12-16"},
        {Preset::LastMonth, "2026-03-31", "2026-02-01", "2026-02-28"},
        {Preset::LastMonth, "2026-01-15", "2025-12-01", "2025-12-31"},
        {Preset::Fy, "2026-12-16", "2026-04-01", "2026-12-16"},
        {Preset::Fy, "2027-03-31", "2026-04-01", "2027-03-31"},
        {Preset::Custom, "2026-12-16", "2026-12-01", "2026-12-16"},
    };
    for (const auto& c : cases) {
        const auto p = presetRange(c.preset, c.today);
        EXPECT_EQ(p.from, c.from) << presetCode(c.preset) << " " << c.today;
        EXPECT_EQ(p.to, c.to) << presetCode(c.preset) << " " << c.today;
    }
    // A reversed custom range is swapped, so its earlier date becomes from.
    EXPECT_EQ(ordered({Preset::Custom, "2026-12-20", "2026-12-01"}).from, "2026-12-01");
}

TEST(Periods, Comparisons) {
    struct Case {
        ReportPeriod period;
        Compare mode;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        // 29 February has no day a year earlier: the 28th stands in.
        {{Preset::Custom, "2028-02-01", "2028-02-29"}, Compare::LastYear, "2027-02-01", "2027-02-28"},
        {{Preset::Fy, "2027-04-01", "2028-02-29"}, Compare::Previous, "2026-04-01", "2027-02-28"},
        {{Preset::Today, "2026-03-01", "2026-03-01"}, Compare::Previous, "2026-02-28", "2026-02-28"},
        // A week still partly ahead compares with the whole seven days before.
        {{Preset::Week, "2026-12-14", "2026-12-15"}, Compare::Previous, "2026-12-07", "2026-12-13"},
        {{Preset::Month, "2026-03-01", "2026-03-30"}, Compare::Previous, "2026-02-01", "2026-02-28"},
        {{Preset::Month, "2026-12-01", "2026-12-16"}, Compare::Previous, "2026-11-01", "2026-11-16"},
        {{Preset::LastMonth, "2026-02-01", "2026-02-28"}, Compare::Previous, "2026-01-01", "2026-01-31"},
        {{Preset::Custom, "2026-12-10", "2026-12-16"}, Compare::Previous, "2026-12-03", "2026-12-09"},
    };
    for (const auto& c : cases) {
        const auto p = comparisonRange(c.period, c.mode);
        // Every non-Off result must come back marked custom.
        EXPECT_EQ(p.preset, Preset::Custom);
        EXPECT_EQ(p.from, c.from) << c.period.from << ".." << c.period.to;
        EXPECT_EQ(p.to, c.to) << c.period.from << ".." << c.period.to;
    }
}

TEST(Periods, CalendarHelpers) {
    EXPECT_EQ(returnPeriod("2026-07-15"), "072026");
    EXPECT_EQ(lastOfMonth("2028-02-10"), "2028-02-29");
    // The day is dropped before months are added, so the 31st leads to the first of the target
    // month.
    EXPECT_EQ(addMonths("2026-12-31", 2), "2027-02-01");
    EXPECT_EQ(addMonths("2026-01-31", -1), "2025-12-01");
    // The first day is not counted: 1 to 16 December is 15.
    EXPECT_EQ(daysBetween("2026-12-01", "2026-12-16"), 15);
}

// Builds a row with a text name cell and an integer amount cell, plus an optional drill target,
// level and style.
ReportRow row(std::string name, std::int64_t amount, std::string drill = "", int level = 0,
              std::string style = "") {
    ReportRow r;
    r.cells = {{"name", std::move(name)}, {"amount", amount}};
    r.drill = std::move(drill);
    r.level = level;
    r.style = std::move(style);
    return r;
}

TEST(Comparison, MergesByDrillThenByText) {
    ReportForm now;
    now.columns = {{"name", "~particulars", false}, {"amount", "~amount", true}};
    now.hasChart = true;
    now.rows = {row("~income", 0, "", 0, "heading"), row("Sales", 500, "group:1", 1),
                row("Gross profit", 300, "", 0, "subtotal")};
    ReportForm before;
    before.columns = now.columns;
    // Renamed since, still the same group: matched by its drill target.
    before.rows = {row("~income", 0, "", 0, "heading"), row("Sales Accounts", 400, "group:1", 1),
                   row("Gross profit", 250, "", 0, "subtotal"), row("Interest", 20, "group:7", 1),
                   row("~expenses", 0, "", 0, "heading")};
    // One compared key yields both an __cmp and an __chg column after amount, giving four columns.
    const auto merged = mergeComparison(now, before, {"amount"}, {"2025", "~change"});
    ASSERT_EQ(merged.columns.size(), 4u);
    EXPECT_EQ(merged.columns[2].key, "amount__cmp");
    EXPECT_EQ(merged.columns[2].label, "2025");
    EXPECT_EQ(merged.columns[3].key, "amount__chg");
    EXPECT_TRUE(merged.columns[3].totalled);
    EXPECT_FALSE(merged.hasChart);
    // The three current rows plus Interest, which only the earlier report has; the earlier-only
    // ~expenses heading is skipped.
    ASSERT_EQ(merged.rows.size(), 4u);  // the earlier-only heading is not added
    // Sales is matched to the renamed Sales Accounts by drill target group:1, so 400 sits beside
    // 500 and the change is 100.
    EXPECT_EQ(*merged.rows[1].cell("amount__cmp"), ReportCell{std::int64_t{400}});
    EXPECT_EQ(*merged.rows[1].cell("amount__chg"), ReportCell{std::int64_t{100}});
    // Gross profit has no drill, so it is matched by level 0 and its text: 300 less 250 is 50.
    EXPECT_EQ(*merged.rows[2].cell("amount__chg"), ReportCell{std::int64_t{50}});
    EXPECT_EQ(*merged.rows[3].cell("name"), ReportCell{std::string("Interest")});
    // The added row has no current amount, so its change is 0 less 20.
    EXPECT_EQ(*merged.rows[3].cell("amount__chg"), ReportCell{std::int64_t{-20}});
    EXPECT_EQ(merged.rows[3].cell("amount"), nullptr);

    // With two compared columns there is no change column.
    now.columns.push_back({"other", "~other", true});
    // Three current columns plus one __cmp column for each of the two keys.
    EXPECT_EQ(mergeComparison(now, before, {"amount", "other"}, {"2025", "~change"}).columns.size(), 5u);
}

}  // namespace
}  // namespace app::accounts
