#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small UTF-8 helpers shared by the core; ICU is kept for the work that needs
// its tables (case, normalisation, collation).
namespace app::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// The code point starting at text[pos], advancing pos past it. A malformed or
// truncated sequence reads as U+FFFD and advances one byte, so a pasted
// fragment of bad bytes can never stall a loop.
char32_t next(std::string_view text, std::size_t& pos);

void append(std::string& out, char32_t cp);

// White space: tabs and line breaks, the Unicode space separators and the
// byte-order mark, all of which a pasted figure or code may carry.
constexpr bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Well-formed UTF-8 throughout: no stray or truncated bytes, overlong forms,
// surrogates or code points past U+10FFFF.
bool isValidUtf8(std::string_view text);

// Without the white space (above) at either end: a name or code as typed or pasted.
std::string trimmed(std::string_view text);

inline bool isAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace app::utf8
