// The engine services the renderer reaches through its copy of the client's
// service table (every call goes through that copy, so the client decides
// what answers), and the renderer's console-variable words.
#pragma once

#include "cpu/guest.h"
#include "engine/common/core_services.h"
#include "sys/fatal.h"

namespace engine::renderer {

using namespace guest;

inline constexpr Address kServiceTable = 0xcdbcc0;
inline constexpr u32 kServiceCount = 38;

enum Service : u32 {
  kPrint = 0,  // (level, format, values...)
  kError = 1,  // (code, format, values...) never returns
  kTimeMs = 2,
  kFreeTag11 = 3,
  kAllocTag11 = 4,
  kAllocFile = 5,
  kFreeForCgame = 6,
  kAllocTag3 = 7,
  kFree = 8,
  kCvarDeclare = 9,     // (name, default text, flags) -> record
  kCvarStoreText = 10,  // (name, value text)
  kCommandRegister = 11,
  kCommandUnregister = 12,
  kCommandArgumentCount = 13,
  kCommandArgument = 14,
  kCommandSubmit = 15,
  kCollisionDebugPolygons = 16,
  kOpenFile = 17,    // (name, handle word, flag, quiet) -> length or -1
  kReadBytes = 18,   // (buffer, length, handle)
  kCloseHandle = 19, // (handle)
  kSetPosition = 20, // (handle, offset, origin) -> 0 on success
  kLoadFile = 22,
  kReleaseLoadedFile = 23,
  kSaveFile = 26,
};

// A cdecl call of service `slot` on behalf of the routine at `caller`.
template <class R = u32, class... Args>
R call_service(Machine& m, Address caller, Service slot, const Args&... args) {
  return perform_call<Cdecl, R>(m, caller, [&] { cpu::dispatch(m, m.u32(kServiceTable + 4 * slot)); }, args...);
}

template <class... Args>
void renderer_print(Machine& m, Address caller, i32 level, Address format, const Args&... args) {
  call_service<u32>(m, caller, kPrint, level, format, args...);
}

// Com_Error through the service table; it leaves by the engine's error escape.
template <class... Args>
[[noreturn]] void renderer_error(Machine& m, Address caller, i32 code, Address format, const Args&... args) {
  call_service<u32>(m, caller, kError, code, format, args...);
  sys::fatal_error("The engine's error routine returned to the renderer.");
}

// Console-variable records: values read through the word that holds the record address.

inline i32 cvar_int(const Machine& m, Address word) { return m.i32(m.u32(word) + kCvarInteger); }
inline float cvar_float(const Machine& m, Address word) { return m.f32(m.u32(word) + kCvarFloat); }
inline Ptr cvar_string(const Machine& m, Address word) { return m.u32(m.u32(word) + kCvarString); }

}  // namespace engine::renderer
