// The runtime's mathematics as its callers see it: results in double,
// left unrounded on the x87 stack.
#pragma once

#include <cmath>

#include "shared/crt/crt.h"

namespace crt {

// The arc sine and arc cosine through the two-argument arc tangent, as the
// runtime computes them: out of [-1, 1] the square root makes them NaN.
inline double arc_sine(double x) { return std::atan2(x, std::sqrt((1 - x) * (1 + x))); }
inline double arc_cosine(double x) { return std::atan2(std::sqrt((1 - x) * (1 + x)), x); }

}  // namespace crt
