// Lighting colours: the map's overbright shift of baked colours, which
// keeps the hue when a channel would overflow, and the hue-saturation-value
// conversion of the lightmap intensity display.
#include "engine/crt/crt.h"
#include "engine/renderer/renderer_services.h"
#include "engine/renderer/world/world.h"

namespace engine {

using namespace renderer;
using namespace renderer::world;

namespace {

constexpr Address kHueScale = kAxisLength;  // one float of the image serves both

}  // namespace

namespace renderer::world {

void shift_light_colour(Machine& m, Ptr source, Ptr destination) {
  // The processor's shift counts only the low five bits, so a map setting
  // below the renderer's own shifts by the difference modulo 32.
  const u32 shift = u32(cvar_int(m, cvar_word::kMapOverbright) - m.i32(kOverbrightBits)) & 31;
  i32 c[3];
  for (u32 i = 0; i < 3; ++i) c[i] = i32(u32(m.u8(source + i)) << shift);
  if ((c[0] | c[1] | c[2]) > 255) {
    i32 largest = c[0] > c[1] ? c[0] : c[1];
    largest = largest > c[2] ? largest : c[2];
    for (i32& v : c) v = i32(u32(v) * 255u) / largest;
  }
  for (u32 i = 0; i < 3; ++i) m.set_u8(destination + i, u8(c[i]));
}

}  // namespace renderer::world

GUEST_CDECL(0x484720, render_scale_light_color, void, (Ptr source, Ptr destination)) {
  const u8 alpha = m.u8(source + 3);
  shift_light_colour(m, source, destination);
  m.set_u8(destination + 3, alpha);
}

GUEST_CDECL(0x4845f0, render_hsv_to_rgb, void, (float h, float s, float v, Ptr out)) {
  const double scaled = double(h) * m.f32(kHueScale);
  const Ptr h_slot = m.esp + 4;
  m.set_f32(h_slot, to_f32(scaled));
  m.fpush(call(m, crt_floor, scaled));
  const i32 sector = i32(u32(call(m, crt_ftol)));
  const float f = to_f32(double(m.f32(h_slot)) - sector);
  const double one = m.f32(kOneF);
  const float p = to_f32(double(v) * (one - s));
  const float q = to_f32(double(v) * (one - double(s) * f));
  const float t = to_f32(double(v) * (one - double(s) * (one - f)));
  float rgb[3];
  switch (sector) {
    case 0: rgb[0] = v, rgb[1] = t, rgb[2] = p; break;
    case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
    case 2: rgb[0] = p, rgb[1] = v, rgb[2] = t; break;
    case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
    case 4: rgb[0] = t, rgb[1] = p, rgb[2] = v; break;
    case 5: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
    default: return;
  }
  for (u32 i = 0; i < 3; ++i) m.set_f32(out + 4 * i, rgb[i]);
}

}  // namespace engine
