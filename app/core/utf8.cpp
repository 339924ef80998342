/*
 * Decodes UTF-8 one code point at a time, encodes code points back, and validates and trims text
 * built on that decoder. Any bad sequence reads as U+FFFD and advances one byte, and every other
 * function leans on that.
 */
#include "app/core/utf8.h"

namespace app::utf8 {

char32_t next(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[i]);
    };
    // Precondition: pos < text.size().
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        // The lead byte gives the length and the smallest value that length may carry: C3 A9
        // decodes to (0x03<<6)|0x29 = 0xE9.
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte or a byte from F8 upward cannot start a sequence.
        ++pos;
        return kReplacement;
    }
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so the next call rereads the offending byte as its
            // own lead.
            ++pos;
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates are not characters; refusing them keeps
    // two spellings of one text from comparing different.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        // For example, C0 80 decodes to 0, which is below 0x80 and is refused.
        ++pos;
        return kReplacement;
    }
    pos += length;
    return cp;
}

bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        // next() reads a malformed sequence as U+FFFD in one byte; a real
        // U+FFFD takes three.
        if (next(text, pos) == kReplacement && pos - start != 3) return false;
    }
    return true;
}

// Picks the length by the same ranges next() uses; the caller passes a code point below U+110000.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Malformed bytes read as U+FFFD, which is not white space, so they stop the trimming.
std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        if (!isWhiteSpace(next(text, pos))) {
            begin = at;
            break;
        }
        // For text made only of white space, begin ends at the size and the result is empty.
        begin = pos;
    }
    // Back from the end: find the last code point that is not white space.
    std::size_t lastEnd = begin;
    // Scans forward and keeps the end of the last non-white code point; " ab" followed by U+00A0
    // gives begin 1 and lastEnd 3, so the result is "ab".
    for (std::size_t pos = begin; pos < end;) {
        if (!isWhiteSpace(next(text, pos))) lastEnd = pos;
    }
    return std::string(text.substr(begin, lastEnd - begin));
}

}  // namespace app::utf8
