#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The India Post directory of PIN codes, shipped with the program: which
// district, state and post offices a PIN code belongs to, so that an address
// can be filled from its PIN.
namespace app::parties {

struct PincodeInfo {
    std::string pin;
    std::string district;                // empty when the table names no district for it
    std::string stateCode;               // GST state code, two digits ("07")
    std::vector<std::string> offices;    // post-office names, as the table orders them
    bool operator==(const PincodeInfo&) const = default;
};

// The directory as read from its text (the format is described in
// scripts/make-pincodes.py). Parsing is strict: a malformed file is refused
// whole rather than half-read, so that no PIN gives a wrong place.
class PincodeTable {
public:
    // Throws std::runtime_error naming the line when the text is malformed.
    static PincodeTable parse(std::string text);

    std::optional<PincodeInfo> find(std::uint32_t pin) const;
    std::size_t size() const { return m_rows.size(); }
    std::size_t districtCount() const { return m_districts.size(); }

private:
    struct Row {
        std::uint32_t pin;
        std::uint32_t district;
        std::uint32_t stateCode;
        std::uint32_t officesAt;  // the "|"-joined names, kept where they are in m_text
        std::uint32_t officesSize;
    };
    std::string m_text;
    std::vector<std::string> m_districts;
    std::vector<Row> m_rows;  // ascending by pin
};

// The PIN code typed, when it is one: six digits not starting with 0 once the
// white space around it is gone.
std::optional<std::uint32_t> parsePincode(std::string_view text);

// Looks PIN codes up in a table loaded on first use and then kept. When the
// load fails the lookup gives nothing and the next lookup loads again, so a
// passing fault never hides the directory for the rest of the run. Safe to
// call from any thread.
class PincodeDirectory {
public:
    // Gives the table's text or throws.
    using Source = std::function<std::string()>;

    explicit PincodeDirectory(Source source);

    std::optional<PincodeInfo> lookup(std::string_view text);

    // The table, loading it if need be; null when loading fails.
    std::shared_ptr<const PincodeTable> table();

private:
    Source m_source;
    std::mutex m_mutex;
    std::shared_ptr<const PincodeTable> m_table;
};

// The directory compiled into the program.
std::string_view embeddedPincodeText();

// `text` looked up in the directory compiled into the program.
std::optional<PincodeInfo> lookupPincode(std::string_view text);

}  // namespace app::parties
