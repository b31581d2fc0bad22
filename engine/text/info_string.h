// Info strings: "\key\value" pairs of fewer than 1,024 characters in a
// caller's buffer, read, changed and walked in place.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

inline constexpr u32 kInfoStringLimit = 1024;  // an info string is shorter
inline constexpr Address kInfoValueBuffers = 0x66f2b8;  // two of kInfoValueSize bytes
inline constexpr u32 kInfoValueSize = 512;
inline constexpr Address kInfoValueSelector = 0x66f2b4;

GUEST_DECLARE(0x43dfa0, infostring_get, Cdecl, Ptr, (Ptr, Ptr));
GUEST_DECLARE(0x43e1b0, infostring_remove, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x43e3d0, infostring_set, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43e570, infostring_next_pair, Cdecl, void, (Ptr, Ptr, Ptr));

// Messages (texts of this runtime).
Address info_too_long_message();      // Com_Error code 1
Address info_bad_key_message();       // printed by infostring_remove
Address info_backslash_message();     // printed by infostring_set
Address info_semicolon_message();
Address info_quote_message();
Address info_exceeded_message();
Address info_missing_value();         // the constant empty text

}  // namespace engine
