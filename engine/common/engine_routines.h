// Engine routines of other subsystems that the network layer, the checksum
// and the zip reader call. They are reached by guest address through the
// dispatcher, so whichever translation (or test stand-in) is registered
// there answers.
#pragma once

#include "cpu/guest.h"
#include "sys/fatal.h"

namespace engine::routines {

using namespace guest;

// Common core
inline constexpr Address kComError = 0x42d340;              // (code, format, values...) never returns
inline constexpr Address kEnginePrint = 0x42d110;           // (format, values...)
inline constexpr Address kEnginePrintDeveloper = 0x42d2a0;  // (format, values...)
inline constexpr Address kCvarDeclare = 0x42ee00;           // (name, default text, flags) -> record

// Platform layer
inline constexpr Address kSysNetResolveAddress = 0x459780;  // (host text, address to fill) -> 1 or 0
inline constexpr Address kSysNetSendPacket = 0x459980;      // (length, data, address by value)

// Tagged memory
inline constexpr Address kTagmemAllocZeroed = 0x4392e0;  // (size) -> block, tag 1, cleared
inline constexpr Address kTagmemFree = 0x438de0;         // (block)

// Texts and byte order
inline constexpr Address kStringCopyBounded = 0x43dd10;    // (destination, source, size)
inline constexpr Address kStringFormatBounded = 0x43de20;  // (destination, size, format, values...)
inline constexpr Address kStringFormatRotating = 0x43d610;  // (format, values...) -> text
inline constexpr Address kByteorderBe16 = 0x43d330;        // (value) -> low 16 bits
inline constexpr Address kByteorderLe16 = 0x43d350;
inline constexpr Address kByteorderLe32 = 0x43d370;

// Message buffers
inline constexpr Address kBitbufInit = 0x439310;         // (msg, data, capacity)
inline constexpr Address kBitbufBeginReading = 0x439340;  // (msg)
inline constexpr Address kBitbufPutBytes = 0x4393f0;     // (msg, data, length)
inline constexpr Address kBitbufPutI16 = 0x439600;       // (msg, value)
inline constexpr Address kBitbufPutI32 = 0x439620;       // (msg, value)
inline constexpr Address kBitbufGetI16 = 0x439750;       // (msg) -> value or -1
inline constexpr Address kBitbufGetI32 = 0x439780;       // (msg) -> value or -1

// Com_Error codes.
inline constexpr i32 kErrorFatal = 0;
inline constexpr i32 kErrorDrop = 1;

// A cdecl call of the routine at `target`, made on behalf of `caller`.
template <class R = u32, class... Args>
R call_routine(Machine& m, Address caller, Address target, const Args&... args) {
  return perform_call<Cdecl, R>(m, caller, [&] { cpu::dispatch(m, target); }, args...);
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

// Com_Error leaves through the error escape; should it ever come back, the
// caller's state is not one it can go on from.
template <class... Args>
[[noreturn]] void com_error(Machine& m, Address caller, i32 code, Address format, const Args&... args) {
  call_routine<void>(m, caller, kComError, code, format, args...);
  sys::fatal_error("The engine's error routine returned to its caller.");
}

template <class... Args>
void print(Machine& m, Address caller, Address format, const Args&... args) {
  call_routine<void>(m, caller, kEnginePrint, format, args...);
}

template <class... Args>
void print_developer(Machine& m, Address caller, Address format, const Args&... args) {
  call_routine<void>(m, caller, kEnginePrintDeveloper, format, args...);
}

// The integer value of a console variable whose record address the engine
// keeps at `pointer`.
inline i32 cvar_integer(const Machine& m, Address pointer) { return m.i32(m.u32(pointer) + 32); }

// The message buffer fields the channel and the loopback queues use.
struct MessageFields : Record<28> {
  static constexpr Field<u32, 8> data{};
  static constexpr Field<i32, 12> capacity{};
  static constexpr Field<i32, 16> size_written{};  // bytes in the message
  static constexpr Field<i32, 20> read_pos{};
};

}  // namespace engine::routines
