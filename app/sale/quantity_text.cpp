#include "app/sale/quantity_text.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/core/utf8.h"
#include "app/search/arithmetic.h"

namespace app::sale {

namespace {

// Quantities are summed in trillionths of a unit, exact for any decimal
// number typed with up to 9 places times a factor of 1 or 1/1000.
__extension__ typedef __int128 Pico;
constexpr Pico kPicoPerUnit = 1'000'000'000'000;
constexpr Pico kPicoPerMilli = 1'000'000'000;

struct UnitWord {
    std::string_view word;
    Pico perUnit;  // picounits of the item's unit in one of these
};

constexpr std::array<UnitWord, 17> kUnitWords{{
    {"g", kPicoPerMilli},
    {"gm", kPicoPerMilli},
    {"gms", kPicoPerMilli},
    {"gram", kPicoPerMilli},
    {"grams", kPicoPerMilli},
    {"ml", kPicoPerMilli},
    {"ग्राम", kPicoPerMilli},
    {"ग्रा", kPicoPerMilli},
    {"kg", kPicoPerUnit},
    {"kgs", kPicoPerUnit},
    {"kilo", kPicoPerUnit},
    {"l", kPicoPerUnit},
    {"ltr", kPicoPerUnit},
    {"litre", kPicoPerUnit},
    {"liter", kPicoPerUnit},
    {"किलो", kPicoPerUnit},
    {"लीटर", kPicoPerUnit},
}};

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

bool isWordLetter(char32_t c) {
    // Devanagari letters, vowel signs and the virama all belong to the word:
    // "ग्राम" is ग + ् + र + ा + म.
    return (c >= 'a' && c <= 'z') || (c >= 0x0900 && c <= 0x097F);
}

std::string normalised(std::string_view text) {
    std::string out;
    for (char c : utf8::trimmed(text)) {
        if (c == ',') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

Pico picoOf(const search::ArithmeticValue& v, Pico perUnit) {
    return static_cast<Pico>(v.units) * perUnit +
           static_cast<Pico>(v.nanos) * (perUnit / 1'000'000'000);
}

// "1kg 250g": the text split into numbers each followed by a word, or
// nothing when it is not of that shape ("12*2", "2 x 3").
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> unitPieces(
    std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> pieces;
    std::size_t pos = 0;
    const auto at = [&](std::size_t& after) {
        after = pos;
        return utf8::next(text, after);
    };
    const auto skipWhile = [&](auto&& test) {
        std::size_t after = 0;
        while (pos < text.size() && test(at(after))) pos = after;
    };
    const auto isSpace = [](char32_t c) {
        return utf8::isWhiteSpace(c);
    };
    while (true) {
        skipWhile(isSpace);
        if (pos == text.size()) break;
        const std::size_t numberStart = pos;
        skipWhile([](char32_t c) { return isDigit(c) || c == '.'; });
        if (pos == numberStart) return std::nullopt;
        const std::string_view number = text.substr(numberStart, pos - numberStart);
        skipWhile(isSpace);
        const std::size_t wordStart = pos;
        skipWhile(isWordLetter);
        if (pos == wordStart) return std::nullopt;
        const std::string_view word = text.substr(wordStart, pos - wordStart);
        std::size_t after = 0;
        if (pos < text.size() && !isSpace(at(after))) return std::nullopt;
        pieces.emplace_back(number, word);
    }
    if (pieces.empty()) return std::nullopt;
    return pieces;
}

// The sum of the pieces; nothing when a number does not read or a word is
// not a known weight or volume, so "2 boxes" never becomes 2.
std::optional<Pico> sumOfPieces(
    const std::vector<std::pair<std::string_view, std::string_view>>& pieces) {
    Pico total = 0;
    for (const auto& [number, word] : pieces) {
        if (std::count(number.begin(), number.end(), '.') > 1 || number == ".") return std::nullopt;
        const auto value = search::evaluateArithmetic(number);
        const auto unit = std::find_if(kUnitWords.begin(), kUnitWords.end(),
                                       [&](const UnitWord& u) { return u.word == word; });
        if (!value || unit == kUnitWords.end()) return std::nullopt;
        total += picoOf(*value, unit->perUnit);
    }
    return total;
}

}  // namespace

MilliQty fitToUnit(MilliQty qty, int unitDecimals) {
    // A quantity typed above 0 never becomes 0, whatever the unit.
    if (unitDecimals >= 3) return std::max(qty, MilliQty{1});
    std::int64_t step = 1;
    for (int d = std::max(unitDecimals, 0); d < 3; ++d) step *= 10;
    const std::int64_t steps =
        std::max<std::int64_t>(units::mulDivHalfAway(qty.count(), 1, step), 1);
    return MilliQty{steps * step};
}

std::optional<MilliQty> parseQuantity(std::string_view typed, int unitDecimals) {
    const std::string text = normalised(typed);
    if (text.empty()) return std::nullopt;

    std::optional<Pico> pico;
    if (const auto pieces = unitPieces(text)) {
        pico = sumOfPieces(*pieces);
        if (!pico) return std::nullopt;
    } else if (const auto value = search::evaluateArithmetic(text)) {
        pico = picoOf(*value, kPicoPerUnit);
    } else {
        return std::nullopt;
    }
    if (*pico <= 0) return std::nullopt;
    // Half a thousandth and up rounds up; the bound keeps every quantity
    // within what the books accept.
    const Pico milli = (*pico + kPicoPerMilli / 2) / kPicoPerMilli;
    if (milli > kMaxMilliQty) return std::nullopt;
    return fitToUnit(MilliQty{static_cast<std::int64_t>(milli)}, unitDecimals);
}

MilliQty capToReturnable(MilliQty qty, std::optional<MilliQty> maxQty) {
    return maxQty && qty > *maxQty ? *maxQty : qty;
}

}  // namespace app::sale
