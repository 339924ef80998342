/*
 * Holds the fixed GST state table and looks rows up by code. Codes are first put in a common form,
 * trimmed of ASCII white space at both ends and padded to two digits, then matched by a linear
 * search over the rows.
 */
#include "app/tax/states.h"

#include <algorithm>
#include <array>

namespace app::tax {
namespace {

// Kept in ascending code order, which the tests check and states() hands out as is.
constexpr std::array<State, 37> kStates{{
    {"01", "Jammu and Kashmir", "जम्मू और कश्मीर", "JK"},
    {"02", "Himachal Pradesh", "हिमाचल प्रदेश", "HP"},
    {"03", "Punjab", "पंजाब", "PB"},
    {"04", "Chandigarh", "चंडीगढ़", "CH"},
    {"05", "Uttarakhand", "उत्तराखंड", "UK"},
    {"06", "Haryana", "हरियाणा", "HR"},
    {"07", "Delhi", "दिल्ली", "DL"},
    {"08", "Rajasthan", "राजस्थान", "RJ"},
    {"09", "Uttar Pradesh", "उत्तर प्रदेश", "UP"},
    {"10", "Bihar", "बिहार", "BR"},
    {"11", "Sikkim", "सिक्किम", "SK"},
    {"12", "Arunachal Pradesh", "अरुणाचल प्रदेश", "AR"},
    {"13", "Nagaland", "नागालैंड", "NL"},
    {"14", "Manipur", "मणिपुर", "MN"},
    {"15", "Mizoram", "मिज़ोरम", "MZ"},
    {"16", "Tripura", "त्रिपुरा", "TR"},
    {"17", "Meghalaya", "मेघालय", "ML"},
    {"18", "Assam", "असम", "AS"},
    {"19", "West Bengal", "पश्चिम बंगाल", "WB"},
    {"20", "Jharkhand", "झारखंड", "JH"},
    {"21", "Odisha", "ओडिशा", "OD"},
    {"22", "Chhattisgarh", "छत्तीसगढ़", "CG"},
    {"23", "Madhya Pradesh", "मध्य प्रदेश", "MP"},
    {"24", "Gujarat", "गुजरात", "GJ"},
    {"26", "Dadra and Nagar Haveli and Daman and Diu", "दादरा और नगर हवेली और दमन और दीव", "DH"},
    {"27", "Maharashtra", "महाराष्ट्र", "MH"},
    {"29", "Karnataka", "कर्नाटक", "KA"},
    {"30", "Goa", "गोवा", "GA"},
    {"31", "Lakshadweep", "लक्षद्वीप", "LD"},
    {"32", "Kerala", "केरल", "KL"},
    {"33", "Tamil Nadu", "तमिलनाडु", "TN"},
    {"34", "Puducherry", "पुडुचेरी", "PY"},
    {"35", "Andaman and Nicobar Islands", "अंडमान और निकोबार द्वीप समूह", "AN"},
    {"36", "Telangana", "तेलंगाना", "TS"},
    {"37", "Andhra Pradesh", "आंध्र प्रदेश", "AP"},
    {"38", "Ladakh", "लद्दाख", "LA"},
    {"97", "Other Territory", "अन्य क्षेत्र", "OT"},
}};

// ASCII white space only; other Unicode spaces are not trimmed from state codes.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::span<const State> states() {
    return kStates;
}

std::string normaliseStateCode(std::string_view code) {
    while (!code.empty() && isSpace(code.front())) code.remove_prefix(1);
    while (!code.empty() && isSpace(code.back())) code.remove_suffix(1);
    std::string padded(code);
    // Only a single character is padded, so "7" becomes "07", while "007" or "ABC" come back
    // unchanged and match no row.
    if (!padded.empty() && padded.size() < 2) padded.insert(0, 2 - padded.size(), '0');
    return padded;
}

std::optional<State> findState(std::string_view code) {
    const std::string key = normaliseStateCode(code);
    // Empty or all-space input returns nothing without searching.
    if (key.empty()) return std::nullopt;
    const auto it =
        std::find_if(kStates.begin(), kStates.end(), [&](const State& s) { return s.code == key; });
    if (it == kStates.end()) return std::nullopt;
    // The State returned holds views into the table's string literals, which live for the whole
    // program.
    return *it;
}

}  // namespace app::tax
