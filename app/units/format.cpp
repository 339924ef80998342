#include "app/units/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace app::units {
namespace {

constexpr std::string_view kRupeeSign = "\u20B9";
constexpr int kMaxDecimals = 20;
constexpr int kMaxScale = 18;

std::uint64_t magnitude(std::int64_t v) {
    // Unsigned negation is defined for INT64_MIN as well.
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

std::uint64_t powerOfTen(int n) {
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

std::string zeroPadded(std::uint64_t v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

// Joins an already rounded fixed-point text and decides its sign.
std::string finishNumber(bool negative, std::string_view whole, std::string fraction,
                         bool trimZeros) {
    const bool zero =
        std::all_of(whole.begin(), whole.end(), [](char c) { return c == '0'; }) &&
        std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; });
    if (trimZeros) {
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    }
    std::string out = negative && !zero ? "-" : "";
    out += groupDigits(whole);
    if (!fraction.empty()) out += "." + fraction;
    return out;
}

std::string formatScaled(bool negative, std::uint64_t mantissa, int scale, NumberFormat format) {
    scale = std::clamp(scale, 0, kMaxScale);
    const int decimals = std::clamp(format.decimals, 0, kMaxDecimals);
    std::uint64_t units = mantissa;  // in 1/10^kept
    const int kept = std::min(scale, decimals);
    if (decimals < scale) {
        const std::uint64_t d = powerOfTen(scale - decimals);
        const std::uint64_t r = units % d;
        units /= d;
        if (r >= d - r) ++units;
    }
    const std::uint64_t one = powerOfTen(kept);
    std::string fraction = kept == 0 ? std::string{} : zeroPadded(units % one, kept);
    fraction.append(static_cast<std::size_t>(decimals - kept), '0');
    return finishNumber(negative, std::to_string(units / one), std::move(fraction),
                        format.trimZeros);
}

// Adds one unit in the last place of a run of digits with at most one ".".
void incrementLastDigit(std::string& s) {
    for (auto it = s.rbegin(); it != s.rend(); ++it) {
        if (*it == '.') continue;
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    s.insert(s.begin(), '1');
}

}  // namespace

std::string groupDigits(std::string_view digits) {
    if (digits.size() <= 3) return std::string(digits);
    const std::string_view head = digits.substr(0, digits.size() - 3);
    std::string out;
    out.reserve(digits.size() + digits.size() / 2);
    for (std::size_t i = 0; i < head.size(); ++i) {
        // Pairs are counted from the right, so an odd head starts with one digit.
        if (i > 0 && (head.size() - i) % 2 == 0) out.push_back(',');
        out.push_back(head[i]);
    }
    out.push_back(',');
    out += digits.substr(digits.size() - 3);
    return out;
}

std::string formatNumber(double value, NumberFormat format) {
    if (!std::isfinite(value)) return "0";
    const int decimals = std::clamp(format.decimals, 0, kMaxDecimals);
    const double m = std::fabs(value);
    // Printing rounds an exact tie to even (2.5 → "2"); a shop expects "3".
    // A double is an exact tie at `decimals` places precisely when m × 2^(decimals+1)
    // is an odd integer (10^decimals brings only an odd factor 5^decimals), and
    // scaling by a power of two is exact, so the test needs no decimal arithmetic.
    const double scaled = std::ldexp(m, decimals + 1);
    const bool tie =
        std::isfinite(scaled) && scaled == std::floor(scaled) && std::fmod(scaled, 2.0) == 1.0;

    // Room for the 309 integer digits of the largest double and the fraction.
    std::array<char, 340> buf{};
    const int precision = tie ? decimals + 1 : decimals;
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), m, std::chars_format::fixed, precision);
    std::string text(buf.data(), res.ptr);
    if (tie) {
        // The tie printed exactly, ending in its "5": drop it and round up.
        text.pop_back();
        if (text.ends_with('.')) text.pop_back();
        incrementLastDigit(text);
    }
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string{} : text.substr(point + 1);
    return finishNumber(value < 0, whole, std::move(fraction), format.trimZeros);
}

std::string formatNumber(Decimal value, NumberFormat format) {
    return formatScaled(value.mantissa < 0, magnitude(value.mantissa), value.scale, format);
}

std::string formatMoney(Paise p, MoneyFormat format) {
    const std::uint64_t c = magnitude(p.count());
    std::uint64_t rupees = c / 100;
    const std::uint64_t fraction = c % 100;
    std::string body;
    bool zero = false;
    if (format.paise == PaiseMode::Never || (format.paise == PaiseMode::Auto && fraction == 0)) {
        if (format.paise == PaiseMode::Never && fraction >= 50) ++rupees;
        body = groupDigits(std::to_string(rupees));
        zero = rupees == 0;
    } else {
        body = groupDigits(std::to_string(rupees)) + "." + zeroPadded(fraction, 2);
        zero = c == 0;
    }
    const std::string_view symbol = format.symbol ? kRupeeSign : std::string_view{};
    std::string sign;
    if (!zero && format.sign != SignMode::None) {
        if (p.count() < 0) {
            sign = "-";
        } else if (format.sign == SignMode::PlusMinus) {
            sign = "+";
        }
    }
    return sign + std::string(symbol) + body;
}

std::string formatQuantity(MilliQty q, int decimals) {
    return formatNumber(Decimal{q.count(), 3}, {.decimals = decimals, .trimZeros = true});
}

std::string formatRate(BasisPoints r) {
    return formatNumber(Decimal{r.count(), 2}, {.decimals = 2, .trimZeros = true}) + "%";
}

std::string formatCompactMoney(Paise p, CompactWords words) {
    constexpr std::uint64_t kPaisePerLakh = 100'000 * 100;
    constexpr std::uint64_t kPaisePerCrore = 10'000'000 * 100;
    const std::uint64_t c = magnitude(p.count());
    const auto compact = [&](int scale, std::string_view word) {
        return std::string(p.count() < 0 ? "-" : "") + std::string(kRupeeSign) +
               formatScaled(false, c, scale, {.decimals = 2, .trimZeros = true}) + " " +
               std::string(word);
    };
    if (c >= kPaisePerCrore) return compact(9, words.crore);
    if (c >= kPaisePerLakh) return compact(7, words.lakh);
    return formatMoney(p, {.paise = PaiseMode::Never});
}

}  // namespace app::units
