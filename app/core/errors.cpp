/*
 * Maps a caught failure to the key of an `errors` text and the values for its placeholders. An
 * AppError brings its own key and values, and a PostingError's problem code is looked up in a
 * fixed table. Any other exception's message is lower-cased and searched for known phrases. The
 * exception_ptr overload rethrows to reach the typed overload; an empty pointer, or anything that
 * is not a std::exception, reads as "generic".
 */
#include "app/core/errors.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace app {

namespace {

// Lower-cases byte by byte; the cast to unsigned char keeps bytes above 0x7F from reaching
// std::tolower as negative values.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Several codes share a key: "lines-total-mismatch" reads as "unbalanced", and any "negative-"
// code, such as "negative-qty", reads as "negativeValue".
std::string keyForProblem(const std::string& problem) {
    if (problem == "unbalanced" || problem == "lines-total-mismatch") return "unbalanced";
    if (problem == "zero-amount") return "zeroAmount";
    if (problem == "same-ledger") return "sameLedger";
    if (problem == "walkin-unpaid") return "walkinUnpaid";
    if (problem == "overpaid-walkin") return "overpaid";
    if (problem.starts_with("negative-")) return "negativeValue";
    if (problem == "date-in-other-year") return "dateInOtherYear";
    if (problem == "amount-too-large") return "amountTooLarge";
    if (problem == "version-mismatch" || problem == "nothing-to-restore") return "changedMeanwhile";
    return "generic";
}

// The phrases are tried in order and the first match wins, so "database or disk is full" gives
// "diskFull".
std::string keyForMessage(std::string_view message) {
    const std::string m = lower(message);
    if (has(m, "disk") && has(m, "full")) return "diskFull";
    if (has(m, "database is locked") || has(m, "busy")) return "busy";
    if (has(m, "financial year is locked")) return "yearLocked";
    // Both words are needed: "unique constraint failed: items.barcode" matches, but a unique
    // failure on another column stays generic.
    if (has(m, "unique") && has(m, "barcode")) return "duplicateBarcode";
    return "generic";
}

}  // namespace

ErrorText errorText(const std::exception& e) {
    if (const auto* a = dynamic_cast<const AppError*>(&e)) return {a->key(), a->args()};
    // The problem's detail is not passed on, so these texts take no values.
    if (const auto* p = dynamic_cast<const PostingError*>(&e)) return {keyForProblem(p->problem()), {}};
    return {keyForMessage(e.what()), {}};
}

ErrorText errorText(const std::exception_ptr& e) {
    try {
        // An empty pointer skips the rethrow and falls through to "generic".
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return errorText(ex);
    } catch (...) {
    }
    return {"generic", {}};
}

}  // namespace app
