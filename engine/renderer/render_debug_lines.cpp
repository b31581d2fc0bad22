// Debug lines: the game library's buffer of coloured segments, to which the
// renderer adds its own and which it draws after every view.
#include "engine/common/engine_routines.h"
#include "engine/renderer/gl_functions.h"
#include "engine/renderer/render_cvar_table.h"
#include "engine/renderer/render_front.h"
#include "engine/renderer/renderer_routines.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/view_records.h"

namespace engine {

using namespace renderer;

namespace {

struct DebugLineRecord : Record<48> {
  using Start = Field<float, 0x00, 3>;
  using End = Field<float, 0x0c, 3>;
  using Colour = Field<float, 0x18, 4>;
  using Width = Field<float, 0x28>;
  using StippleFactor = Field<u16, 0x2c>;
  using StipplePattern = Field<u16, 0x2e>;
};

// Service copy slots 36 and 37: the addresses of the engine words that hold
// the buffer's address and its record count.
constexpr Address kBufferWordSlot = kServiceTable + 4 * 36;
constexpr Address kCountWordSlot = kServiceTable + 4 * 37;
constexpr Address kBufferFullText = 0x4f401c;


constexpr u32 kLines = 0x0001, kLineStipple = 0x0B24;

}  // namespace

GUEST_CDECL(0x461fb0, render_add_debug_record, void, (Ptr a, Ptr b, float red, float green, float blue, float alpha)) {
  const Address buffer_word = m.u32(kBufferWordSlot), count_word = m.u32(kCountWordSlot);
  if (buffer_word == 0 || count_word == 0) return;
  const i32 n = m.i32(count_word);
  if (!(n < cvar_int(m, cvar_word::kDebugLineLimit))) {
    renderer_print(m, self, 0, kBufferFullText);
    return;
  }
  const Ptr r = m.u32(buffer_word) + 48 * u32(n);
  m.set_i32(count_word, n + 1);
  for (u32 k = 0; k < 3; ++k) {
    set(m, r, DebugLineRecord::Start{}, m.f32(a + 4 * k), k);
    set(m, r, DebugLineRecord::End{}, m.f32(b + 4 * k), k);
  }
  const float colour[4] = {red, green, blue, alpha};
  for (u32 k = 0; k < 4; ++k) set(m, r, DebugLineRecord::Colour{}, colour[k], k);
  set(m, r, DebugLineRecord::Width{}, 1.0f);
  set(m, r, DebugLineRecord::StippleFactor{}, u16(1));
  set(m, r, DebugLineRecord::StipplePattern{}, u16(0xFFFF));
}

GUEST_CDECL(0x462060, render_draw_debug_records, void, ()) {
  const Address buffer_word = m.u32(kBufferWordSlot), count_word = m.u32(kCountWordSlot);
  if (buffer_word == 0 || count_word == 0 || m.i32(count_word) == 0 || (m.u8(kSceneFlags) & 1) != 0 ||
      m.u32(kNestedViewFlag) != 0)
    return;
  routines::call_routine<u32>(m, self, kSubmitCommands);
  routines::call_routine<u32>(m, self, kBindTexture, m.u32(images::kWhiteImage));
  if (cvar_int(m, cvar_word::kDebugLinesOnTop) != 0) {
    routines::call_routine<u32>(m, self, kApplyStateBits, 0x300);
    call_gl(m, self, gl_call::glDepthRange, 0.0, 0.0);
  } else {
    routines::call_routine<u32>(m, self, kApplyStateBits, 0x200);
  }
  call_gl(m, self, gl_call::glDisableClientState, 0x8076u);
  call_gl(m, self, gl_call::glDisableClientState, 0x8078u);

  float width = 1.0f;
  u32 factor = 4, pattern = 0xFFFF;
  const auto styled = [&] { return cvar_int(m, cvar_word::kDebugLineStyle) != 0; };
  if (styled()) {
    call_gl(m, self, gl_call::glEnable, kLineStipple);
    call_gl(m, self, gl_call::glLineStipple, 4, u32(0xFFFF));
    call_gl(m, self, gl_call::glLineWidth, 1.0f);
  }
  call_gl(m, self, gl_call::glBegin, kLines);
  const Ptr records = m.u32(buffer_word);
  const i32 count = m.i32(count_word);
  for (i32 i = 0; i < count; ++i) {
    const Ptr r = records + 48 * u32(i);
    const float w = get(m, r, DebugLineRecord::Width{});
    const u32 f = get(m, r, DebugLineRecord::StippleFactor{}), p = get(m, r, DebugLineRecord::StipplePattern{});
    if (styled() && (!equal_or_unordered(w, width) || f != factor || p != pattern)) {
      call_gl(m, self, gl_call::glEnd);
      call_gl(m, self, gl_call::glLineStipple, f, p);
      call_gl(m, self, gl_call::glLineWidth, w);
      call_gl(m, self, gl_call::glBegin, kLines);
      width = w;
      factor = f;
      pattern = p;
    }
    call_gl(m, self, gl_call::glColor4f, m.f32(r + 0x18), m.f32(r + 0x1c), m.f32(r + 0x20), m.f32(r + 0x24));
    call_gl(m, self, gl_call::glVertex3fv, r + 0x00);
    call_gl(m, self, gl_call::glVertex3fv, r + 0x0c);
  }
  call_gl(m, self, gl_call::glEnd);
  if (styled()) {
    call_gl(m, self, gl_call::glDisable, kLineStipple);
    call_gl(m, self, gl_call::glLineStipple, 1, u32(0xFFFF));
    call_gl(m, self, gl_call::glLineWidth, 1.0f);
  }
  call_gl(m, self, gl_call::glDepthRange, 0.0, 1.0);
}

}  // namespace engine
