#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/errors.h"

namespace app::tax {

// Checked in this order; the first that applies is reported.
enum class GstinProblem {
    Empty,     // nothing but white space
    Length,    // not 15 characters
    Format,    // not the pattern of a GSTIN
    State,     // the first two digits are neither a state code nor "99"
    Checksum,  // the 15th character is not the check character of the first 14
};

struct GstinCheck {
    std::optional<GstinProblem> problem;  // nothing when the GSTIN is valid
    // The next three only when valid.
    std::string gstin;      // the 15 characters, upper case, without white space
    std::string stateCode;  // characters 1 and 2
    std::string pan;        // characters 3 to 12
    // Characters typed, white space not counted: the figure the length
    // message quotes.
    std::int64_t length = 0;

    bool valid() const { return !problem.has_value(); }
};

// Never throws: a wrong GSTIN is an answer, not an error. White space anywhere
// (including the no-break spaces that copying from a web page brings) is
// dropped and a to z taken as A to Z before any check.
GstinCheck validateGstin(std::string_view text);

// The `errors` text for a problem, for the form to show under the field:
//   gstinEmpty     "Type the GSTIN, or leave it empty for a customer without GST."
//   gstinLength    "A GSTIN has 15 letters and numbers. This one has {length}."
//   gstinFormat    "This GSTIN does not look right. Check each letter against the GST certificate."
//   gstinState     "The first two digits of this GSTIN are not a state code."
//   gstinChecksum  "One letter in this GSTIN is wrong. Check it against the GST certificate."
ErrorText gstinProblemText(GstinProblem problem, std::int64_t length);

}  // namespace app::tax
