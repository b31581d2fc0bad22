// Lightning bolts in effect pictures: a line subdivided recursively with a
// random turn at each new point, the final pieces clipped to the picture
// and drawn with Bresenham's algorithm.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/renderer/effects/effect_lists.h"

namespace engine {

using namespace renderer::effects;
using Texture = EffectTexture;

namespace {

u32 outcode(i32 x, i32 y, i32 xmax, i32 ymax) {
  u32 c = y > ymax ? 1 : y < 0 ? 2 : 0;
  c |= x > xmax ? 4 : x < 0 ? 8 : 0;
  return c;
}

// The clipping products in 64 bits: coordinates far outside the picture
// would overflow 32.
i32 cut(i64 a1, i64 a2, i64 b1, i64 b2, i64 edge) { return i32(a1 + (a2 - a1) * (edge - b1) / (b2 - b1)); }

}  // namespace

GUEST_THISCALL(0x47f610, render_effect_draw_line, void,
               (Ptr texture, float sx, float sy, float, float ex, float ey, float, u32 colour)) {
  i32 x1 = ftol(sx), y1 = ftol(sy), x2 = ftol(ex), y2 = ftol(ey);
  const i32 width = get(m, texture, Texture::width);
  const i32 xmax = width - 1, ymax = get(m, texture, Texture::height) - 1;
  u32 c1 = outcode(x1, y1, xmax, ymax), c2 = outcode(x2, y2, xmax, ymax);
  while ((c1 | c2) != 0) {
    if ((c1 & c2) != 0) return;
    const u32 c = c1 != 0 ? c1 : c2;
    i32 x, y;
    if ((c & 1) != 0) {
      x = cut(x1, x2, y1, y2, ymax), y = ymax;
    } else if ((c & 2) != 0) {
      x = cut(x1, x2, y1, y2, 0), y = 0;
    } else if ((c & 4) != 0) {
      y = cut(y1, y2, x1, x2, xmax), x = xmax;
    } else {
      y = cut(y1, y2, x1, x2, 0), x = 0;
    }
    if (c == c1) {
      x1 = x, y1 = y, c1 = outcode(x1, y1, xmax, ymax);
    } else {
      x2 = x, y2 = y, c2 = outcode(x2, y2, xmax, ymax);
    }
  }
  const Ptr pixels = get(m, texture, Texture::pixels);
  auto plot = [&](i32 x, i32 y) { m.set_u32(pixels + 4 * u32(y * width + x), colour); };
  const i32 dx = x2 - x1, dy = y2 - y1, ax = 2 * std::abs(dx), ay = 2 * std::abs(dy);
  const i32 step_x = dx < 0 ? -1 : 1, step_y = dy < 0 ? -1 : 1;
  i32 x = x1, y = y1;
  if (ax > ay) {
    for (i32 e = ay - (ax >> 1);; x += step_x, e += ay) {
      plot(x, y);
      if (x == x2) return;
      if (e >= 0) y += step_y, e -= ax;
    }
  }
  for (i32 e = ax - (ay >> 1);; y += step_y, e += ax) {
    plot(x, y);
    if (y == y2) return;
    if (e >= 0) x += step_x, e -= ay;
  }
}

GUEST_THISCALL(0x47f8e0, render_effect_bolt_subdivide, void,
               (Ptr texture, float sx, float sy, float sz, float ex, float ey, float ez, u32 colour, float turn,
                i32 depth, i32 max_depth)) {
  // A depth below the start never ends, one far above it takes for ever:
  // both are bounded.
  const i32 limit = std::min(max_depth, kBoltDepthLimit);
  while (depth < limit) {
    ++depth;
    const double dx = double(ex) - sx, dy = double(ey) - sy, dz = double(ez) - sz;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double reach = m.f32(kHalfStep) * length;
    double ux = dx, uy = dy;
    if (!equal_or_unordered(length, m.f32(kZeroF))) {
      const double scale = m.f32(kOneF) / length;
      ux = dx * scale, uy = dy * scale;
    }
    const double a = between(m, self, -double(turn), double(turn)) * m.f64(kDegrees);
    const double rx = ux * std::cos(a) - uy * std::sin(a), ry = ux * std::sin(a) + uy * std::cos(a);
    const float mx = to_f32(sx + reach * rx), my = to_f32(sy + reach * ry);
    call(m, render_effect_bolt_subdivide, texture, sx, sy, sz, mx, my, sz, colour, turn, depth, max_depth);
    sx = mx, sy = my;
  }
  const double h = m.f64(kCentre);
  call(m, render_effect_draw_line, texture, to_f32(sx + h), to_f32(sy + h), sz, to_f32(ex + h), to_f32(ey + h), ez,
       colour);
}

}  // namespace engine
