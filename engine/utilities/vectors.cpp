// Vectors, planes and boxes. Every value is loaded from a 32-bit float,
// computed in double as on the x87 stack, and rounded only where stored.
#include <cmath>

#include "engine/common/image_data.h"
#include "engine/utilities/math.h"

namespace engine {

namespace {

const ImageF32 kZero{kZeroF};
const ImageF32 kOne{kOneF};
const ImageF64 kOne64{kOneD};
const ImageF32 kHalf{0x4d5770};
const ImageF32 kThreeHalves{0x4d5774};
const ImageF32 kPackZOffset{0x4d579c};

const GlobalU32 kClassifyTableBuilt{0x663a08};
constexpr Address kClassifyCaseTable = 0x667244;

constexpr u32 kEmptyBoxMin = 0x47c34f80;  // 99999.0
constexpr u32 kEmptyBoxMax = 0xc7c34f80;  // -99999.0

double component(const Machine& m, Ptr v, int i) { return m.f32(v + 4 * i); }

double squared_length(const Machine& m, Ptr v) {
  const double x = component(m, v, 0), y = component(m, v, 1), z = component(m, v, 2);
  return (x * x + y * y) + z * z;
}

void store3(Machine& m, Ptr out, double x, double y, double z) {
  m.set_f32(out, to_f32(x));
  m.set_f32(out + 4, to_f32(y));
  m.set_f32(out + 8, to_f32(z));
}

}  // namespace

GUEST_CDECL(0x43c630, vec3_length, double, (Ptr v)) {
  return std::sqrt(squared_length(m, v));
}

GUEST_CDECL(0x43c4e0, vec3_normalize, double, (Ptr v)) {
  const double length = std::sqrt(squared_length(m, v));
  if (!equal_or_unordered(length, kZero(m))) {
    const double k = kOne(m) / length;
    store3(m, v, component(m, v, 0) * k, component(m, v, 1) * k, component(m, v, 2) * k);
  }
  return length;
}

GUEST_CDECL(0x43c580, vec3_normalize_to, double, (Ptr v, Ptr out)) {
  const double length = std::sqrt(squared_length(m, v));
  if (equal_or_unordered(length, kZero(m))) {
    store3(m, out, kZero(m), kZero(m), kZero(m));
  } else {
    const double k = kOne(m) / length;
    store3(m, out, component(m, v, 0) * k, component(m, v, 1) * k, component(m, v, 2) * k);
  }
  return length;
}

GUEST_CDECL(0x43c0b0, fast_inverse_sqrt, double, (float x)) {
  const double h = x * double(kHalf(m));
  const double y = bits_f32(0x5f3759df - (f32_bits(x) >> 1));
  return y * kThreeHalves(m) - (y * y) * (h * y);
}

GUEST_CDECL(0x43c530, vec3_normalize_fast, void, (Ptr v)) {
  const double k = call(m, fast_inverse_sqrt, to_f32(squared_length(m, v)));
  store3(m, v, component(m, v, 0) * k, component(m, v, 1) * k, component(m, v, 2) * k);
}

GUEST_CDECL(0x43c0f0, float_abs, double, (float x)) {
  return bits_f32(f32_bits(x) & 0x7fffffffu);
}

GUEST_CDECL(0x43c5f0, vec3_cross, void, (Ptr a, Ptr b, Ptr out)) {
  auto A = [&](int i) { return component(m, a, i); };
  auto B = [&](int i) { return component(m, b, i); };
  m.set_f32(out, to_f32(A(1) * B(2) - A(2) * B(1)));
  m.set_f32(out + 4, to_f32(A(2) * B(0) - A(0) * B(2)));
  m.set_f32(out + 8, to_f32(A(0) * B(1) - A(1) * B(0)));
}

GUEST_CDECL(0x43c660, vec3_negate, void, (Ptr v)) {
  store3(m, v, -component(m, v, 0), -component(m, v, 1), -component(m, v, 2));
}

GUEST_CDECL(0x43bf50, vec3_project_on_plane, void, (Ptr dst, Ptr p, Ptr n)) {
  const double inverse = kOne(m) / squared_length(m, n);
  const double p_dot_n =
      (component(m, p, 0) * component(m, n, 0) + component(m, p, 1) * component(m, n, 1)) +
      component(m, p, 2) * component(m, n, 2);
  const double t = to_f32(p_dot_n * inverse);
  for (int i = 0; i < 3; ++i)
    m.set_f32(dst + 4 * i, to_f32(component(m, p, i) - component(m, n, i) * t));
}

GUEST_CDECL(0x43d090, vec3_any_perpendicular, void, (Ptr dst, Ptr src)) {
  double minimum = 1.0;
  int axis = 0;
  for (int i = 0; i < 3; ++i) {
    const double magnitude = std::fabs(component(m, src, i));
    if (less_or_unordered(magnitude, minimum)) {
      minimum = magnitude;
      axis = i;
    }
  }
  StackBuffer unit(m, 12);
  for (int i = 0; i < 3; ++i) m.set_u32(unit + 4 * i, i == axis ? 0x3f800000u : 0u);
  call(m, vec3_project_on_plane, dst, unit, src);
  call(m, vec3_normalize, dst);
}

GUEST_CDECL(0x43c110, plane_compute_sign_bits, void, (Ptr plane)) {
  u8 bits = 0;
  for (int i = 0; i < 3; ++i)
    if (less_or_unordered(get(m, plane, PlaneRecord::normal, i), kZero(m))) bits |= u8(1 << i);
  set(m, plane, PlaneRecord::sign_bits, bits);
}

GUEST_CDECL(0x43ccd0, plane_axis_type, u32, (Ptr normal)) {
  for (u32 i = 0; i < 3; ++i)
    if (equal_or_unordered(component(m, normal, int(i)), kOne64(m))) return i;
  return 3;
}

GUEST_CDECL(0x43c150, plane_classify_box, Tail, (Ptr mins, Ptr maxs, Ptr plane)) {
  if (kClassifyTableBuilt(m) != 1) {
    for (u32 i = 0; i < 8; ++i) m.set_u32(kClassifyCaseTable + 4 * i, kPlaneClassifyCaseEntries[i]);
    kClassifyTableBuilt.set(m, 1);
  }
  const u32 sign_bits = get(m, plane, PlaneRecord::sign_bits);
  return tail_jump(m, m.u32(kClassifyCaseTable + 4 * sign_bits));
}

namespace {

// One case of the box test: dist1 uses maxs on the axes whose normal
// component is not negative and mins on the others; dist2 the opposite.
template <u32 SignBits>
u32 classify_case(Machine& m, Ptr mins, Ptr maxs, Ptr plane) {
  double dist1 = 0, dist2 = 0;
  for (int i = 0; i < 3; ++i) {
    const bool negative = SignBits & (1u << i);
    const double n = get(m, plane, PlaneRecord::normal, i);
    const double near_corner = component(m, negative ? mins : maxs, i);
    const double far_corner = component(m, negative ? maxs : mins, i);
    dist1 = i == 0 ? n * near_corner : dist1 + n * near_corner;
    dist2 = i == 0 ? n * far_corner : dist2 + n * far_corner;
  }
  const double dist = get(m, plane, PlaneRecord::dist);
  return (greater_equal_ordered(dist1, dist) ? 1u : 0u) | (less_or_unordered(dist2, dist) ? 2u : 0u);
}

}  // namespace

GUEST_CDECL(0x43c1dd, plane_classify_box_case0, u32, (Ptr mins, Ptr maxs, Ptr plane)) {
  return classify_case<0>(m, mins, maxs, plane);
}
GUEST_CDECL(0x43c218, plane_classify_box_case1, u32, (Ptr mins, Ptr maxs, Ptr plane)) {
  return classify_case<1>(m, mins, maxs, plane);
}
GUEST_CDECL(0x43c253, plane_classify_box_case2, u32, (Ptr mins, Ptr maxs, Ptr plane)) {
  return classify_case<2>(m, mins, maxs, plane);
}
GUEST_CDECL(0x43c28e, plane_classify_box_case3, u32, (Ptr mins, Ptr maxs, Ptr plane)) {
  return classify_case<3>(m, mins, maxs, plane);
}
GUEST_CDECL(0x43c2c9, plane_classify_box_case4, u32, (Ptr mins, Ptr maxs, Ptr plane)) {
  return classify_case<4>(m, mins, maxs, plane);
}
GUEST_CDECL(0x43c304, plane_classify_box_case5, u32, (Ptr mins, Ptr maxs, Ptr plane)) {
  return classify_case<5>(m, mins, maxs, plane);
}
GUEST_CDECL(0x43c33c, plane_classify_box_case6, u32, (Ptr mins, Ptr maxs, Ptr plane)) {
  return classify_case<6>(m, mins, maxs, plane);
}
GUEST_CDECL(0x43c374, plane_classify_box_case7, u32, (Ptr mins, Ptr maxs, Ptr plane)) {
  return classify_case<7>(m, mins, maxs, plane);
}

GUEST_CDECL(0x43cc30, plane_from_points, u32, (Ptr plane, Ptr a, Ptr b, Ptr c)) {
  float edge1[3], edge2[3];
  for (int i = 0; i < 3; ++i) {
    edge1[i] = to_f32(component(m, c, i) - component(m, a, i));
    edge2[i] = to_f32(component(m, b, i) - component(m, a, i));
  }
  m.set_f32(plane, to_f32(double(edge1[1]) * edge2[2] - double(edge1[2]) * edge2[1]));
  m.set_f32(plane + 4, to_f32(double(edge1[2]) * edge2[0] - double(edge1[0]) * edge2[2]));
  m.set_f32(plane + 8, to_f32(double(edge1[0]) * edge2[1] - double(edge1[1]) * edge2[0]));
  const double length = call(m, vec3_normalize, plane);
  if (equal_or_unordered(length, kZero(m))) return 0;
  const double dist = (component(m, plane, 2) * component(m, a, 2) + component(m, plane, 1) * component(m, a, 1)) +
                      component(m, plane, 0) * component(m, a, 0);
  m.set_f32(plane + 12, to_f32(dist));
  return 1;
}

GUEST_CDECL(0x43c430, bounds_clear, void, (Ptr mins, Ptr maxs)) {
  for (int i = 0; i < 3; ++i) {
    m.set_u32(mins + 4 * i, kEmptyBoxMin);
    m.set_u32(maxs + 4 * i, kEmptyBoxMax);
  }
}

GUEST_CDECL(0x43c460, bounds_extend, void, (Ptr v, Ptr mins, Ptr maxs)) {
  for (int i = 0; i < 3; ++i) {
    const Ptr at = 4 * i;
    if (less_or_unordered(m.f32(v + at), m.f32(mins + at))) m.set_u32(mins + at, m.u32(v + at));
    if (greater_ordered(m.f32(v + at), m.f32(maxs + at))) m.set_u32(maxs + at, m.u32(v + at));
  }
}

GUEST_CDECL(0x43c3d0, bounds_radius, double, (Ptr mins, Ptr maxs)) {
  StackBuffer corner(m, 12);
  for (int i = 0; i < 3; ++i) {
    const float low = std::fabs(m.f32(mins + 4 * i));
    const float high = std::fabs(m.f32(maxs + 4 * i));
    m.set_f32(corner + 4 * i, greater_ordered(low, high) ? low : high);
  }
  return call(m, vec3_length, corner);
}

GUEST_CDECL(0x43c750, bounds_pack_solid, u32, (Ptr mins, Ptr maxs)) {
  auto field = [](double value, i32 limit) {
    const i32 n = ftol(value);
    return u32(n < 0 ? 0 : n > limit ? limit : n);
  };
  const u32 x = field(m.f32(maxs), 511);
  const u32 y = field(m.f32(maxs + 4), 255);
  const u32 low_z = field(m.f32(mins + 8) + double(kPackZOffset(m)), 31);
  const u32 high_z = field(m.f32(maxs + 8), 511);
  return x | (y << 9) | (low_z << 17) | (high_z << 22);
}

}  // namespace engine
