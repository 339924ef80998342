/*
 * Checks a typed GSTIN in fixed stages and reports the first stage that fails. normalise turns the
 * raw text into upper-case characters with all white space removed, and counts characters rather
 * than bytes. validateGstin then tests that count, the character pattern, the state code against
 * the table in states, and finally the check character. It fills the state code and PAN only when
 * every stage passes. gstinProblemText maps each outcome to an error key and passes the count on
 * only for the length message.
 */
#include "app/tax/gstin.h"

#include <cstddef>

#include "app/tax/states.h"

namespace app::tax {
namespace {

// Both the character count and the byte count must equal this, because non-ASCII characters can
// make fifteen characters without making fifteen bytes.
constexpr std::size_t kGstinLength = 15;
// A character's position here is its value in the check sum: digits 0 to 9, then A as 10 up to Z
// as 35.
constexpr std::string_view kAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kNoStateCode = "99";

bool isAsciiSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Unicode White_Space outside ASCII.
bool isWideSpace(char32_t cp) {
    return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
           cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Length of the UTF-8 sequence a lead byte opens; a stray byte counts as one
// character so that the length message still gives a sensible figure.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    // Any lead of 0xE0 or above that is not a four-byte lead reaches this line, so 0xF8 to 0xFF
    // count as one byte; continuation bytes 0x80 to 0xBF fall through to the final 1.
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

// Assumes the bytes form a sequence of the length given; continuation bits are masked, not
// checked.
char32_t decode(std::string_view seq) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(seq[i]);
    };
    switch (seq.size()) {
        case 2:
            return (char32_t{byte(0)} & 0x1F) << 6 | (byte(1) & 0x3F);
        case 3:
            return (char32_t{byte(0)} & 0x0F) << 12 | (char32_t{byte(1)} & 0x3F) << 6 |
                   (byte(2) & 0x3F);
        case 4:
            return (char32_t{byte(0)} & 0x07) << 18 | (char32_t{byte(1)} & 0x3F) << 12 |
                   (char32_t{byte(2)} & 0x3F) << 6 | (byte(3) & 0x3F);
        default:
            return byte(0);
    }
}

struct Normalised {
    std::string text;
    std::int64_t characters = 0;
};

// Walks the text one character at a time. ASCII bytes are tested and upper-cased directly, and
// longer sequences are copied unchanged unless they decode to wide white space.
Normalised normalise(std::string_view typed) {
    Normalised out;
    std::size_t i = 0;
    while (i < typed.size()) {
        const auto lead = static_cast<unsigned char>(typed[i]);
        if (lead < 0x80) {
            ++i;
            if (isAsciiSpace(lead)) continue;
            out.text += (lead >= 'a' && lead <= 'z') ? static_cast<char>(lead - 'a' + 'A')
                                                     : static_cast<char>(lead);
            ++out.characters;
            continue;
        }
        std::size_t n = sequenceLength(lead);
        // A sequence cut off at the end of the text is taken one byte at a time, and each byte
        // counts as a character.
        if (n > typed.size() - i) n = 1;
        const std::string_view seq = typed.substr(i, n);
        i += n;
        // Only multi-byte sequences are decoded, so a stray single byte such as 0x85 is never
        // mistaken for the code point of the same value.
        if (n > 1 && isWideSpace(decode(seq))) continue;
        out.text += seq;
        ++out.characters;
    }
    return out;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// DD LLLLL DDDD L E Z C: state, PAN (five letters, four digits, a letter),
// entity number 1-9 or A-Z, the fixed Z, check character.
bool matchesPattern(std::string_view g) {
    // Reads g[0] to g[14] without a bounds check, because the caller passes only text already
    // found to be fifteen bytes.
    for (std::size_t i = 0; i < kGstinLength; ++i) {
        const char c = g[i];
        bool ok = false;
        if (i < 2 || (i >= 7 && i < 11))
            ok = isDigit(c);
        else if (i < 7 || i == 11)
            ok = isLetter(c);
        else if (i == 12)
            ok = (c >= '1' && c <= '9') || isLetter(c);
        else if (i == 13)
            ok = c == 'Z';
        else
            ok = isDigit(c) || isLetter(c);
        if (!ok) return false;
    }
    return true;
}

// The modulus-36 check character of the first 14 characters: weights 1 and 2
// alternating from the first, each product folded as quotient plus remainder.
char checkCharacter(std::string_view g) {
    std::size_t sum = 0;
    for (std::size_t i = 0; i < kGstinLength - 1; ++i) {
        // find cannot fail here, since the pattern check has already limited every character to
        // kAlphabet. For example, Z in an odd position gives 35 × 2 = 70, which folds to 1 + 34 =
        // 35.
        const std::size_t product = kAlphabet.find(g[i]) * (i % 2 == 0 ? 1 : 2);
        sum += product / 36 + product % 36;
    }
    // Gives the character that brings the total to a multiple of 36. When the sum already is one,
    // the outer % 36 turns 36 into 0 and the answer is '0'.
    return kAlphabet[(36 - sum % 36) % 36];
}

}  // namespace

GstinCheck validateGstin(std::string_view text) {
    GstinCheck check;
    Normalised n = normalise(text);
    // Set before any check so the length message can quote it, including 0 for empty input.
    check.length = n.characters;
    if (n.characters == 0) {
        check.problem = GstinProblem::Empty;
        return check;
    }
    if (n.characters != static_cast<std::int64_t>(kGstinLength)) {
        check.problem = GstinProblem::Length;
        return check;
    }
    // Fifteen characters but more bytes: something outside A-Z and 0-9.
    if (n.text.size() != kGstinLength || !matchesPattern(n.text)) {
        check.problem = GstinProblem::Format;
        return check;
    }
    const std::string_view state = std::string_view(n.text).substr(0, 2);
    // "99" skips the table lookup, since the table holds no such row.
    if (state != kNoStateCode && !findState(state)) {
        check.problem = GstinProblem::State;
        return check;
    }
    if (checkCharacter(n.text) != n.text[kGstinLength - 1]) {
        check.problem = GstinProblem::Checksum;
        return check;
    }
    check.stateCode = state;
    check.pan = n.text.substr(2, 10);
    // Moved last because state is a view into n.text, and both it and pan must be read out before
    // the text is moved.
    check.gstin = std::move(n.text);
    return check;
}

ErrorText gstinProblemText(GstinProblem problem, std::int64_t length) {
    switch (problem) {
        case GstinProblem::Empty:
            return {"gstinEmpty", {}};
        case GstinProblem::Length:
            return {"gstinLength", {{"length", length}}};
        case GstinProblem::Format:
            return {"gstinFormat", {}};
        case GstinProblem::State:
            return {"gstinState", {}};
        case GstinProblem::Checksum:
            return {"gstinChecksum", {}};
    }
    // Reached only for a value outside the enumerators, which falls back to the format message.
    return {"gstinFormat", {}};
}

}  // namespace app::tax
