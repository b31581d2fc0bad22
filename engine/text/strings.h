// The engine's bounded text operations, formatting and path helpers.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

// Static buffers of the formatters and the extension helper.
inline constexpr Address kRotatingFormatBuffers = 0x6672a8;  // two of kRotatingFormatSize bytes
inline constexpr u32 kRotatingFormatSize = 16384;
inline constexpr Address kRotatingFormatCounter = 0x66f6b8;
inline constexpr Address kExtensionBuffer = 0x66f2ac;  // 8 bytes
inline constexpr u32 kBoundedFormatTemporary = 65536;

GUEST_DECLARE(0x43d1a0, path_file_part, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x43d1e0, path_remove_extension, Cdecl, void, (Ptr, Ptr));
GUEST_DECLARE(0x43d220, path_extension, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x43d2b0, path_add_missing_extension, Cdecl, void, (Ptr, i32, Ptr));
GUEST_DECLARE(0x43d610, string_format_rotating, Cdecl, Ptr, (Ptr, VarArgs));
GUEST_DECLARE(0x43dc70, string_append_bounded, Cdecl, void, (Ptr, i32, Ptr));
GUEST_DECLARE(0x43dcd0, string_to_lower, Cdecl, Ptr, (Ptr));
GUEST_DECLARE(0x43dd10, string_copy_bounded, Cdecl, void, (Ptr, Ptr, i32));
GUEST_DECLARE(0x43dd60, string_icompare_n, Cdecl, i32, (Ptr, Ptr, i32));
GUEST_DECLARE(0x43de00, string_icompare, Cdecl, i32, (Ptr, Ptr));
GUEST_DECLARE(0x43de20, string_format_bounded, Cdecl, void, (Ptr, i32, Ptr, VarArgs));
GUEST_DECLARE(0x43deb0, path_to_forward_slashes, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43df10, string_strip_color_codes, Cdecl, Ptr, (Ptr));

// Messages the operations raise or print (texts of this runtime).
Address bounded_copy_null_source_message();
Address bounded_copy_bad_size_message();
Address bounded_append_overflow_message();
Address bounded_format_cut_message();  // (formatted length, size)

}  // namespace engine
