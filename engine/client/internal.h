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


// The client's copy of the renderer's export table: slots it calls itself.
inline constexpr Address renderer_slot(u32 n) { return kClientRendererExports + 4 * n; }
inline constexpr u32 kRenderSetColour = 18;     // (four floats or 0)
inline constexpr u32 kRenderDrawQuad = 20;      // (x, y, w, h, s1, t1, s2, t2, shader)
inline constexpr u32 kRenderFillRect = 25;      // (x, y, w, h)
inline constexpr u32 kRenderFrameStart = 27;    // (stereo frame)
inline constexpr u32 kRenderFrameFinish = 30;   // (first counter, second counter)
inline constexpr u32 kRenderStepEffects = 44;   // (time)
inline constexpr u32 kRenderImageWidth = 48;    // (shader) -> int
inline constexpr u32 kRenderImageHeight = 49;   // (shader) -> int

template <class R = void, class... Args>
R call_renderer(Machine& m, Address caller, u32 slot, const Args&... args) {
  return perform_call<Cdecl, R>(m, caller, [&] { cpu::dispatch(m, m.u32(renderer_slot(slot))); }, args...);
}

inline void render_set_colour(Machine& m, Address caller, Ptr colour) {
  call_renderer(m, caller, kRenderSetColour, colour);
}
inline void render_fill_rect(Machine& m, Address caller, float x, float y, float w, float h) {
  call_renderer(m, caller, kRenderFillRect, x, y, w, h);
}

}  // namespace engine::client_detail
