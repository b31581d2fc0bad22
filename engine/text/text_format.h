// The engine's formatting into a fixed buffer: the C runtime's printf rules,
// with text past the buffer cut instead of written over what follows it.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

// Formats into `buffer` of `size` bytes (size >= 1): at most size - 1
// characters and a terminator. Returns the length of the whole formatted
// text, however much of it was kept.
i64 format_cut(Machine& m, Ptr buffer, u32 size, Ptr format, VarArgs args);

}  // namespace engine
