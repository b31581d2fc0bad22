// The game's libraries at run time: LoadLibraryA, FreeLibrary,
// GetModuleHandleA, GetModuleFileNameA and GetProcAddress over the modules
// the game run mapped at start. Nothing is read from a file here: loading
// a library attaches it (restoring its image first after a FreeLibrary),
// and two libraries the runtime serves itself, OpenGL and Miles, answer
// through fixed pseudo handles.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/mod/imports.h"

namespace host {

inline constexpr std::uint32_t kOpenGLModuleHandle = 0x7E000000u;
inline constexpr std::uint32_t kMilesModuleHandle = 0x7E100000u;

ImportLibrary kernel32_modules_library();

// The index of the module a guest library name means: the text after the
// last '\' or '/', lower-cased, with ".dll" added when it has no '.'.
std::optional<std::size_t> find_module_by_name(const ::HostState& host, std::string_view name);

bool is_opengl32_name(std::string_view name);  // "opengl32.dll" or "opengl32", any folder, any case
bool is_mss32_name(std::string_view name);     // "mss32.dll" or "mss32"

// GetProcAddress on the pseudo modules: each call appends an import entry
// ("opengl32.dll!<name>", "mss32.dll!<name>") with the implementation the
// layer's matcher names, and returns its thunk. Unknown names: OpenGL
// answers 0 for "wgl..." (printing "opengl32: no <name>", except for
// "wgl...3DFX"), and a thunk without implementation otherwise;
// Miles prints "mss32: no <name>" and gives a thunk without implementation.
std::uint32_t resolve_opengl_name(cpu::MachineState& m, std::string_view name);
std::uint32_t resolve_miles_procedure(cpu::MachineState& m, std::string_view name);

}  // namespace host
