#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/units/money.h"

namespace app::units {

struct NumberFormat {
    int decimals = 0;  // 0 to 20
    bool trimZeros = false;
};

// mantissa × 10^-scale, for formatting counts without passing through a
// double: Decimal{1500, 3} is 1.5. scale is 0 to 18.
struct Decimal {
    std::int64_t mantissa = 0;
    int scale = 0;
};

enum class PaiseMode {
    Always,  // ₹1,500.00
    Never,   // ₹1,500; the paise round the rupees half away from zero
    Auto,    // ₹1,500 but ₹1,500.50
};

enum class SignMode {
    Minus,      // -₹25.00, ₹25.00
    None,       // ₹25.00 for both
    PlusMinus,  // -₹25.00, +₹25.00
};

struct MoneyFormat {
    PaiseMode paise = PaiseMode::Always;
    SignMode sign = SignMode::Minus;
    bool symbol = true;
};

// The money formats that texts name in their placeholders.
inline constexpr MoneyFormat kInr{.paise = PaiseMode::Auto};
inline constexpr MoneyFormat kInr0{.paise = PaiseMode::Never};
inline constexpr MoneyFormat kInr2{};

// The user's language's words for 1,00,000 and 1,00,00,000.
struct CompactWords {
    std::string_view lakh = "lakh";
    std::string_view crore = "crore";
};

// Indian grouping of a run of digits: the last three together, then pairs,
// "9876543" → "98,76,543".
std::string groupDigits(std::string_view digits);

// Fixed-point with format.decimals digits, halves rounded away from zero on
// the double's exact value (2.5 → "3", but 1.005 is stored below the half
// and gives "1.00"), grouped, "-" only when the text is not zero. Not finite
// gives "0".
std::string formatNumber(double value, NumberFormat format = {});
// The same for an exact scaled count; halves away from zero on the exact
// decimal value.
std::string formatNumber(Decimal value, NumberFormat format = {});

// "₹98,76,543.21", "-₹25.00", "+₹25.00"; zero is never signed.
std::string formatMoney(Paise p, MoneyFormat format = {});
// Up to `decimals` places, trailing zeros dropped: 1500 → "1.5", 3000 → "3".
std::string formatQuantity(MilliQty q, int decimals = 3);
// "18%", "0.25%", "12.5%".
std::string formatRate(BasisPoints r);
// "₹12.5 lakh", "₹3.46 crore"; below one lakh the ordinary rounded form,
// so ₹99,999.60 is "₹1,00,000".
std::string formatCompactMoney(Paise p, CompactWords words = {});

}  // namespace app::units
