// The plane table of the patch being built: planes from three points or by
// equation, shared between the patch's triangles, facets and bevels.
#include <cmath>

#include "engine/collision/internal.h"
#include "engine/utilities/math.h"

namespace engine {

using namespace collision_detail;

namespace {

constexpr Address kTextPlaneTableFull = 0x4e3ce0;
const ImageF64 kNormalEpsilon{kNormalEpsilonAt};
const ImageF64 kDistEpsilon{kDistEpsilonAt};

// Whether the plane record and the four floats agree within the epsilons.
bool same_plane(const Machine& m, Ptr record, const float equation[4]) {
  for (u32 i = 0; i < 3; ++i)
    if (!less_ordered(std::fabs(component(m, record, i) - double(equation[i])), kNormalEpsilon(m))) return false;
  return less_ordered(std::fabs(double(get(m, record, PatchPlane::dist)) - double(equation[3])), kDistEpsilon(m));
}

}  // namespace

GUEST_CDECL(0x428900, patch_plane_from_points, i32, (Ptr plane, Ptr a, Ptr b, Ptr c)) {
  StackBuffer edges(m, 24);
  const Ptr d1 = edges, d2 = edges + 12;
  for (u32 i = 0; i < 3; ++i) {
    m.set_f32(d1 + 4 * i, to_f32(component(m, b, i) - component(m, a, i)));
    m.set_f32(d2 + 4 * i, to_f32(component(m, c, i) - component(m, a, i)));
  }
  call(m, vec3_cross, d2, d1, plane);
  const double length = call(m, vec3_normalize, plane);
  if (equal_or_unordered(length, k_base(m))) return 0;
  m.set_f32(plane + 12, to_f32(dot(m, a, plane)));
  return 1;
}

GUEST_CDECL(0x427250, patch_plane_signbits, i32, (Ptr normal)) {
  i32 bits = 0;
  for (u32 k = 0; k < 3; ++k)
    if (less_ordered(component(m, normal, k), k_base(m))) bits |= 1 << k;
  return bits;
}

GUEST_CDECL(0x428760, patch_plane_for_points, i32, (Ptr p1, Ptr p2, Ptr p3)) {
  StackBuffer local(m, 16);
  if (call(m, patch_plane_from_points, Ptr(local), p1, p2, p3) == 0) return -1;
  const i32 count = m.i32(kPatchPlaneCount);
  const Ptr points[3] = {p1, p2, p3};
  for (i32 i = 0; i < count; ++i) {
    const Ptr entry = table_plane(i);
    if (less_ordered(dot(m, local, entry), k_base(m))) continue;
    bool holds = true;
    for (Ptr p : points) {
      const double d = dot(m, p, entry) - double(get(m, entry, PatchPlane::dist));
      if (less_ordered(d, k_point_lower(m)) || greater_ordered(d, k_point_upper(m))) {
        holds = false;
        break;
      }
    }
    if (holds) return i;
  }
  if (count == kMaxPatchPlanes) com_error(m, self, kErrorDrop, kTextPlaneTableFull);
  const Ptr entry = table_plane(count);
  copy_bytes(m, entry, local, 16);
  set(m, entry, PatchPlane::sign_bits, call(m, patch_plane_signbits, entry));
  m.set_i32(kPatchPlaneCount, count + 1);
  return count;
}

GUEST_CDECL(0x427020, patch_plane_equal, i32, (Ptr record, Ptr equation, Ptr flipped)) {
  float e[4];
  for (u32 i = 0; i < 4; ++i) e[i] = m.f32(equation + 4 * i);
  if (same_plane(m, record, e)) {
    m.set_i32(flipped, 0);
    return 1;
  }
  for (float& v : e) v = -v;
  if (same_plane(m, record, e)) {
    m.set_i32(flipped, 1);
    return 1;
  }
  return 0;
}

GUEST_CDECL(0x427190, patch_plane_for_equation, i32, (Ptr equation, Ptr flipped)) {
  const i32 count = m.i32(kPatchPlaneCount);
  for (i32 i = 0; i < count; ++i)
    if (call(m, patch_plane_equal, table_plane(i), equation, flipped) != 0) return i;
  if (count == kMaxPatchPlanes) com_error(m, self, kErrorDrop, kTextPlaneTableFull);
  const Ptr entry = table_plane(count);
  copy_bytes(m, entry, equation, 16);
  set(m, entry, PatchPlane::sign_bits, call(m, patch_plane_signbits, entry));
  m.set_i32(kPatchPlaneCount, count + 1);
  m.set_i32(flipped, 0);
  return count;
}

GUEST_CDECL(0x427120, patch_snap_vector, void, (Ptr vector)) {
  const double epsilon = kNormalEpsilon(m);
  const double positive = m.f32(kOneF), negative = m.f32(kEntryFloorAt);
  for (u32 k = 0; k < 3; ++k) {
    const double v = component(m, vector, k);
    float axis_value = 0;
    if (less_ordered(std::fabs(v - positive), epsilon))
      axis_value = 1.0f;
    else if (less_ordered(std::fabs(v - negative), epsilon))
      axis_value = -1.0f;
    else
      continue;
    store3(m, vector, 0, 0, 0);
    m.set_f32(vector + 4 * k, axis_value);
    return;
  }
}

}  // namespace engine
