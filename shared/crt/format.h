// The runtime's formatted output (the printf family) over guest arguments.
//
// Flags - + space # 0, width and precision (digits or *), sizes h l L, and
// the conversions d i u o x X c s p e E f g G; "%%" gives '%', and any other
// character after '%' is written as it is. The floating-point conversions
// follow the runtime's own: the value's first 17 significant digits, rounded
// half up at the precision, three exponent digits ("1.000000e+000"), and
// texts for infinities and NaNs ("1.#INF00", "-1.#IND00", "1.#QNAN0").
#pragma once

#include <string>

#include "shared/crt/crt.h"

namespace crt {

// The text of `format` (a guest text) with the arguments read in order.
std::string format_text(const Machine& m, Ptr format, VarArgs args);

// sprintf and vsprintf: the text and its terminator at `buffer`, with no
// bound of its own (only the top of the space stops it); the number of
// characters.
i32 format_into(Machine& m, Ptr buffer, Ptr format, VarArgs args);
// _vsnprintf: at most `count` bytes; when the text and its terminator fit,
// both are written and the length returned, otherwise the first `count`
// characters without a terminator and -1.
i32 format_into_bounded(Machine& m, Ptr buffer, u32 count, Ptr format, VarArgs args);

// A double as the runtime's e, f and g conversions write it, sign included
// (conversion 'e', 'E', 'f', 'g' or 'G'; `alternate` is the '#' flag).
std::string format_double(double value, char conversion, int precision, bool alternate = false);

}  // namespace crt
