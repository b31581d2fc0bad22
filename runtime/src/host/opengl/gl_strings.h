// Texts the driver gives the game through glGetString.
#pragma once

#include <string>
#include <string_view>

#include "cpu/machine_state.h"

namespace host::opengl {

// The extensions the game is told of, whatever the driver has: the runtime
// serves these itself or through the OpenGL 1.1 functions.
inline constexpr std::string_view kOfferedGlExtensions =
    "GL_ARB_multitexture GL_EXT_texture_env_add GL_EXT_compiled_vertex_array "
    "GL_ARB_texture_env_combine GL_EXT_texture_env_combine";

inline constexpr std::size_t kLongestGuestGlText = 255;

// The driver's text as the game sees it: invalid UTF-8 replaced, cut to at
// most 255 bytes of UTF-8 between two characters, and one byte per
// character (the low 8 bits of its code point).
std::string guest_gl_text(std::string_view driver_text);

// The answer of glGetString for the guest, its name read from the call's
// argument on the guest stack: the offered extensions for GL_EXTENSIONS,
// 0 for no driver text, otherwise a new guest heap copy of the driver's
// text (one per call, never freed).
cpu::GuestAddress copy_gl_string_to_guest(cpu::MachineState& m, const unsigned char* driver_text);

}  // namespace host::opengl
