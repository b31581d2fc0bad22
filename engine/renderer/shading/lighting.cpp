// The shared float-to-integer rounding, the specular alpha and the diffuse
// vertex colours.
#include "cpu/helpers.h"
#include "sys/fatal.h"
#include "engine/renderer/shading/shading.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer::shading;

namespace renderer::shading {

i32 round_through_scratch(Machine& m, double value) {
  m.set_i32(kRoundScratch, cpu::fist_i32(m, value));
  return m.i32(kRoundScratch);
}

Address wave_table(const Machine& m, i32 form, Address jumps, const Address (&blocks)[5]) {
  if (u32(form - 1) >= 5) return 0;
  static constexpr Address kTables[5] = {kSineTable, kTriangleTable, kSquareTable, kRisingTable, kFallingTable};
  const Address block = m.u32(jumps + 4 * u32(form - 1));
  for (int k = 0; k < 5; ++k)
    if (block == blocks[k]) return kTables[k];
  sys::fatal_error("The engine image's waveform jump table leads to an unknown block.");
}

}  // namespace renderer::shading

GUEST_CDECL(0x496210, render_round_float_to_int, i32, (float value)) { return round_through_scratch(m, value); }

GUEST_CDECL(0x496230, render_alpha_from_specular, void, (Ptr colours, float maximum, Ptr light)) {
  const i32 cap = ftol(maximum);
  if (vertex_count(m) <= 0) return;
  StackBuffer to_light(m, 12);
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const Ptr p = position(u32(i)), n = normal(u32(i));
    for (u32 k = 0; k < 3; ++k) m.set_f32(to_light + 4 * k, to_f32(double(m.f32(light + 4 * k)) - m.f32(p + 4 * k)));
    call(m, vec3_normalize_fast, Ptr(to_light));
    const double lx = m.f32(to_light), ly = m.f32(to_light + 4), lz = m.f32(to_light + 8);
    const double nx = m.f32(n), ny = m.f32(n + 4), nz = m.f32(n + 8);
    const double d = (nx * lx + ny * ly) + nz * lz;
    const float r[3] = {to_f32(nx * d + nx * d - lx), to_f32(ny * d + ny * d - ly), to_f32(nz * d + nz * d - lz)};
    float v[3];
    for (u32 k = 0; k < 3; ++k) v[k] = to_f32(double(m.f32(kOrientationViewOrigin + 4 * k)) - m.f32(p + 4 * k));
    const float squared = to_f32((double(v[0]) * v[0] + double(v[1]) * v[1]) + double(v[2]) * v[2]);
    const double q = call(m, fast_inverse_sqrt, squared);
    const double along = (double(r[0]) * v[0] + double(r[1]) * v[1]) + double(r[2]) * v[2];
    const float l = positive_part(to_f32(along * q));
    const double l2 = double(l) * l;
    const i32 a = ftol(double(maximum) * l2 * l2);
    m.set_u8(colours + 4 * u32(i) + 3, u8(a < cap ? a : cap));
  }
}

GUEST_CDECL(0x4963c0, render_colour_from_diffuse_light, void, (Ptr colours)) {
  const Ptr e = m.u32(kBackEntity);
  float direction[3], ambient[3], directed[3];
  for (u32 k = 0; k < 3; ++k) {
    direction[k] = get(m, e, EntityRecord::LightDirection{}, k);
    ambient[k] = get(m, e, EntityRecord::AmbientLight{}, k);
    directed[k] = get(m, e, EntityRecord::DirectedLight{}, k);
  }
  const u32 packed = get(m, e, EntityRecord::AmbientColour{});
  const i32 n = vertex_count(m);
  const double zero = m.f32(kZeroF);
  for (i32 i = 0; i < n; ++i) {
    const Ptr nv = normal(u32(i)), out = colours + 4 * u32(i);
    const float d = to_f32((double(m.f32(nv)) * direction[0] + double(m.f32(nv + 4)) * direction[1]) +
                           double(m.f32(nv + 8)) * direction[2]);
    if (less_equal_ordered(d, zero)) {
      m.set_u32(out, packed);
      continue;
    }
    for (u32 c = 0; c < 3; ++c) {
      i32 j = round_through_scratch(m, ambient[c] + double(directed[c]) * d);
      if (j > 255) j = 255;
      m.set_u8(out + c, u8(j));
    }
    m.set_u8(out + 3, 255);
  }
}

}  // namespace engine
