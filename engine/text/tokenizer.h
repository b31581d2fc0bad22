// The engine's two text tokenizers and their skipping helpers. Both read
// through a caller-owned text position (a guest pointer variable passed by
// its address) and leave the token in one shared buffer.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

inline constexpr Address kTokenBuffer = 0xa9ff80;
inline constexpr u32 kTokenBufferSize = 1024;

GUEST_DECLARE(0x43d660, text_read_token_ext, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x43d8d0, text_skip_rest_of_line, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43d920, text_skip_braced_section, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43d990, text_read_token_counted, Cdecl, Ptr, (Ptr, i32));
GUEST_DECLARE(0x43dc00, text_skip_blanks, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x43dc50, text_read_token, Cdecl, Ptr, (Ptr));

// The constant empty token of text_read_token_ext.
Address empty_token();

}  // namespace engine
