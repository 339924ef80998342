/*
 * Keeps company settings as JSON text in a settings table keyed by name, with built-in defaults
 * behind every read, and keeps feature switches as on/off rows in a feature_switches table.
 * readSetting looks for a row and decodes it, falling back to the caller's value or else the
 * built-in default. writeSetting upserts the JSON text with a timestamp from the given clock.
 * setSwitch accepts only keys from the fixed switch table and updates an existing row, while
 * readSwitches returns whatever switch rows the book holds.
 */
#include "app/company/settings.h"

#include <algorithm>
#include <stdexcept>

#include "app/core/json.h"

namespace app::company {

namespace {

using nlohmann::json;

// Built once on first call as a function-local static and returned by reference. Keys are views
// over string literals, so they stay valid for the whole program, and a lookup by any string_view
// compares text, not pointers. Nested values such as the expense-approval object and the
// favourites array are stored whole and returned whole.
const std::map<std::string_view, json>& defaults() {
    static const std::map<std::string_view, json> kDefaults = {
        {"billing.round_off", true},
        {"billing.price_inclusive", true},
        {"billing.walkin_name", "Walk-in"},
        {"billing.default_payment", "cash"},
        {"billing.allow_negative_stock", true},
        {"billing.upi_ledger_code", "bank"},
        {"print.paper", "80mm"},
        {"print.footer", ""},
        {"print.copies", 1},
        {"print.after_save", true},
        {"print.thermal_width", "80mm"},
        {"print.printer_name", ""},
        {"invoice.template", "classic"},
        {"invoice.show_hsn", true},
        {"invoice.show_mrp", false},
        {"invoice.show_saving", true},
        {"invoice.show_signature", false},
        {"invoice.show_terms", true},
        {"invoice.show_upi_qr", true},
        {"invoice.show_logo", true},
        {"invoice.terms", "Goods once sold will be exchanged within 7 days with bill."},
        {"shop.logo", ""},
        {"upi_qr_image", ""},
        {"upi_qr_link", ""},
        {"loyalty.enabled", false},
        {"loyalty.points_per_100", 1},
        {"loyalty.point_value", 100},
        {"loyalty.min_redeem", 100},
        {"loyalty.expiry_days", 365},
        {"backup.folder", ""},
        {"backup.auto", true},
        {"backup.time", "20:00"},
        {"home.tips", true},
        {"home.monthly_target", 0},
        {"restaurant.kot_print", true},
        {"restaurant.kot_paper", "80mm"},
        {"staff.leave_paid", true},
        {"purchase.expense_approval", {{"enabled", false}, {"limit", 50000}}},
        {"reports.favourites", {"RPT-01", "RPT-36", "RPT-12", "RPT-21", "RPT-31", "RPT-22"}},
        {"setup.done", true},
    };
    return kDefaults;
}

// Pairs of display code and key. setSwitch checks keys against this table only, so a key missing
// here cannot be changed through it, even if the book has a row for it.
const FeatureSwitch kSwitches[] = {
    {"SW-01", "billing_counter"},   {"SW-02", "sales_returns"},
    {"SW-03", "cheques"},           {"SW-04", "deliveries"},
    {"SW-05", "repeat_bills"},      {"SW-06", "customer_rate_lists"},
    {"SW-07", "offers"},            {"SW-08", "godown_transfer"},
    {"SW-09", "stock_count"},       {"SW-10", "expenses"},
    {"SW-11", "bill_photo_reading"}, {"SW-12", "bank_match"},
    {"SW-13", "account_books"},     {"SW-14", "export_tally"},
    {"SW-15", "tds"},               {"SW-16", "staff_payroll"},
    {"SW-17", "todo_reminders"},    {"SW-18", "service_reminders"},
    {"SW-19", "commission"},        {"SW-20", "orders_by_stage"},
    {"SW-21", "warranty_claims"},   {"SW-22", "restaurant_tables"},
};

// isBaseSwitch in the shop profiles code reads this list, so applying a shop type exactly never
// turns these six keys off.
const std::string_view kBase[] = {"billing_counter", "sales_returns", "cheques",
                                  "expenses",        "export_tally",  "stock_count"};

}  // namespace

// Returns a copy of the stored default, or nullopt for a key such as "no.such.key" that has none.
std::optional<json> settingDefault(std::string_view key) {
    const auto& d = defaults();
    if (auto it = d.find(key); it != d.end()) return it->second;
    return std::nullopt;
}

std::optional<json> readSetting(db::Conn& book, std::string_view key,
                                std::optional<json> fallback) {
    // A caller-given fallback wins over the built-in default, which is looked up only when no
    // fallback is given: with no row, readSetting(book, "print.copies", json(5)) gives 5, not the
    // default 1.
    if (!fallback) fallback = settingDefault(key);
    const auto rows = book.select("SELECT value FROM settings WHERE key = ?", {key});
    if (rows.empty()) return fallback;
    // The discarded value marks text that did not decode. The next line treats it like a missing
    // row, so a stored '{broken' reads as the fallback or default instead of failing the caller,
    // as the test checks.
    const json value = decodeJson(rows[0]["value"].optText(), json(json::value_t::discarded));
    if (value.is_discarded()) return fallback;
    return value;
}

// An upsert keyed on key: a second write replaces value and updated_at instead of adding a row.
// The value is stored as dump() text, so the integer 3 is stored as "3".
void writeSetting(db::Conn& book, std::string_view key, const json& value, const Clock& clock) {
    book.execute(R"(
        INSERT INTO settings (key, value, updated_at)
        VALUES (?, ?, ?)
        ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at)",
                 {key, value.dump(), nowIso(clock)});
}

std::span<const FeatureSwitch> featureSwitches() { return kSwitches; }
std::span<const std::string_view> baseSwitches() { return kBase; }

// Keys come from the book's rows, not from kSwitches, so a switch with no row is missing from the
// map and at() on it throws.
std::map<std::string, bool> readSwitches(db::Conn& book) {
    std::map<std::string, bool> out;
    for (const auto& row : book.select("SELECT key, enabled FROM feature_switches"))
        out[row["key"].toText()] = row["enabled"].toInt() != 0;
    return out;
}

// The key is checked against kSwitches before the book is touched. This is an UPDATE, not an
// upsert: for a known key with no row, nothing changes and no error is raised.
void setSwitch(db::Conn& book, std::string_view key, bool on, const Clock& clock) {
    if (std::none_of(std::begin(kSwitches), std::end(kSwitches),
                     [key](const FeatureSwitch& s) { return s.key == key; }))
        throw std::invalid_argument("unknown feature switch: " + std::string(key));
    book.execute("UPDATE feature_switches SET enabled = ?, updated_at = ? WHERE key = ?",
                 {on, nowIso(clock), key});
}

}  // namespace app::company
