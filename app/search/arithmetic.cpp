#include "app/search/arithmetic.h"

#include <limits>
#include <vector>

#include "app/core/utf8.h"

#if !defined(__SIZEOF_INT128__)
#error "app/search needs a compiler with __int128"
#endif

namespace app::search {
namespace {

__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

// Numerators and denominators stay at or below 10^36: far past anything typed
// into a shop's field, and with room below the 128-bit edge for the digit-by-
// digit rounding at the end. A sum that needs more is refused, as a double
// calculator would give up on an infinite result.
constexpr Int128 kLimit = [] {
    Int128 v = 1;
    for (int i = 0; i < 36; ++i) v *= 10;
    return v;
}();

UInt128 magnitude(Int128 v) {
    return v < 0 ? UInt128(0) - static_cast<UInt128>(v) : static_cast<UInt128>(v);
}

UInt128 gcd(UInt128 a, UInt128 b) {
    while (b != 0) {
        const UInt128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// An exact fraction in lowest terms with a positive denominator. Typed sums
// are decimal and percentages divide by 100, so a binary double would round
// the very figures a bill shows: 10000000000000.01 × 3 comes out as
// …0.03125. Fractions keep 1/3 × 3 equal to 1 as well.
struct Fraction {
    Int128 num = 0;
    Int128 den = 1;
};

std::optional<Fraction> reduced(Int128 num, Int128 den) {
    if (den == 0) return std::nullopt;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const UInt128 g = gcd(magnitude(num), magnitude(den));
    if (g > 1) {
        num /= static_cast<Int128>(g);
        den /= static_cast<Int128>(g);
    }
    if (magnitude(num) > static_cast<UInt128>(kLimit) || den > kLimit) return std::nullopt;
    return Fraction{num, den};
}

std::optional<Int128> mul(Int128 a, Int128 b) {
    Int128 r = 0;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

std::optional<Fraction> add(const Fraction& a, const Fraction& b) {
    const auto g =
        static_cast<Int128>(gcd(static_cast<UInt128>(a.den), static_cast<UInt128>(b.den)));
    const auto den = mul(a.den / g, b.den);
    const auto left = mul(a.num, b.den / g);
    const auto right = mul(b.num, a.den / g);
    if (!den || !left || !right) return std::nullopt;
    Int128 num = 0;
    if (__builtin_add_overflow(*left, *right, &num)) return std::nullopt;
    return reduced(num, *den);
}

std::optional<Fraction> multiply(const Fraction& a, const Fraction& b) {
    // Cancelling across first keeps the products small.
    // Denominators are at least 1, so neither divisor can be 0.
    const auto g1 = static_cast<Int128>(gcd(magnitude(a.num), static_cast<UInt128>(b.den)));
    const auto g2 = static_cast<Int128>(gcd(magnitude(b.num), static_cast<UInt128>(a.den)));
    const auto num = mul(a.num / g1, b.num / g2);
    const auto den = mul(a.den / g2, b.den / g1);
    if (!num || !den) return std::nullopt;
    return reduced(*num, *den);
}

std::optional<Fraction> divide(const Fraction& a, const Fraction& b) {
    if (b.num == 0) return std::nullopt;
    // The reciprocal keeps its denominator positive, as multiply expects.
    return multiply(a, b.num < 0 ? Fraction{-b.den, -b.num} : Fraction{b.den, b.num});
}

// "12.50" → 25/2. Leading zeros of the whole part and trailing zeros of the
// fraction carry no value, so they cannot push a pasted "1.000000…" past the
// limit.
std::optional<Fraction> parseNumber(std::string_view digits) {
    const std::size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : digits.substr(point + 1);
    while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    Int128 num = 0;
    Int128 den = 1;
    for (char c : whole) {
        num = num * 10 + (c - '0');
        if (num > kLimit) return std::nullopt;
    }
    for (char c : fraction) {
        num = num * 10 + (c - '0');
        den *= 10;
        if (num > kLimit || den > kLimit) return std::nullopt;
    }
    return reduced(num, den);
}

enum class Mark {
    Plain,
    Percent,  // written with a trailing %: added to or taken from the running value
};

struct Term {
    Fraction value;
    Mark mark = Mark::Plain;
};

struct Piece {
    char op = 0;  // 0 for a number
    Fraction number;
};

// Recursive descent over the pieces. Only brackets recurse (signs are counted
// in a loop), and they are capped, so no input can exhaust the stack.
class Parser {
public:
    explicit Parser(const std::vector<Piece>& pieces) : m_pieces(pieces) {}

    std::optional<Fraction> parseAll() {
        auto value = expression(0);
        if (!value || m_pos != m_pieces.size()) return std::nullopt;
        return value;
    }

private:
    char peek() const { return m_pos < m_pieces.size() ? m_pieces[m_pos].op : '\0'; }
    bool atNumber() const { return m_pos < m_pieces.size() && m_pieces[m_pos].op == 0; }

    std::optional<Fraction> expression(int depth) {
        auto first = term(depth);
        if (!first) return std::nullopt;
        Fraction running = first->value;
        while (peek() == '+' || peek() == '-') {
            const char op = m_pieces[m_pos++].op;
            auto next = term(depth);
            if (!next) return std::nullopt;
            std::optional<Fraction> change = next->value;
            if (next->mark == Mark::Percent) change = multiply(running, next->value);
            if (!change) return std::nullopt;
            if (op == '-') change->num = -change->num;
            auto sum = add(running, *change);
            if (!sum) return std::nullopt;
            running = *sum;
        }
        return running;
    }

    std::optional<Term> term(int depth) {
        auto first = factor(depth);
        if (!first) return std::nullopt;
        if (peek() != '*' && peek() != '/') return first;
        Fraction value = first->value;
        while (peek() == '*' || peek() == '/') {
            const char op = m_pieces[m_pos++].op;
            auto next = factor(depth);
            if (!next) return std::nullopt;
            auto product = op == '*' ? multiply(value, next->value) : divide(value, next->value);
            if (!product) return std::nullopt;
            value = *product;
        }
        return Term{value, Mark::Plain};
    }

    std::optional<Term> factor(int depth) {
        auto value = unary(depth);
        if (!value) return std::nullopt;
        if (peek() != '%') return Term{*value, Mark::Plain};
        ++m_pos;
        auto share = divide(*value, Fraction{100, 1});
        if (!share) return std::nullopt;
        return Term{*share, Mark::Percent};
    }

    std::optional<Fraction> unary(int depth) {
        bool negative = false;
        while (peek() == '-' || peek() == '+') {
            if (m_pieces[m_pos].op == '-') negative = !negative;
            ++m_pos;
        }
        std::optional<Fraction> value;
        if (atNumber()) {
            value = m_pieces[m_pos++].number;
        } else if (peek() == '(') {
            if (depth + 1 > kMaxArithmeticNesting) return std::nullopt;
            ++m_pos;
            // A bracket closes a value: "(18%)" is the number 0.18, not a
            // percentage of what stands before it.
            value = expression(depth + 1);
            if (!value || peek() != ')') return std::nullopt;
            ++m_pos;
        } else {
            return std::nullopt;
        }
        if (negative) value->num = -value->num;
        return value;
    }

    const std::vector<Piece>& m_pieces;
    std::size_t m_pos = 0;
};

bool isDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// The typed text with the rewriting applied: × x X → *, ÷ → /, − – → -, and
// commas, rupee signs and white space gone. Nothing past the length cap.
std::optional<std::u32string> rewritten(std::string_view text) {
    std::u32string out;
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (++count > kMaxArithmeticLength) return std::nullopt;
        const char32_t c = utf8::next(text, pos);
        if (c == U'\u00D7' || c == U'x' || c == U'X') {
            out.push_back(U'*');
        } else if (c == U'\u00F7') {
            out.push_back(U'/');
        } else if (c == U'\u2212' || c == U'\u2013') {
            out.push_back(U'-');
        } else if (c != U',' && c != U'\u20B9' && !utf8::isWhiteSpace(c)) {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::vector<Piece>> piecesOf(const std::u32string& text) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = text[i];
        if (isDigit(c) || c == U'.') {
            std::string digits;
            int points = 0;
            for (; i < text.size() && (isDigit(text[i]) || text[i] == U'.'); ++i) {
                if (text[i] == U'.') ++points;
                digits.push_back(static_cast<char>(text[i]));
            }
            if (points > 1 || digits == ".") return std::nullopt;
            auto number = parseNumber(digits);
            if (!number) return std::nullopt;
            pieces.push_back(Piece{0, *number});
            continue;
        }
        if (std::u32string_view(U"+-*/%()").find(c) == std::u32string_view::npos)
            return std::nullopt;
        pieces.push_back(Piece{static_cast<char>(c), {}});
        ++i;
    }
    if (pieces.empty()) return std::nullopt;
    return pieces;
}

// value rounded half away from zero to `decimals` places as a count of
// 10^-decimals, by long division so the remainder never overflows.
std::optional<Int128> scaled(const Fraction& value, int decimals) {
    const UInt128 den = static_cast<UInt128>(value.den);
    const UInt128 mag = magnitude(value.num);
    UInt128 count = mag / den;
    // The whole part must fit the result; checking it first also keeps the
    // count below 2^127 through the decimals.
    if (count > static_cast<UInt128>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    UInt128 rest = mag % den;
    for (int i = 0; i < decimals; ++i) {
        rest *= 10;  // rest < den ≤ 10^36, so this stays far below 2^127
        count = count * 10 + rest / den;
        rest %= den;
    }
    if (rest * 2 >= den) ++count;
    const auto signedCount = static_cast<Int128>(count);
    return value.num < 0 ? -signedCount : signedCount;
}

constexpr std::int64_t kNanosPerUnit = 1'000'000'000;

std::int64_t pow10(int n) {
    std::int64_t v = 1;
    for (int i = 0; i < n; ++i) v *= 10;
    return v;
}

}  // namespace

std::optional<units::Decimal> ArithmeticValue::rounded(int decimals) const {
    if (decimals < 0 || decimals > 9) return std::nullopt;
    const std::int64_t step = pow10(9 - decimals);
    // nanos / step, halves away from zero; the sign of nanos is the value's.
    std::int64_t part = nanos / step;
    const std::int64_t rest = nanos % step;
    if (2 * (rest < 0 ? -rest : rest) >= step) part += nanos < 0 ? -1 : 1;
    std::int64_t mantissa = 0;
    if (__builtin_mul_overflow(units, pow10(decimals), &mantissa) ||
        __builtin_add_overflow(mantissa, part, &mantissa))
        return std::nullopt;
    return units::Decimal{mantissa, decimals};
}

std::string ArithmeticValue::toString() const {
    const bool negative = units < 0 || nanos < 0;
    std::string out = negative ? "-" : "";
    const std::uint64_t whole =
        units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    out += std::to_string(whole);
    if (nanos != 0) {
        std::string fraction = std::to_string(nanos < 0 ? -nanos : nanos);
        fraction.insert(0, 9 - fraction.size(), '0');
        while (fraction.back() == '0') fraction.pop_back();
        out += '.' + fraction;
    }
    return out;
}

double ArithmeticValue::toDouble() const {
    return static_cast<double>(units) + static_cast<double>(nanos) / kNanosPerUnit;
}

bool looksLikeArithmetic(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    // Trim white space at both ends, as the field sees it.
    while (begin < end) {
        std::size_t pos = begin;
        if (!utf8::isWhiteSpace(utf8::next(text, pos))) break;
        begin = pos;
    }
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        std::size_t pos = start;
        if (!utf8::isWhiteSpace(utf8::next(text, pos))) break;
        end = start;
    }
    std::string_view s = text.substr(begin, end - begin);
    if (s.starts_with('-')) s.remove_prefix(1);
    if (s.find_first_of("()") != std::string_view::npos) return true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') continue;
        std::size_t pos = i + 1;
        char32_t c = 0;
        do {
            if (pos >= s.size()) return false;
            c = utf8::next(s, pos);
        } while (utf8::isWhiteSpace(c));
        if (std::u32string_view(U"+-*/\u00D7\u00F7x%").find(c) != std::u32string_view::npos)
            return true;
    }
    return false;
}

std::optional<ArithmeticValue> evaluateArithmetic(std::string_view text) {
    const auto plain = rewritten(text);
    if (!plain) return std::nullopt;
    const auto pieces = piecesOf(*plain);
    if (!pieces) return std::nullopt;
    const auto value = Parser(*pieces).parseAll();
    if (!value) return std::nullopt;
    const auto nanos = scaled(*value, 9);
    if (!nanos) return std::nullopt;
    const Int128 units = *nanos / kNanosPerUnit;
    // Rounding the last nano up can carry past the int64 edge.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (units > kMax || units < -kMax) return std::nullopt;
    return ArithmeticValue{static_cast<std::int64_t>(units),
                           static_cast<std::int32_t>(*nanos % kNanosPerUnit)};
}

namespace {

template <class Unit>
std::optional<Unit> asUnit(const ArithmeticValue& value, int decimals, std::int64_t max) {
    const auto count = value.rounded(decimals);
    if (!count || count->mantissa > max || count->mantissa < -max) return std::nullopt;
    return Unit{count->mantissa};
}

}  // namespace

std::optional<Paise> asPaise(const ArithmeticValue& value) {
    return asUnit<Paise>(value, 2, kMaxPaise);
}

std::optional<MilliQty> asMilliQty(const ArithmeticValue& value) {
    return asUnit<MilliQty>(value, 3, kMaxMilliQty);
}

std::optional<BasisPoints> asBasisPoints(const ArithmeticValue& value) {
    return asUnit<BasisPoints>(value, 2, kMaxBasisPoints);
}

}  // namespace app::search
