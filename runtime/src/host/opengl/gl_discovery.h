// How the game finds its OpenGL: the names GetProcAddress and
// wglGetProcAddress answer for "opengl32" (the runtime's own wrapped names
// first, then the forwarding functions), the context and pixel-format calls
// around the window's one OpenGL context, and gdi32's pixel-format names.
//
// The game's wglCreateContext makes no context: the window's context
// exists already; it installs the context's function lookup, which every
// call that reaches the driver needs.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/mod/host_state.h"
#include "host/mod/imports.h"

namespace host::opengl {

inline constexpr std::uint32_t kGlContextHandle = 0x10001;
inline constexpr std::uint32_t kPixelFormatDescriptorSize = 40;

// The implementation of a wrapped name (exact, with case), or nullptr.
cpu::ImportImplementation wrapped_opengl_function(std::string_view name);

// The wrapped names, then the forwarding functions: what GetProcAddress on
// the OpenGL module binds a name to (nullptr for none).
cpu::ImportImplementation opengl_procedure(std::string_view name);

// gdi32's pixel-format names, bound as their wgl twins, and its gamma-ramp
// names. Listed before gdi32's own description.
ImportLibrary opengl_gdi32_library();

// Lets the host state's OpenGL module answer names.
void install_opengl_names(::HostState& host);

}  // namespace host::opengl
