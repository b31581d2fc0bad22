// Colour and alpha generators of a shader stage: entity, constant, waveform
// and noise colours; constant, entity, view-angle, waveform and fog alphas;
// and the routines that scale a stage's colours by fog.
#include "engine/renderer/front/front.h"
#include "engine/common/image_data.h"
#include "engine/renderer/shading/shading.h"
#include "engine/utilities/math.h"
#include "sys/fatal.h"

namespace engine {

using namespace renderer::shading;

namespace {

const ImageF64 kFogCoordinateTOffset{kQuarterD};
const ImageF64 kFogCoordinateGain{0x4d60d0};

Ptr entity(const Machine& m) { return m.u32(kBackEntity); }

void fill(Machine& m, Ptr colours, u32 word) {
  for (i32 i = 0; i < vertex_count(m); ++i) m.set_u32(colours + 4 * u32(i), word);
}
void fill_alpha(Machine& m, Ptr colours, u8 alpha) {
  for (i32 i = 0; i < vertex_count(m); ++i) m.set_u8(colours + 4 * u32(i) + 3, alpha);
}

// The low byte of the truncated product of a byte and a factor.
void scale_bytes(Machine& m, Ptr colour, u32 first, u32 end, double factor) {
  for (u32 k = first; k < end; ++k) m.set_u8(colour + k, u8(ftol(double(m.u8(colour + k)) * factor)));
}

// The view-angle alphas share their first steps: the direction to the
// viewer, normalised, against the vertex normal.
template <Address Caller>
double facing(Machine& m, Ptr to_viewer, u32 i) {
  const Ptr p = position(i), n = normal(i);
  for (u32 k = 0; k < 3; ++k)
    m.set_f32(to_viewer + 4 * k, to_f32(double(m.f32(kEntityViewOrigin + 4 * k)) - m.f32(p + 4 * k)));
  Calls<Caller>::call(m, vec3_normalize_fast, to_viewer);
  return double(m.f32(n)) * m.f32(to_viewer) +
         (double(m.f32(n + 4)) * m.f32(to_viewer + 4) + double(m.f32(n + 8)) * m.f32(to_viewer + 8));
}

// Bytes [first, end) of every colour scaled by the fog texture coordinates.
template <Address Caller>
void scale_by_fog_coords(Machine& m, Ptr colours, u32 first, u32 end) {
  StackBuffer frame(m, 8004);
  const Ptr st = frame + 4;
  Calls<Caller>::call(m, render_texcoords_fog, st);
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const double s = m.f32(st + 8 * u32(i)), t = m.f32(st + 8 * u32(i) + 4);
    double g = m.f64(kOneD) - (s * (t - kFogCoordinateTOffset(m))) * kFogCoordinateGain(m);
    if (less_or_unordered(g, m.f32(kZeroF))) g = m.f32(kZeroF);
    scale_bytes(m, colours + 4 * u32(i), first, end, g);
  }
}

void scale_by_fog_factor(Machine& m, Ptr colours, u32 first, u32 end) {
  for (i32 i = 0; i < vertex_count(m); ++i)
    scale_bytes(m, colours + 4 * u32(i), first, end, double(m.f32(kOneF)) - m.f32(kFogFactors + 4 * u32(i)));
}

}  // namespace

GUEST_CDECL(0x494010, render_colour_from_entity, void, (Ptr colours)) {
  const Ptr e = entity(m);
  if (e == 0) return;
  const i32 packed = m.i32(EntityRecord::Colour::at(e));
  fill(m, colours, u32(ftol(double(packed) * m.f32(kLightScale))));
}

GUEST_CDECL(0x494050, render_colour_from_entity_inverted, void, (Ptr colours)) {
  const Ptr e = entity(m);
  if (e == 0) return;
  fill(m, colours, m.u32(EntityRecord::Colour::at(e)) ^ 0xffffffffu);
}

GUEST_CDECL(0x4940c0, render_colour_constant, void, (Ptr colours, Ptr colour)) {
  for (i32 i = 0; i < vertex_count(m); ++i) m.set_u32(colours + 4 * u32(i), m.u32(colour));
}

GUEST_CDECL(0x4940f0, render_alpha_constant, void, (Ptr colours, i32 alpha)) { fill_alpha(m, colours, u8(alpha)); }

GUEST_CDECL(0x494120, render_alpha_from_view_facing, void, (Ptr colours, float low, float high)) {
  const float range = to_f32(double(high) - low);
  StackBuffer to_viewer(m, 12);
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const float dot = positive_part(to_f32(facing<self>(m, to_viewer, u32(i))));
    const i32 a = ftol(double(m.f32(kByteScaleF)) * (double(low) + double(dot) * range));
    m.set_u8(colours + 4 * u32(i) + 3, u8(a));
  }
}

