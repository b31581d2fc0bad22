// Routines of the engine's common core that the utilities call (built in
// engine/common, declared in core.h), with the file system's routines and the
// core's variables. They are reached by guest address through the
// dispatcher, so a test stand-in planted there still answers.
#pragma once

#include "cpu/guest.h"
#include "engine/common/core_cvars.h"
#include "engine/files/file_routines.h"
#include "sys/fatal.h"

namespace engine {

using namespace guest;

inline constexpr Address kComError = 0x42d340;               // (code, format, values...) never returns
inline constexpr Address kEnginePrint = 0x42d110;            // (format, values...)
inline constexpr Address kEnginePrintDeveloper = 0x42d2a0;   // (format, values...)
inline constexpr Address kCommandRegister = 0x42cd30;        // (name, handler)
inline constexpr Address kCommandArgumentCount = 0x42cb50;   // () -> count
inline constexpr Address kStringCopyBounded = 0x43dd10;      // (destination, source, size)
inline constexpr Address kCvarDeclare = 0x42ee00;            // (name, default text, flags) -> CvarRecord

// Console variable records: the value text at +4, the modified flag at +20,
// the float value at +28 and the integer value at +32.
inline constexpr u32 kCvarString = 4;
inline constexpr u32 kCvarModified = 20;
inline constexpr u32 kCvarInteger = 32;
inline constexpr u32 kCvarFloat = 28;

// Com_Error codes.
inline constexpr i32 kErrorFatal = 0;
inline constexpr i32 kErrorDrop = 1;

// Com_Error leaves through the error escape; should it ever come back, the
// caller's state is not one it can go on from.
template <class... Args>
[[noreturn]] void com_error(Machine& m, Address caller, i32 code, Address format, const Args&... args) {
  perform_call<Cdecl, void>(m, caller, [&] { cpu::dispatch(m, kComError); }, code, format, args...);
  sys::fatal_error("The engine's error routine returned to its caller.");
}

template <class... Args>
void engine_print(Machine& m, Address caller, Address format, const Args&... args) {
  perform_call<Cdecl, void>(m, caller, [&] { cpu::dispatch(m, kEnginePrint); }, format, args...);
}

template <class... Args>
void engine_print_developer(Machine& m, Address caller, Address format, const Args&... args) {
  perform_call<Cdecl, void>(m, caller, [&] { cpu::dispatch(m, kEnginePrintDeveloper); }, format, args...);
}

// The integer value of a console variable whose record address is kept in
// the engine's data at `pointer`.
inline i32 cvar_integer(const Machine& m, Address pointer) { return m.i32(m.u32(pointer) + 32); }

// Further common-core routines, named inside `core`: the renderer's service
// slots go by the same names.
namespace core {
inline constexpr Address kCmdqueueAppend = 0x42c460;         // (text)
inline constexpr Address kCmdqueueSubmit = 0x42c540;         // (when, text)
inline constexpr Address kCommandArgument = 0x42cb60;        // (index) -> text, empty when out of range
inline constexpr Address kCommandSplitLine = 0x42cc30;       // (text)
inline constexpr Address kCommandUnregister = 0x42cdd0;      // (name)
inline constexpr Address kEngineDuplicateString = 0x42d740;  // (text) -> tagged copy
inline constexpr Address kCvarFloatOf = 0x42ed60;            // (name) -> st0
inline constexpr Address kCvarTextOf = 0x42ed80;             // (name) -> text
inline constexpr Address kCvarStoreText = 0x42f2a0;          // (name, text) -> record
inline constexpr Address kCvarStoreNumber = 0x42f2c0;        // (name, f32) -> record
}  // namespace core

// Argument `index` of the command line being run.
inline Ptr command_argument(Machine& m, Address caller, i32 index) {
  return perform_call<Cdecl, Ptr>(m, caller, [&] { cpu::dispatch(m, core::kCommandArgument); }, index);
}

}  // namespace engine
