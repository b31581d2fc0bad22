// Texts and memory blocks in guest memory, and the runtime's <string.h> and
// <ctype.h> routines (C locale). Nothing here reads or writes past the top of
// the 4 GiB space: a text that runs into it ends there.
#pragma once

#include <string>
#include <string_view>

#include "shared/crt/crt.h"

namespace crt {

inline constexpr u64 kSpaceTop = 0x1'0000'0000ull;

// Bytes that fit between `at` and the top of the space, at most `wanted`.
inline u32 room(Ptr at, u64 wanted) { return static_cast<u32>(std::min<u64>(wanted, kSpaceTop - at)); }

// Characters before the text's terminator.
u32 text_length(const Machine& m, Ptr text);
// At most `limit`.
u32 text_length(const Machine& m, Ptr text, u64 limit);
std::string read_text(const Machine& m, Ptr text);
// At most `limit` characters.
std::string read_text(const Machine& m, Ptr text, u32 limit);
// Writes the bytes (and a terminator when asked); returns how many bytes
// were stored, the terminator not counted.
u32 write_text(Machine& m, Ptr at, std::string_view bytes, bool terminate);

Ptr strchr(const Machine& m, Ptr text, i32 c);
Ptr strrchr(const Machine& m, Ptr text, i32 c);
Ptr strstr(const Machine& m, Ptr text, Ptr part);
Ptr strncpy(Machine& m, Ptr destination, Ptr source, u32 count);
i32 strncmp(const Machine& m, Ptr a, Ptr b, u32 count);
// Whether two texts are equal byte for byte, up to and with their zeros.
bool same_text(const Machine& m, Ptr a, Ptr b);
i32 stricmp(const Machine& m, Ptr a, Ptr b);
i32 strnicmp(const Machine& m, Ptr a, Ptr b, u32 count);
Ptr memmove(Machine& m, Ptr destination, Ptr source, u32 count);

// C locale: only A to Z are letters with a case.
inline i32 lower_case(i32 c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
inline i32 is_upper(i32 c) { return c >= 'A' && c <= 'Z' ? 1 : 0; }
inline bool is_space(i32 c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }
inline bool is_digit(i32 c) { return c >= '0' && c <= '9'; }

}  // namespace crt
