// Texture-coordinate generators and modifiers of a shader stage: the
// environment map, and the warp, scale, offset, scroll, transform, rotation
// and projection modifiers that rework a unit's coordinates in place.
#include "engine/crt/crt.h"
#include "engine/renderer/shading/shading.h"
#include "engine/utilities/math.h"
#include "sys/fatal.h"

namespace engine {

using namespace renderer::shading;

namespace {

const ImageF64 kWarpPosition{kWarpPositionD};
const ImageF64 kWarpToIndex{0x4d60e8};
const ImageF32 kEntityOffsetScale{0x4d60f0};
const ImageF32 kEntityScrollScale{0x4d60f4};
const ImageF32 kDegreesToIndex{0x4d60f8};
const ImageF32 kEntityRotateScale{0x4d60fc};
const ImageF32 kRotateMarker{0x4d6100};
constexpr Address kAxisTable = 0x4fb844;
constexpr u32 kAxisRecord = 36;

double st_s(const Machine& m, Ptr st, u32 i) { return m.f32(st + 8 * i); }
double st_t(const Machine& m, Ptr st, u32 i) { return m.f32(st + 8 * i + 4); }
void set_st(Machine& m, Ptr st, u32 i, double s, double t) {
  m.set_f32(st + 8 * i, to_f32(s));
  m.set_f32(st + 8 * i + 4, to_f32(t));
}

double entity_parameter(const Machine& m, u32 which) {
  return m.i16(EntityRecord::ShaderParameters::at(m.u32(kBackEntity), which));
}

void add_to_all(Machine& m, Ptr st, double ds, double dt) {
  for (i32 i = 0; i < vertex_count(m); ++i) set_st(m, st, u32(i), st_s(m, st, u32(i)) + ds, st_t(m, st, u32(i)) + dt);
}

}  // namespace

GUEST_CDECL(0x4930b0, render_texmod_scale_about_centre, void, (Ptr wave, Ptr st)) {
  const double w = call(m, render_wave_value, wave);
  const double ratio = m.f64(kOneD) / w;
  const float p = to_f32(ratio);
  const float c = to_f32(m.f64(kHalfD) - ratio * m.f64(kHalfD));
  for (i32 i = 0; i < vertex_count(m); ++i)
    set_st(m, st, u32(i), double(c) + double(p) * st_s(m, st, u32(i)), double(c) + double(p) * st_t(m, st, u32(i)));
}

GUEST_CDECL(0x494fd0, render_texcoords_environment, void, (Ptr st)) {
  StackBuffer v(m, 12);
  const double one = m.f64(kOneD), half = m.f64(kHalfD);
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const Ptr p = position(u32(i)), n = normal(u32(i));
    for (u32 k = 0; k < 3; ++k)
      m.set_f32(v + 4 * k, to_f32(double(m.f32(kEntityViewOrigin + 4 * k)) - m.f32(p + 4 * k)));
    call(m, vec3_normalize_fast, Ptr(v));
    const double nx = m.f32(n), ny = m.f32(n + 4), nz = m.f32(n + 8);
    const double vx = m.f32(v), vy = m.f32(v + 4), vz = m.f32(v + 8);
    const double d = (nx * vx + nz * vz) + ny * vy;
    const float ry = to_f32((d * ny + d * ny) - vy);
    const double rz = (d * nz + d * nz) - vz;
    set_st(m, st, u32(i), (double(ry) + one) * half, half - rz * half);
  }
}

// A label inside the environment map's loop; nothing of the game calls it.
GUEST_CDECL(0x495041, render_texcoords_environment_inner, void, ()) {
  sys::fatal_error("The environment map was entered inside its loop, which is not supported.");
}

GUEST_CDECL(0x4950a0, render_texmod_sine_warp, void, (Ptr wave, Ptr st)) {
  const float now = to_f32(double(get(m, wave, WaveRecord::Phase{})) +
                           double(get(m, wave, WaveRecord::Frequency{})) * m.f32(kShaderTime));
  const double amplitude = get(m, wave, WaveRecord::Amplitude{});
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const Ptr p = position(u32(i));
    const double x = m.f32(p), y = m.f32(p + 4), z = m.f32(p + 8);
    const i32 ks = ftol(((x + z) * kWarpPosition(m) + now) * kWarpToIndex(m));
    const i32 kt = ftol((y * kWarpPosition(m) + now) * kWarpToIndex(m));
    set_st(m, st, u32(i), st_s(m, st, u32(i)) + amplitude * sine(m, u32(ks)),
           st_t(m, st, u32(i)) + amplitude * sine(m, u32(kt)));
  }
}

GUEST_CDECL(0x495140, render_texmod_scale, void, (Ptr scale, Ptr st)) {
  for (i32 i = 0; i < vertex_count(m); ++i)
    set_st(m, st, u32(i), st_s(m, st, u32(i)) * m.f32(scale), st_t(m, st, u32(i)) * m.f32(scale + 4));
}

GUEST_CDECL(0x495170, render_texmod_offset, void, (Ptr offsets, Ptr st)) {
  double o[2];
  for (u32 k = 0; k < 2; ++k)
    o[k] = m.u32(offsets + 4 * k) == kEntityMarker ? entity_parameter(m, k) * double(kEntityOffsetScale(m))
                                                   : double(m.f32(offsets + 4 * k));
  add_to_all(m, st, o[0], o[1]);
}

