#include "app/units/parse.h"

#include <cstdint>
#include <string>

#include "app/core/utf8.h"

namespace app::units {
namespace {

constexpr char32_t kRupeeSign = 0x20B9;

// `text` without commas, `alsoDrop` and white space of every kind: copied
// figures (bank statements, PDFs, chat messages, our own formatted output
// pasted back) carry no-break, thin and em spaces and line breaks between
// and around the digits as often as a plain space.
std::string clean(std::string_view text, char32_t alsoDrop = 0) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = utf8::next(text, i);
        if (c == U',' || utf8::isWhiteSpace(c) || (alsoDrop != 0 && c == alsoDrop)) continue;
        out.append(text.substr(start, i - start));
    }
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads "-?digits*(.digits*)?" (at least one digit) as a count of
// 1/10^decimals, exactly. Going through a double would round twice (text to
// binary, binary to the count): past 15 significant digits that misses by a
// paisa ("52926588252413.97" became …398), and the 1e-9 allowance would lift
// a typed "0.0049999999995" to a paisa. Integers keep every digit typed.
std::optional<std::int64_t> parseScaled(std::string_view s, std::size_t decimals,
                                        std::int64_t max) {
    const bool negative = s.starts_with('-');
    if (negative) s.remove_prefix(1);
    const std::size_t point = s.find('.');
    const std::string_view whole = s.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : s.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    for (std::string_view part : {whole, fraction}) {
        for (char c : part) {
            if (!isDigit(c)) return std::nullopt;
        }
    }

    // Every step is checked against `max`, which leaves room for one more digit
    // (max × 10 + 9 fits in int64), so the loop itself cannot overflow.
    std::int64_t count = 0;
    const auto push = [&](char digit) {
        count = count * 10 + (digit - '0');
        return count <= max;
    };
    for (char c : whole) {
        if (!push(c)) return std::nullopt;
    }
    for (std::size_t i = 0; i < decimals; ++i) {
        const char digit = i < fraction.size() ? fraction[i] : '0';
        if (!push(digit)) return std::nullopt;
    }
    // The rest of the fraction is below one count; it is a half or more
    // exactly when its first digit is 5 or more.
    if (fraction.size() > decimals && fraction[decimals] >= '5') {
        ++count;
        if (count > max) return std::nullopt;
    }
    return negative ? -count : count;
}

bool startsWithNoCase(std::string_view s, std::string_view lowerPrefix) {
    if (s.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        const char c = s[i] >= 'A' && s[i] <= 'Z' ? static_cast<char>(s[i] - 'A' + 'a') : s[i];
        if (c != lowerPrefix[i]) return false;
    }
    return true;
}

// `s` read at `places` decimals, rounded there once, and given at the unit's
// `scale` (places ≤ scale). Rounding first to the scale and then to the
// places would round twice: 1.2345 at two places went 1.235, then 1.24.
std::optional<std::int64_t> parseAt(std::string_view s, int scale, int places, std::int64_t max) {
    if (places < 0 || places > scale) return std::nullopt;
    std::int64_t factor = 1;
    for (int i = places; i < scale; ++i) factor *= 10;
    const auto count = parseScaled(s, static_cast<std::size_t>(places), max / factor);
    if (!count) return std::nullopt;
    return *count * factor;
}

std::string amountText(std::string_view text) {
    std::string s = clean(text, kRupeeSign);
    // "Rs.5" is five rupees, so the longer prefix is taken first.
    if (startsWithNoCase(s, "rs.")) {
        s.erase(0, 3);
    } else if (startsWithNoCase(s, "rs")) {
        s.erase(0, 2);
    }
    return s;
}

std::string rateText(std::string_view text) {
    std::string s = clean(text);
    if (s.ends_with('%')) s.pop_back();
    return s;
}

}  // namespace

std::optional<Paise> parseAmount(std::string_view text) {
    return parseAmount(text, 2);
}

std::optional<Paise> parseAmount(std::string_view text, int places) {
    const auto count = parseAt(amountText(text), 2, places, kMaxPaise);
    if (!count) return std::nullopt;
    return Paise{*count};
}

std::optional<MilliQty> parseQuantity(std::string_view text) {
    return parseQuantity(text, 3);
}

std::optional<MilliQty> parseQuantity(std::string_view text, int places) {
    const auto count = parseAt(clean(text), 3, places, kMaxMilliQty);
    if (!count) return std::nullopt;
    return MilliQty{*count};
}

std::optional<BasisPoints> parseRate(std::string_view text) {
    return parseRate(text, 2);
}

std::optional<BasisPoints> parseRate(std::string_view text, int places) {
    const auto count = parseAt(rateText(text), 2, places, kMaxBasisPoints);
    if (!count) return std::nullopt;
    return BasisPoints{*count};
}

}  // namespace app::units
