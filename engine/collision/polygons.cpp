// Convex polygons: the square that a plane yields, cuts by planes, copies
// and bounds. The patch builder and the debug drawing work with them.
#include <cmath>

#include "engine/collision/internal.h"
#include "engine/memory/tagged_memory.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kTextFreedTwice = 0x4e3f0c;
constexpr Address kTextNoAxis = 0x4e3f30;
constexpr Address kTextPastCapacity = 0x4e3f78;
constexpr Address kTextTooManyPoints = 0x4e3f54;
constexpr i32 kMaxPolygonPoints = 64;

enum Side { kFront = 0, kBack = 1, kOn = 2 };

Ptr polygon_point(Ptr polygon, i32 i) { return polygon + CollisionPolygon::points + 12 * u32(i); }

}  // namespace

GUEST_CDECL(0x429e40, collision_polygon_alloc, Ptr, (i32 capacity)) {
  return call(m, tagmem_alloc_zeroed, 12 * capacity + 4);
}

GUEST_CDECL(0x429eb0, collision_polygon_free, void, (Ptr polygon)) {
  if (m.u32(polygon) == kFreedPolygon) com_error(m, self, kErrorFatal, kTextFreedTwice);
  m.set_u32(polygon, kFreedPolygon);
  call(m, tagmem_free, polygon);
}

GUEST_CDECL(0x429ef0, collision_polygon_bounds, void, (Ptr polygon, Ptr mins, Ptr maxs)) {
  for (u32 j = 0; j < 3; ++j) {
    m.set_u32(mins + 4 * j, kEmptyBoundsMin);
    m.set_u32(maxs + 4 * j, kEmptyBoundsMax);
  }
  const i32 count = get(m, polygon, CollisionPolygon::count);
  for (i32 i = 0; i < count; ++i) {
    for (u32 j = 0; j < 3; ++j) {
      const float v = m.f32(polygon_point(polygon, i) + 4 * j);
      if (less_ordered(v, m.f32(mins + 4 * j))) m.set_f32(mins + 4 * j, v);
      if (greater_ordered(v, m.f32(maxs + 4 * j))) m.set_f32(maxs + 4 * j, v);
    }
  }
}

GUEST_CDECL(0x429f80, collision_polygon_for_plane, Ptr, (Ptr normal, float dist)) {
  double best = -16384.0;
  i32 axis = -1;
  for (u32 i = 0; i < 3; ++i) {
    const double magnitude = std::fabs(component(m, normal, i));
    if (greater_ordered(magnitude, best)) {
      best = magnitude;
      axis = i32(i);
    }
  }
  if (axis == -1) com_error(m, self, kErrorDrop, kTextNoAxis);

  StackBuffer vectors(m, 36);
  const Ptr up = vectors, right = vectors + 12, origin = vectors + 24;
  copy_bytes(m, up, kZeroVector, 12);
  if (axis == 2)
    m.set_f32(up, 1.0f);
  else
    m.set_f32(up + 8, m.f32(kOneF));
  const float k = to_f32(dot(m, up, normal));
  for (u32 i = 0; i < 3; ++i) m.set_f32(up + 4 * i, to_f32(component(m, up, i) - double(k) * component(m, normal, i)));
  call(m, vec3_normalize_to, Ptr(up), Ptr(up));
  for (u32 i = 0; i < 3; ++i) m.set_f32(origin + 4 * i, to_f32(component(m, normal, i) * double(dist)));
  call(m, vec3_cross, Ptr(up), normal, Ptr(right));
  const double half = m.f32(kSquareHalfSizeAt);
  for (u32 i = 0; i < 3; ++i) {
    m.set_f32(up + 4 * i, to_f32(component(m, up, i) * half));
    m.set_f32(right + 4 * i, to_f32(component(m, right, i) * half));
  }

  const Ptr polygon = call(m, collision_polygon_alloc, 4);
  const double signs[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};  // (right, up) of each corner
  for (i32 c = 0; c < 4; ++c)
    for (u32 i = 0; i < 3; ++i)
      m.set_f32(polygon_point(polygon, c) + 4 * i,
                to_f32((component(m, origin, i) + signs[c][0] * component(m, right, i)) +
                       signs[c][1] * component(m, up, i)));
  set(m, polygon, CollisionPolygon::count, 4);
  return polygon;
}

GUEST_CDECL(0x42a1f0, collision_polygon_copy, Ptr, (Ptr polygon)) {
  const i32 count = get(m, polygon, CollisionPolygon::count);
  const Ptr copy = call(m, collision_polygon_alloc, count);
  copy_bytes(m, copy, polygon, 4 + 12 * u32(count));
  return copy;
}

GUEST_CDECL(0x42a220, collision_polygon_chop, void, (Ptr polygon_word, Ptr normal, float dist, float epsilon)) {
  const Ptr p = m.u32(polygon_word);
  const i32 count = get(m, p, CollisionPolygon::count);
  // The working arrays have room for the 64 points a polygon of this kit
  // can hold; a larger count can only come from a damaged polygon.
  if (count > kMaxPolygonPoints) com_error(m, self, kErrorDrop, kTextTooManyPoints);
  float dists[kMaxPolygonPoints + 4];
  int sides[kMaxPolygonPoints + 4];
  int counts[3] = {0, 0, 0};
  for (i32 i = 0; i < count; ++i) {
    const float d = to_f32(dot(m, polygon_point(p, i), normal) - double(dist));
    m.set_f32(kChopScratch, d);
    dists[i] = d;
    sides[i] = greater_ordered(d, epsilon) ? kFront : less_ordered(d, -double(epsilon)) ? kBack : kOn;
    ++counts[sides[i]];
  }
  if (count > 0) {
    sides[count] = sides[0];
    dists[count] = dists[0];
  }
  if (counts[kFront] == 0) {
    call(m, collision_polygon_free, p);
    m.set_u32(polygon_word, 0);
    return;
  }
  if (counts[kBack] == 0) return;

  const i32 capacity = count + 4;
  const Ptr q = call(m, collision_polygon_alloc, capacity);
  i32 out = 0;
  auto append = [&](auto&& write) {
    if (out == capacity) com_error(m, self, kErrorDrop, kTextPastCapacity);
    write(polygon_point(q, out));
    ++out;
    set(m, q, CollisionPolygon::count, out);
  };
  for (i32 i = 0; i < count; ++i) {
    const Ptr p1 = polygon_point(p, i);
    if (sides[i] == kOn) {
      append([&](Ptr at) { copy_bytes(m, at, p1, 12); });
      continue;
    }
    if (sides[i] == kFront) append([&](Ptr at) { copy_bytes(m, at, p1, 12); });
    if (sides[i + 1] == kOn || sides[i + 1] == sides[i]) continue;
    const Ptr p2 = polygon_point(p, (i + 1) % count);
    m.set_f32(kChopScratch, to_f32(double(dists[i]) / (double(dists[i]) - double(dists[i + 1]))));
    append([&](Ptr at) {
      for (u32 j = 0; j < 3; ++j) {
        const float n = m.f32(normal + 4 * j);
        double v;
        if (n == 1.0f)
          v = dist;
        else if (n == -1.0f)
          v = -double(dist);
        else
          v = component(m, p1, j) + double(m.f32(kChopScratch)) * (component(m, p2, j) - component(m, p1, j));
        m.set_f32(at + 4 * j, to_f32(v));
      }
    });
  }
  if (out > kMaxPolygonPoints) com_error(m, self, kErrorDrop, kTextTooManyPoints);
  call(m, collision_polygon_free, p);
  m.set_u32(polygon_word, q);
}

}  // namespace engine
