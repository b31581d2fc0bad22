// Numbers from texts and the runtime's formatted scan (sscanf).
#pragma once

#include <string_view>

#include "shared/crt/crt.h"

namespace crt {

// atol: white space skipped, an optional sign, decimal digits (wrapping
// modulo 2^32); 0 when no digit follows.
i32 text_to_long(std::string_view text);
// atof: white space skipped, then an optional sign, digits with an optional
// fraction and an optional exponent (e or E); 0 when the text does not begin
// with a number. No hexadecimal, infinity or NaN forms.
double text_to_double(std::string_view text);

// The length of the decimal number at the start of `text` (after no white
// space), at most `limit` characters; 0 when there is none.
std::size_t number_length(std::string_view text, std::size_t limit);

// sscanf: conversions d i u o x X e E f g G s c [ n and %%, with '*' to
// skip the assignment, a width, and sizes h (16-bit integers) and l / L
// (doubles). The number of values stored, or -1 when the text ended before
// the first conversion.
i32 scan_text(Machine& m, Ptr text, Ptr format, VarArgs addresses);

}  // namespace crt
