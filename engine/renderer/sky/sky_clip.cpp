// Sky triangles cut by six planes through the viewer; each piece widens the
// bounds of the box side its direction points to.
#include "engine/renderer/renderer_services.h"
#include "engine/common/image_data.h"
#include "engine/renderer/shading/shading.h"
#include "engine/renderer/sky/sky.h"

namespace engine {

using namespace renderer;
using namespace renderer::sky;

namespace {

const ImageF64 kFrontThreshold{kSamePointLimit};
const ImageF64 kBackThreshold{kFirstTriangleLimit};
const ImageF64 kLeastDepth{kMsToSecondsD};
const ImageF32 kSignThreshold{kZeroF};
constexpr Address kTooManyPointsText = 0x4fb7c4;
constexpr i32 kMostPoints = 62;
constexpr u32 kPieceRoom = 64;

double pick(const Machine& m, Ptr point, i32 code) {
  return code > 0 ? double(m.f32(point + 4 * u32(code - 1))) : -double(m.f32(point + 4 * u32(-code - 1)));
}

void widen_bounds(Machine& m, i32 n, Ptr points) {
  double sum[3];
  for (u32 k = 0; k < 3; ++k) sum[k] = m.f32(kZeroVector + 4 * k);
  for (i32 i = 0; i < n; ++i)
    for (u32 k = 0; k < 3; ++k) sum[k] += m.f32(points + 12 * u32(i) + 4 * k);
  const float fy = to_f32(sum[1]), fz = to_f32(sum[2]);
  const float ax = std::fabs(to_f32(sum[0])), ay = std::fabs(fy), az = std::fabs(fz);
  const double zero = kSignThreshold(m);
  u32 side;
  if (ax > ay && ax > az) side = sum[0] < zero ? 1 : 0;
  else if (ay > az && ay > ax) side = fy < zero ? 3 : 2;
  else side = fz < zero ? 5 : 4;
  const Ptr codes = kVecToSt + 12 * side;
  for (i32 i = 0; i < n; ++i) {
    const Ptr p = points + 12 * u32(i);
    const double depth = pick(m, p, m.i32(codes + 8));
    if (less_ordered(depth, kLeastDepth(m))) continue;
    const float s = to_f32(pick(m, p, m.i32(codes)) / depth);
    const double t = pick(m, p, m.i32(codes + 4)) / depth;
    const Address smin = kSMin + 4 * side, tmin = kTMin + 4 * side, smax = kSMax + 4 * side, tmax = kTMax + 4 * side;
    if (less_ordered(s, m.f32(smin))) m.set_f32(smin, s);
    if (less_ordered(t, m.f32(tmin))) m.set_f32(tmin, to_f32(t));
    if (greater_ordered(s, m.f32(smax))) m.set_f32(smax, s);
    if (greater_ordered(t, m.f32(tmax))) m.set_f32(tmax, to_f32(t));
  }
}

void copy_point(Machine& m, Ptr to, Ptr from) {
  for (u32 k = 0; k < 12; k += 4) m.set_u32(to + k, m.u32(from + k));
}

}  // namespace

GUEST_CDECL(0x491f90, render_sky_clip_batch, void, (Ptr indexes)) {
  for (u32 a = 0; a < 6; ++a) {
    m.set_f32(kTMin + 4 * a, 9999.0f);
    m.set_f32(kTMax + 4 * a, -9999.0f);
    m.set_f32(kSMin + 4 * a, 9999.0f);
    m.set_f32(kSMax + 4 * a, -9999.0f);
  }
  const i32 count = m.i32(indexes + 0x1a5f0);
  if (count <= 0) return;
  const Ptr positions = indexes + 0x5dc0;
  StackBuffer triangle(m, 4 * 12);
  for (i32 i = 0; i < count; i += 3) {
    for (u32 j = 0; j < 3; ++j) {
      const Ptr p = positions + 16 * m.u32(indexes + 4 * u32(i + i32(j)));
      for (u32 k = 0; k < 3; ++k)
        m.set_f32(triangle + 12 * j + 4 * k, to_f32(double(m.f32(p + 4 * k)) - m.f32(shading::kViewOrigin + 4 * k)));
    }
    call(m, render_sky_clip_polygon, 3, Ptr(triangle), 0);
  }
}

GUEST_CDECL(0x492050, render_sky_clip_polygon, void, (i32 n, Ptr points, i32 stage)) {
  if (n > kMostPoints) renderer_error(m, self, kErrorDrop, kTooManyPointsText);
  if (stage == 6) {
    widen_bounds(m, n, points);
    return;
  }
  const Ptr normal = kClipNormals + 12 * u32(stage);
  const double nx = m.f32(normal), ny = m.f32(normal + 4), nz = m.f32(normal + 8);
  float dist[kMostPoints + 1];
  int side[kMostPoints + 1];
  bool front = false, back = false;
  for (i32 i = 0; i < n; ++i) {
    const Ptr p = points + 12 * u32(i);
    const double d = (double(m.f32(p)) * nx + double(m.f32(p + 8)) * nz) + double(m.f32(p + 4)) * ny;
    if (greater_ordered(d, kFrontThreshold(m))) {
      side[i] = 0;
      front = true;
    } else if (less_ordered(d, kBackThreshold(m))) {
      side[i] = 1;
      back = true;
    } else {
      side[i] = 2;
    }
    dist[i] = to_f32(d);
  }
  if (!front || !back) {
    call(m, render_sky_clip_polygon, n, points, stage + 1);
    return;
  }
  dist[n] = dist[0];
  side[n] = side[0];
  copy_point(m, points + 12 * u32(n), points);
  StackBuffer pieces(m, 2 * kPieceRoom * 12);
  const Ptr front_piece = pieces, back_piece = pieces + kPieceRoom * 12;
  i32 f = 0, k = 0;
  for (i32 i = 0; i < n; ++i) {
    // A piece that outgrows its room would be refused by the next stage anyway.
    if (f + 2 > i32(kPieceRoom) || k + 2 > i32(kPieceRoom)) renderer_error(m, self, kErrorDrop, kTooManyPointsText);
    const Ptr p = points + 12 * u32(i);
    if (side[i] != 1) copy_point(m, front_piece + 12 * u32(f++), p);
    if (side[i] != 0) copy_point(m, back_piece + 12 * u32(k++), p);
    if (side[i] == 2 || side[i + 1] == 2 || side[i + 1] == side[i]) continue;
    const double r = double(dist[i]) / (double(dist[i]) - dist[i + 1]);
    for (u32 j = 0; j < 3; ++j) {
      const double a = m.f32(p + 4 * j), b = m.f32(p + 12 + 4 * j);
      const float e = to_f32(a + (b - a) * r);
      m.set_f32(front_piece + 12 * u32(f) + 4 * j, e);
      m.set_f32(back_piece + 12 * u32(k) + 4 * j, e);
    }
    ++f;
    ++k;
  }
  call(m, render_sky_clip_polygon, f, front_piece, stage + 1);
  call(m, render_sky_clip_polygon, k, back_piece, stage + 1);
}

}  // namespace engine