GUEST_CDECL(0x4951f0, render_texmod_view_offset, void, (Ptr factors, Ptr st)) {
  const float os = to_f32(double(m.f32(factors)) * m.f32(kSceneViewPosition));
  const float ot = to_f32(double(m.f32(factors + 4)) * m.f32(kSceneViewPosition + 4));
  add_to_all(m, st, os, ot);
}

GUEST_CDECL(0x495240, render_texture_axes_for_direction, void, (Ptr dir, Ptr s_axis, Ptr t_axis)) {
  constexpr u32 kPlusOne = 0x3f800000, kMinusOneF = 0xbf800000;
  const u32 x = m.u32(dir), y = m.u32(dir + 4), z = m.u32(dir + 8);
  i32 record = -1;
  if (x == kPlusOne) record = 2;
  else if (x == kMinusOneF) record = 3;
  else if (y == kPlusOne) record = 4;
  else if (y == kMinusOneF) record = 5;
  else if (z == kPlusOne) record = 0;
  else if (z == kMinusOneF) record = 1;
  if (record < 0) {
    record = 0;
    float best = 0.0f;
    const double dx = m.f32(dir), dy = m.f32(dir + 4), dz = m.f32(dir + 8);
    for (u32 k = 0; k < 6; ++k) {
      const Ptr d = kAxisTable + kAxisRecord * k;
      const double dot = (dx * m.f32(d) + dz * m.f32(d + 8)) + dy * m.f32(d + 4);
      if (greater_ordered(dot, best)) {
        best = to_f32(dot);
        record = i32(k);
      }
    }
  }
  const Ptr r = kAxisTable + kAxisRecord * u32(record);
  for (u32 k = 0; k < 3; ++k) {
    m.set_u32(s_axis + 4 * k, m.u32(r + 12 + 4 * k));
    m.set_u32(t_axis + 4 * k, m.u32(r + 24 + 4 * k));
  }
}

GUEST_CDECL(0x495330, render_texmod_axis_projection, void, (Ptr scale, Ptr st)) {
  const Ptr image = m.u32(m.u32(m.u32(kBatchShader) + 0x194) + 8);
  const float w = float(m.i32(image + 0x48)), h = float(m.i32(image + 0x4c));
  StackBuffer axes(m, 24);
  const Ptr s_axis = axes, t_axis = axes + 12;
  for (i32 i = 0; i < vertex_count(m); ++i) {
    call(m, render_texture_axes_for_direction, normal(u32(i)), s_axis, t_axis);
    for (u32 k = 0; k < 3; ++k) {
      m.set_f32(s_axis + 4 * k, to_f32(double(m.f32(s_axis + 4 * k)) * m.f32(scale)));
      m.set_f32(t_axis + 4 * k, to_f32(double(m.f32(t_axis + 4 * k)) * m.f32(scale + 4)));
    }
    const Ptr p = position(u32(i));
    const double x = m.f32(p), y = m.f32(p + 4), z = m.f32(p + 8);
    const auto project = [&](Ptr a) { return (y * m.f32(a + 4) + x * m.f32(a)) + z * m.f32(a + 8); };
    set_st(m, st, u32(i), project(s_axis) / w, project(t_axis) / h);
  }
}

GUEST_CDECL(0x495430, render_texmod_scroll, void, (Ptr speeds, Ptr st)) {
  const double time = m.f32(kShaderTime);
  double amount[2];
  for (u32 k = 0; k < 2; ++k)
    amount[k] = m.u32(speeds + 4 * k) == kEntityMarker
                    ? time * (entity_parameter(m, k) * double(kEntityScrollScale(m)))
                    : double(m.f32(speeds + 4 * k)) * time;
  amount[1] = to_f32(amount[1]);
  const float os = to_f32(amount[0] - call(m, crt_floor, amount[0]));
  const float ot = to_f32(amount[1] - call(m, crt_floor, amount[1]));
  add_to_all(m, st, os, ot);
}

GUEST_CDECL(0x495510, render_texmod_transform, void, (Ptr mod, Ptr st)) {
  const double m00 = m.f32(mod + 0x18), m01 = m.f32(mod + 0x1c), m10 = m.f32(mod + 0x20), m11 = m.f32(mod + 0x24);
  const double ts = m.f32(mod + 0x28), tt = m.f32(mod + 0x2c);
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const double s = st_s(m, st, u32(i)), t = st_t(m, st, u32(i));
    set_st(m, st, u32(i), (m00 * s + m10 * t) + ts, (m01 * s + m11 * t) + tt);
  }
}

GUEST_CDECL(0x495560, render_texmod_rotate, void, (float speed, Ptr st)) {
  const double time = m.f32(kShaderTime);
  const double degrees = equal_or_unordered(speed, kRotateMarker(m))
                             ? time * (entity_parameter(m, 0) * double(kEntityRotateScale(m)))
                             : double(speed) * time;
  const i32 k = ftol(double(kDegreesToIndex(m)) * -degrees);
  const float sin = to_f32(sine(m, u32(k))), cos = to_f32(sine(m, u32(k + 256)));
  const float minus_sin = to_f32(-double(sin));
  const double half = m.f64(kHalfD);
  const float ts = to_f32((half - cos * half) + sin * half), tt = to_f32((half - sin * half) - cos * half);
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const double s = st_s(m, st, u32(i)), t = st_t(m, st, u32(i));
    set_st(m, st, u32(i), (double(cos) * s + double(minus_sin) * t) + ts, (double(sin) * s + double(cos) * t) + tt);
  }
}

}  // namespace engine
