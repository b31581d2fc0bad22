// Engine routines that several subsystems call, beyond those of the common
// core (core_services.h) and the file system (file_routines.h). They are
// reached by guest address through the dispatcher, so whichever translation
// (or test stand-in) is registered there answers.
#pragma once

#include "cpu/guest.h"
#include "engine/common/core_services.h"

namespace engine::routines {

using namespace guest;

// kCvarDeclare and the other common-core addresses are in core_services.h.

// Platform layer
inline constexpr Address kSysFatalError = 0x457f40;         // (format, values...) never returns
inline constexpr Address kSysTimeMs = 0x45a670;             // () -> milliseconds
inline constexpr Address kSysNetResolveAddress = 0x459780;  // (host text, address to fill) -> 1 or 0
inline constexpr Address kSysNetSendPacket = 0x459980;      // (length, data, address by value)
inline constexpr Address kSysMakeDirectory = 0x458020;          // (path)
inline constexpr Address kSysCurrentDirectory = 0x458030;       // () -> 128-byte text
inline constexpr Address kSysDefaultSecondRootPath = 0x458050;  // () -> 64-byte text
inline constexpr Address kSysScanDirectory = 0x4581b0;          // (folder, extension or 0, count out) -> names or 0
inline constexpr Address kSysReleaseDirectoryScan = 0x458360;   // (names or 0)

// Texts and byte order
inline constexpr Address kStringFormatBounded = 0x43de20;   // (destination, size, format, values...)
inline constexpr Address kStringFormatRotating = 0x43d610;  // (format, values...) -> text
inline constexpr Address kByteorderBe16 = 0x43d330;         // (value) -> low 16 bits
inline constexpr Address kByteorderLe16 = 0x43d350;
inline constexpr Address kByteorderLe32 = 0x43d370;
inline constexpr Address kByteorderLeFloat = 0x43d390;      // (float word) -> st0
inline constexpr Address kStringIcompare = 0x43de00;        // (a, b) -> 0 when equal

// Tagged memory
inline constexpr Address kTagmemFree = 0x438de0;            // (block)
inline constexpr Address kTagmemAlloc = 0x438eb0;           // (size, tag) -> block
inline constexpr Address kTagmemAllocZeroed = 0x4392e0;     // (size) -> block

// A cdecl call of the routine at `target`, made on behalf of `caller`.
template <class R = u32, class... Args>
R call_routine(Machine& m, Address caller, Address target, const Args&... args) {
  return perform_call<Cdecl, R>(m, caller, [&] { cpu::dispatch(m, target); }, args...);
}

// A call of the translated function `D` through the dispatcher at its
// address, so that a stand-in planted there answers.
template <class D, class... Args>
typename D::Result call_dispatched(Machine& m, Address caller, D (*)(), const Args&... args) {
  using Params = typename D::Params;
  static_assert(sizeof...(Args) == std::tuple_size_v<Params>, "the call's arguments don't match the callee's declaration");
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return perform_call<typename D::Shape, typename D::Result>(m, caller, [&] { cpu::dispatch(m, D::address); },
                                                               detail::as_declared<Params, I>(args)...);
  }(std::index_sequence_for<Args...>{});
}

// A direct call of a translated function, made on behalf of `caller` (for
// helpers outside a function body, where `call` is not in scope).
template <class D, class... Args>
typename D::Result call_direct(Machine& m, Address caller, D (*)(), const Args&... args) {
  using Params = typename D::Params;
  static_assert(sizeof...(Args) == std::tuple_size_v<Params>, "the call's arguments don't match the callee's declaration");
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return perform_call<typename D::Shape, typename D::Result>(m, caller, [&] { D::entry(m); },
                                                               detail::as_declared<Params, I>(args)...);
  }(std::index_sequence_for<Args...>{});
}

}  // namespace engine::routines
