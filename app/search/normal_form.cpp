#include "app/search/normal_form.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "app/core/utf8.h"

namespace app::search {
namespace {

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names are mostly plain ASCII; for them every step of the normal form comes
// down to lower-casing letters and digits and collapsing the rest, which is
// far cheaper than a round trip through UTF-16 and must give the same text.
std::string asciiNormalForm(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (char c : text) {
        if (!isAsciiAlnum(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        out.push_back(asciiLower(c));
    }
    return out;
}

icu::UnicodeString lowered(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    return u;
}

}  // namespace

std::string normalForm(std::string_view text) {
    if (utf8::isAscii(text)) return asciiNormalForm(text);

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) return asciiNormalForm(text);
    const icu::UnicodeString decomposed = nfkd->normalize(lowered(text), status);
    if (U_FAILURE(status)) return asciiNormalForm(text);

    constexpr std::uint32_t kKept = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    const char16_t* buffer = decomposed.getBuffer();
    const int32_t length = decomposed.length();
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(buffer, i, length, c);
        // Accents go without leaving a gap, so "café" stays one word.
        if (c >= 0x300 && c <= 0x36F) continue;
        if ((U_GET_GC_MASK(c) & kKept) == 0) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out.push_back(' ');
        gap = false;
        utf8::append(out, static_cast<char32_t>(c));
    }
    return out;
}

std::string codeForm(std::string_view text) {
    if (utf8::isAscii(text)) {
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            if (!utf8::isWhiteSpace(static_cast<unsigned char>(c))) out.push_back(asciiLower(c));
        }
        return out;
    }
    const icu::UnicodeString u = lowered(text);
    std::string out;
    out.reserve(text.size());
    const char16_t* buffer = u.getBuffer();
    const int32_t length = u.length();
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U16_NEXT(buffer, i, length, c);
        if (!utf8::isWhiteSpace(static_cast<char32_t>(c)))
            utf8::append(out, static_cast<char32_t>(c));
    }
    return out;
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        utf8::next(text, pos);
        ++count;
    }
    return count;
}

bool hasDevanagari(std::string_view text) {
    // U+0900 to U+097F are exactly the three-byte sequences E0 A4 xx and E0 A5 xx.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) == 0xE0) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if (second == 0xA4 || second == 0xA5) return true;
        }
    }
    return false;
}

}  // namespace app::search
