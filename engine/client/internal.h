// What the client core's files share: neighbours reached through the
// dispatcher and small helpers over guest memory.
#pragma once

#include <cstring>

#include "engine/client/client.h"
#include "engine/common/core_services.h"

namespace engine::client_detail {

using namespace guest;

// A cdecl call through the dispatcher, made on behalf of `caller`.
template <class R = u32, class... Args>
R dispatch_call(Machine& m, Address caller, Address target, const Args&... args) {
  return perform_call<Cdecl, R>(m, caller, [&] { cpu::dispatch(m, target); }, args...);
}

// The float value of the console variable whose record address is kept at `pointer`.
inline float cvar_float_of(const Machine& m, Address pointer) { return m.f32(m.u32(pointer) + kCvarFloat); }
inline i32 cvar_int_of(const Machine& m, Address pointer) { return m.i32(m.u32(pointer) + kCvarInteger); }

inline void copy_bytes(Machine& m, Ptr to, Ptr from, u32 bytes) {
  if (bytes != 0) std::memmove(m.ptr(to), m.ptr(from), bytes);
}

// Routines of other subsystems the client reaches by address.
inline constexpr Address kClientConfigurationText = 0x4213a0;  // (index) -> text
inline constexpr Address kAudioRegistrationOpen = 0x43ea60;    // ()

}  // namespace engine::client_detail
