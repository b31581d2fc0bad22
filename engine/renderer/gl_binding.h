// The OpenGL library binding and its call log: entries other renderer code
// calls.
#pragma once

#include "cpu/guest.h"

namespace engine {

using namespace guest;

GUEST_DECLARE(0x465080, gl_load_library, Cdecl, u32, (Ptr));
GUEST_DECLARE(0x4647e0, gl_unload_library, Cdecl, void, ());
GUEST_DECLARE(0x467270, gl_set_logging, Cdecl, void, (i32));
GUEST_DECLARE(0x4690b0, gl_log_mode_text, Cdecl, Ptr, (u32));

}  // namespace engine

namespace engine::renderer {

using namespace guest;

// Import slots of the engine executable.
inline constexpr Address kImportGetSystemDirectoryA = 0x4d51ac;
inline constexpr Address kImportLoadLibraryA = 0x4d5088;
inline constexpr Address kImportGetProcAddress = 0x4d5084;
inline constexpr Address kImportFreeLibrary = 0x4d50a4;

// The record word of the console variable that counts the call log down.
inline constexpr Address kLogCountVariable = 0xd3e408;

}  // namespace engine::renderer
