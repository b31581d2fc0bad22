// Fog per vertex: the factors that say how much fog lies between the viewer
// and each vertex, and the fog texture coordinates.
#include "engine/renderer/shading/shading.h"
#include "engine/common/image_data.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace renderer::shading;
using renderer::backend::kBackEndModelMatrix;

namespace {

const ImageF32 kDepthFactor{kHalfF};
const ImageF64 kDistanceScale{0x4d60d8};
const ImageF64 kSBias{kFogSBias};
const ImageF32 kTLow{kSpotEdgeSlope};
const ImageF32 kTHigh{0x4d60e0};
const ImageF32 kTRamp{0x4d60e4};
const ImageF64 kTRampBase{kFogRampBase};

double zero(const Machine& m) { return m.f32(kZeroF); }
double one(const Machine& m) { return m.f32(kOneF); }

// min(q, 1) by the sign of the difference, as the guest clamps.
float saturate(const Machine& m, double q) {
  const float over = positive_part(to_f32(q - one(m)));
  return to_f32(q - over);
}

double vec(const Machine& m, Address at, u32 k) { return m.f32(at + 4 * k); }

// A row of the entity's axes against the fog plane's normal.
double row_dot(const Machine& m, Address row, Ptr n) {
  return (vec(m, row, 0) * vec(m, n, 0) + vec(m, row, 2) * vec(m, n, 2)) + vec(m, row, 1) * vec(m, n, 1);
}

template <Address Caller>
double distance_to_viewer(Machine& m, u32 i) {
  const Ptr p = position(i);
  double d[3];
  for (u32 k = 0; k < 3; ++k) d[k] = vec(m, kEntityViewOrigin, k) - m.f32(p + 4 * k);
  const float squared = to_f32((d[2] * d[2] + d[1] * d[1]) + d[0] * d[0]);
  return squared * Calls<Caller>::call(m, fast_inverse_sqrt, squared);
}

}  // namespace

GUEST_CDECL(0x494910, render_compute_fog_factors_global, void, ()) {
  const double density = m.f32(kGlobalFogDensity);
  for (i32 i = 0; i < vertex_count(m); ++i)
    m.set_f32(kFogFactors + 4 * u32(i), saturate(m, density * distance_to_viewer<self>(m, u32(i))));
}

GUEST_CDECL(0x4949d0, render_compute_fog_factors, void, ()) {
  const u32 number = m.u32(kBatchFog);
  if (number == 9999) {
    call(m, render_compute_fog_factors_global);
    return;
  }
  const Ptr fog = world_fog(m, number);
  if (m.i32(fog + FogRecord::kWave) != 0) {
    const double v = call(m, render_wave_value, fog + FogRecord::kWave);
    const float over = positive_part(to_f32(v - one(m)));
    set(m, fog, FogRecord::DistanceScale{}, to_f32(m.f64(kOneD) / (double(over) + one(m)) * kDistanceScale(m)));
  }
  const Ptr n = FogRecord::Normal::at(fog);
  float l[3];
  for (u32 k = 0; k < 3; ++k) l[k] = to_f32(row_dot(m, kEntityAxis + 12 * k, n));
  const float d = to_f32(double(get(m, fog, FogRecord::PlaneDistance{})) - row_dot(m, kEntityOrigin, n));
  const double eye = ((double(l[2]) * vec(m, kEntityViewOrigin, 2) + double(l[1]) * vec(m, kEntityViewOrigin, 1)) +
                      double(l[0]) * vec(m, kEntityViewOrigin, 0)) -
                     d;
  const bool outside = less_or_unordered(eye, zero(m));
  const float e = to_f32(eye);
  const double k_depth = kDepthFactor(m);
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const Ptr p = position(u32(i));
    const double depth =
        ((double(m.f32(p + 8)) * l[2] + double(m.f32(p + 4)) * l[1]) + double(m.f32(p)) * l[0]) - d;
    const float vd = to_f32(depth);
    if (less_or_unordered(depth, zero(m))) {
      m.set_f32(kFogFactors + 4 * u32(i), 0.0f);
      continue;
    }
    const double len = distance_to_viewer<self>(m, u32(i));
    const double q = outside ? ((len * (double(vd) * k_depth)) * vd) / (double(vd) - e) : k_depth * ((double(e) + vd) * len);
    m.set_f32(kFogFactors + 4 * u32(i), saturate(m, q));
  }
}

GUEST_CDECL(0x494d30, render_texcoords_fog, void, (Ptr st)) {
  const Ptr fog = world_fog(m, m.u32(kBatchFog));
  if (m.i32(fog + FogRecord::kWave) != 0) {
    double v = call(m, render_wave_value, fog + FogRecord::kWave);
    if (less_or_unordered(v, m.f64(kOneD))) v = one(m);
    set(m, fog, FogRecord::DistanceScale{}, to_f32(m.f64(kOneD) / v * kDistanceScale(m)));
  }
  const double scale = get(m, fog, FogRecord::DistanceScale{});
  double rel[3];
  for (u32 k = 0; k < 3; ++k) rel[k] = vec(m, kEntityOrigin, k) - vec(m, kViewOrigin, k);
  const double e = (rel[2] * vec(m, kViewAxis, 2) + rel[1] * vec(m, kViewAxis, 1)) + rel[0] * vec(m, kViewAxis, 0);
  float a = to_f32(-double(m.f32(kBackEndModelMatrix + 8))), b = to_f32(-double(m.f32(kBackEndModelMatrix + 24))),
        c = to_f32(-double(m.f32(kBackEndModelMatrix + 40)));
  a = to_f32(scale * a);
  b = to_f32(scale * b);
  c = to_f32(scale * c);
  float w = to_f32(scale * e);
  float q[4] = {0, 0, 0, 0};
  double eye_t = one(m);
  bool outside = false;
  if (get(m, fog, FogRecord::HasSurface{}) != 0) {
    const Ptr n = FogRecord::Normal::at(fog);
    for (u32 k = 0; k < 3; ++k) q[k] = to_f32(row_dot(m, kEntityAxis + 12 * k, n));
    q[3] = to_f32(row_dot(m, kEntityOrigin, n) - get(m, fog, FogRecord::PlaneDistance{}));
    eye_t = ((double(q[2]) * vec(m, kEntityViewOrigin, 2) + double(q[1]) * vec(m, kEntityViewOrigin, 1)) +
             double(q[0]) * vec(m, kEntityViewOrigin, 0)) +
            q[3];
    outside = less_or_unordered(eye_t, zero(m));
  }
  w = to_f32(double(w) + kSBias(m));
  for (i32 i = 0; i < vertex_count(m); ++i) {
    const Ptr p = position(u32(i));
    const double x = m.f32(p), y = m.f32(p + 4), z = m.f32(p + 8);
    const double s = double(w) + (x * a + (y * b + z * c));
    const double t = double(q[3]) + (x * q[0] + (y * q[1] + z * q[2]));
    double t2;
    if (outside) {
      t2 = less_or_unordered(t, m.f64(kOneD)) ? double(kTLow(m)) : (double(kTRamp(m)) * t) / (t - eye_t) + kTRampBase(m);
    } else {
      t2 = less_or_unordered(t, zero(m)) ? double(kTLow(m)) : double(kTHigh(m));
    }
    m.set_f32(st + 8 * u32(i), to_f32(s));
    m.set_f32(st + 8 * u32(i) + 4, to_f32(t2));
  }
}

}  // namespace engine
