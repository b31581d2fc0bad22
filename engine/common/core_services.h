// Routines of the engine's common core that the utilities call. They are
// reached by guest address through the dispatcher, so whichever translation
// (or test stand-in) is registered there answers.
#pragma once

#include "cpu/guest.h"
#include "sys/fatal.h"

namespace engine {

using namespace guest;

inline constexpr Address kComError = 0x42d340;               // (code, format, values...) never returns
inline constexpr Address kEnginePrint = 0x42d110;            // (format, values...)
inline constexpr Address kEnginePrintDeveloper = 0x42d2a0;   // (format, values...)
inline constexpr Address kCommandRegister = 0x42cd30;        // (name, handler)
inline constexpr Address kCommandArgumentCount = 0x42cb50;   // () -> count
inline constexpr Address kStringCopyBounded = 0x43dd10;      // (destination, source, size)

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

}  // namespace engine

namespace engine {

// Further routines of the common core, reached the same way.
inline constexpr Address kCommandArgument = 0x42cb60;         // (index) -> text
inline constexpr Address kCommandSplitLine = 0x42cc30;        // (text)
inline constexpr Address kCvarStoreText = 0x42f2a0;           // (name, text) -> record
inline constexpr Address kEngineApplyStartupSets = 0x42d5e0;  // (variable name)
inline constexpr Address kEngineDuplicateString = 0x42d740;   // (text) -> tagged copy

}  // namespace engine