GUEST_CDECL(0x494200, render_alpha_from_view_grazing, void, (Ptr colours, float low, float high)) {
  const float range = to_f32(double(high) - low);
  StackBuffer to_viewer(m, 12);
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const double dot = facing<self>(m, to_viewer, u32(i));
    const double one = m.f32(kOneF);
    const double e = one - dot, t = e * e;
    const float w = positive_part(to_f32(t - one));
    const i32 a = ftol(double(m.f32(kByteScaleF)) * (double(low) + (t - w) * range));
    m.set_u8(colours + 4 * u32(i) + 3, u8(a));
  }
}

GUEST_CDECL(0x4942f0, render_alpha_from_entity, void, (Ptr colours)) {
  if (entity(m) == 0) return;
  for (i32 i = 0; i < vertex_count(m); ++i)
    m.set_u8(colours + 4 * u32(i) + 3, m.u8(EntityRecord::Colour::at(entity(m), 3)));
}

GUEST_CDECL(0x494330, render_alpha_from_entity_b, void, (Ptr colours)) {
  const Ptr e = entity(m);
  if (e == 0) return;
  fill_alpha(m, colours, m.u8(EntityRecord::Colour::at(e, 3)));
}

GUEST_CDECL(0x494370, render_colour_from_wave, void, (Ptr wave, Ptr colours, Ptr colour)) {
  double v;
  if (get(m, wave, WaveRecord::Form{}) == 8) {
    const float t = to_f32((double(m.f32(kShaderTime)) + get(m, wave, WaveRecord::Phase{})) *
                           get(m, wave, WaveRecord::Frequency{}));
    const double x = call(m, render_noise_4d, 0.0f, 0.0f, 0.0f, t);
    v = double(get(m, wave, WaveRecord::Base{})) + x * get(m, wave, WaveRecord::Amplitude{});
  } else {
    v = call(m, render_wave_value, wave) * m.f32(kLightScale);
  }
  if (less_or_unordered(v, m.f32(kZeroF))) {
    v = m.f32(kZeroF);
  } else if (greater_ordered(v, m.f32(kOneF))) {
    v = m.f32(kOneF);
  }
  u8 bytes[4];
  if (colour != 0) {
    for (u32 k = 0; k < 3; ++k) bytes[k] = u8(ftol(double(m.u8(colour + k)) * v));
  } else {
    const u8 grey = u8(round_through_scratch(m, to_f32(double(m.f32(kByteScaleF)) * v)));
    bytes[0] = bytes[1] = bytes[2] = grey;
  }
  bytes[3] = 255;
  fill(m, colours, u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24);
}

GUEST_CDECL(0x494480, render_alpha_from_wave, void, (Ptr wave, Ptr colours)) {
  double v = call(m, render_wave_value, wave);
  if (less_or_unordered(v, m.f32(kZeroF))) v = m.f32(kZeroF);
  if (greater_ordered(v, m.f32(kOneF))) v = m.f32(kOneF);
  fill_alpha(m, colours, u8(ftol(v * m.f32(kByteScaleF))));
}

GUEST_CDECL(0x4944f0, render_rgb_scale_by_fog_coords, void, (Ptr colours)) { scale_by_fog_coords<self>(m, colours, 0, 3); }

// A label inside the loop above, entered with that routine's registers and
// frame; nothing of the game calls it.
GUEST_CDECL(0x494548, render_rgb_scale_by_fog_coords_clamp, void, ()) {
  sys::fatal_error("The fog colour scaling was entered inside its loop, which is not supported.");
}

GUEST_CDECL(0x4945c0, render_alpha_scale_by_fog_coords, void, (Ptr colours)) {
  scale_by_fog_coords<self>(m, colours, 3, 4);
}

GUEST_CDECL(0x494650, render_rgba_scale_by_fog_coords, void, (Ptr colours)) {
  scale_by_fog_coords<self>(m, colours, 0, 4);
}

GUEST_CDECL(0x494730, render_rgba_scale_by_fog_factor, void, (Ptr colours)) { scale_by_fog_factor(m, colours, 0, 4); }
GUEST_CDECL(0x4947d0, render_rgb_scale_by_fog_factor, void, (Ptr colours)) { scale_by_fog_factor(m, colours, 0, 3); }
GUEST_CDECL(0x494850, render_alpha_scale_by_fog_factor, void, (Ptr colours)) { scale_by_fog_factor(m, colours, 3, 4); }

GUEST_CDECL(0x4948a0, render_colour_from_fog, void, (Ptr colours)) {
  const u32 number = m.u32(kBatchFog);
  const Ptr fog = number == 9999 ? kGlobalFog : world_fog(m, number);
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const Ptr out = colours + 4 * u32(i);
    m.set_u32(out, get(m, fog, FogRecord::Colour{}));
    m.set_u8(out + 3, u8(ftol(double(m.f32(kByteScaleF)) * m.f32(kFogFactors + 4 * u32(i)))));
  }
}

}  // namespace engine
