// The runtime's formatted output (the printf family) over guest arguments.
//
// Flags - + space # 0, width and precision (digits or *), sizes h l L, and
// the conversions d i u o x X c s p e E f g G; "%%" gives '%', and any other
// character after '%' is written as it is. The floating-point conversions
// follow the runtime's own: the value's first 17 significant digits, rounded
// half up at the precision, three exponent digits ("1.000000e+000"), and
// texts for infinities and NaNs ("1.#INF00", "-1.#IND00", "1.#QNAN0").
//
// The text goes to its destination as it is produced: padding and the zeros
// of a long precision by count, a text argument straight from guest memory,
// so that no width or precision costs host memory. A text longer than
// kMostCharacters can't be counted in an int: output stops there and the
// call gives -1, as when the destination takes no more.
#pragma once

#include <cstddef>
#include <string>

#include "shared/crt/crt.h"

namespace crt {

inline constexpr u64 kMostCharacters = 0x7fffffff;

// Where formatted text goes.
class Destination {
 public:
  virtual ~Destination() = default;
  // Stores the bytes; false when not all of them were taken (the text ends).
  virtual bool put(const char* bytes, std::size_t n) = 0;
  // `n` copies of `c`.
  virtual bool repeat(char c, u64 n);
  // `n` bytes of guest memory from `from`, read as they are written (a
  // destination that overlaps them sees what it has written already).
  virtual bool copy(const Machine& m, Ptr from, u64 n);
};

// Formats `format` (a guest text) with the arguments read in order into
// `out`: the number of characters, or -1 when the output stopped early.
i32 format_to(const Machine& m, Destination& out, Ptr format, VarArgs args);

// sprintf and vsprintf: the text and its terminator at `buffer`, with no
// bound but the top of the space; the number of characters, or -1 when the
// text ran into the top (what fits below it is written, without a
// terminator; a text that ends exactly at the top has none either).
i32 format_into(Machine& m, Ptr buffer, Ptr format, VarArgs args);
// _vsnprintf: at most `count` bytes; when the text and its terminator fit,
// both are written and the length returned; a text of exactly `count`
// characters is written without a terminator and its length returned;
// otherwise the first `count` characters and -1.
i32 format_into_bounded(Machine& m, Ptr buffer, u32 count, Ptr format, VarArgs args);

// A double as the runtime's e, f and g conversions write it, sign included
// (conversion 'e', 'E', 'f', 'g' or 'G'; `alternate` is the '#' flag).
std::string format_double(double value, char conversion, int precision, bool alternate = false);

}  // namespace crt
