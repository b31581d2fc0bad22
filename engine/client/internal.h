// What the client core's files share: neighbours reached through the
// dispatcher and small helpers over guest memory.
#pragma once

#include <cstring>

#include "engine/common/core.h"
#include "engine/common/guest_bytes.h"
#include "engine/client/client.h"
#include "engine/client/neighbours.h"
#include "engine/common/core_services.h"
#include "engine/common/engine_routines.h"
#include "shared/crt/strings.h"

namespace engine {
// The message codecs the client reads and writes with (declared here as
// well: their own header's records share names with the client's).
GUEST_DECLARE(0x439e70, delta_decode_entity, Cdecl, void, (Ptr, Ptr, Ptr, i32));
GUEST_DECLARE(0x43a220, entity_net_state_reset, Cdecl, void, (Ptr));
GUEST_DECLARE(0x43a680, delta_decode_player, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x439960, delta_encode_usercmd, Cdecl, void, (Ptr, Ptr, Ptr));
GUEST_DECLARE(0x43ac30, sound_events_decode, Cdecl, void, (Ptr, Ptr, Ptr));
}  // namespace engine

namespace engine::client_detail {

using namespace guest;

// A cdecl call through the dispatcher, made on behalf of `caller`.
using routines::call_routine;

// The float value of the console variable whose record address is kept at `pointer`.
inline float cvar_float_of(const Machine& m, Address pointer) { return m.f32(m.u32(pointer) + kCvarFloat); }
inline i32 cvar_int_of(const Machine& m, Address pointer) { return m.i32(m.u32(pointer) + kCvarInteger); }

using guest_bytes::copy_bytes;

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

// Further neighbours of the server-message, time and packet code.
inline constexpr Address kCvarResetFlagged = 0x42f350;        // ()
inline constexpr Address kClientClearGameState = 0x4208e0;    // ()
inline constexpr Address kClientResetForNewServer = 0x423450; // ()
inline constexpr Address kDemoNextMessage = 0x4204e0;         // ()
inline constexpr Address kUiShowText = 0x40d540;              // (text, f32 scale)
inline constexpr Address kUiShowPlacedText = 0x40d560;        // (a, b, text, f32 scale)
inline constexpr Address kUiShowViewWidget = 0x40ad60;        // ()
inline constexpr Address kUiWindowStackPass = 0x40a9c0;       // ()

// Engine texts and data several of the client's files use.
inline constexpr Address kTextMainMenu = 0x4df7fc;        // the menu Escape and leaving open
inline constexpr Address kTextBadConfigIndex = 0x4e1150;
inline constexpr Address kTextConfigAreaFull = 0x4e1130;
inline constexpr Address kTextNotActive = 0x4e2450;
inline constexpr Address kNameNextDemo = 0x4e20ac;        // cleared by any key during a demo
inline constexpr Address kScreenFillColour = 0x4eb3b8;    // colour record

// Com_Error's code for a server that ended the connection.
inline constexpr i32 kErrorServerDisconnect = 2;


}  // namespace engine::client_detail
