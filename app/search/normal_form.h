#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app::search {

// The form every name, alias and query is compared in: lower-cased, NFKD,
// Latin accents (U+0300 to U+036F) dropped, every run of characters that are
// not letters, marks or digits turned into one space, trimmed. "Chāwal (5 KG)"
// gives "chawal 5 kg"; Devanagari vowel signs and virama are marks and stay.
std::string normalForm(std::string_view text);

// The form codes (SKU, barcode, phone, GSTIN, bill number) are matched in:
// lower-cased with every white space character removed, nothing else touched,
// so "27AB CDE1234" and "27abcde1234" meet but "#12" and "12" do not.
std::string codeForm(std::string_view text);

// Characters as the user counts them: code points of UTF-8 text.
std::size_t codePointCount(std::string_view text);

// True when the text holds a Devanagari code point (U+0900 to U+097F).
bool hasDevanagari(std::string_view text);

}  // namespace app::search
