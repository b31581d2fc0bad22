// The screen's console variables and the value graph: a ring of the last
// 1,024 values pushed by the game logic, drawn as one-pixel columns in a
// band along the bottom of the screen.
#include "engine/client/internal.h"
#include "engine/common/core.h"
#include "engine/common/image_data.h"

namespace engine {

using namespace client_detail;

namespace {

constexpr ImageF32 kWrapThreshold{kZeroF};
constexpr u32 kGraphSamples = 1024;

struct GraphVariable {
  Address pointer, name, default_text;
};
// In the order they are declared.
constexpr GraphVariable kGraphVariables[] = {
    {kCvarGraphSwitchB, 0x4e36b8, 0x4df958}, {kCvarGraphSwitchA, 0x4e36ac, 0x4df958},
    {kCvarGraphHeight, 0x4e369c, 0x4e36a8},  {kCvarGraphScale, 0x4e3690, 0x4dfaf8},
    {kCvarGraphShift, 0x4e3684, 0x4df958},
};

}  // namespace

GUEST_CDECL(0x423e90, client_ring_push_pair, void, (u32 value, u32 extra)) {
  const u32 i = m.u32(kClientGraphCount);
  const Ptr entry = kClientGraphRing + 8 * (i & (kGraphSamples - 1));
  m.set_u32(entry, value);
  m.set_u32(entry + 4, extra);
  m.set_u32(kClientGraphCount, i + 1);
}

GUEST_CDECL(0x423ff0, client_screen_init, void, ()) {
  for (const GraphVariable& v : kGraphVariables)
    m.set_u32(v.pointer, call_routine<Ptr>(m, self, kCvarDeclare, Ptr(v.name), Ptr(v.default_text), u32(kCvarGated)));
  m.set_i32(kClientScreenInitialised, 1);
}

GUEST_CDECL(0x423ec0, client_draw_value_graph, void, ()) {
  const i32 h = core_cvar_integer(m, kCvarGraphHeight);
  const i32 width = m.i32(kClientVideoWidth), height = m.i32(kClientVideoHeight);
  render_set_colour(m, self, kScreenFillColour);
  render_fill_rect(m, self, float(0), float(height - h), float(width), float(h));
  render_set_colour(m, self, 0);
  // Columns are heights modulo the band's height: a band of no height has none.
  if (width <= 0 || h == 0) return;
  const double scale = core_cvar_integer(m, kCvarGraphScale), shift = core_cvar_integer(m, kCvarGraphShift);
  for (i32 i = 0; i < width; ++i) {
    const u32 k = (m.u32(kClientGraphCount) - u32(i) - 1) & (kGraphSamples - 1);
    double v = double(m.f32(kClientGraphRing + 8 * k)) * scale + shift;
    if (less_ordered(v, kWrapThreshold(m))) {
      const i32 t = ftol(v / h);
      v = v + double(i32(u32(1 - t) * u32(h)));
    }
    const i32 whole = ftol(v);
    // Any remainder by -1 is 0; taken apart so that the one division that
    // overflows is never made.
    const i32 column = h == -1 ? 0 : whole % h;
    render_fill_rect(m, self, float(width - 1 - i), float(height - column), 1.0f, float(column));
  }
}

}  // namespace engine
