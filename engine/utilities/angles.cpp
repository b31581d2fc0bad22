// Angles, axes, matrices and quaternions. Matrices are nine floats, row
// major; sums of products are formed in double and rounded once when stored.
#include <cmath>

#include "engine/common/image_data.h"
#include "engine/crt/crt.h"
#include "engine/utilities/math.h"

namespace engine {

namespace {

const ImageF64 kDegreesToRadians{kDegreesToRadiansD};
const ImageF64 kRotateFactorA{kRingDegrees};
const ImageF64 kRotateFactorB{kRingRadians};
const ImageF64 kOne{kOneD};
const ImageF64 kHalf{kHalfD};
const ImageF64 kZero{kZeroD};
const ImageF64 kSlerpThreshold{0x4d57a8};
constexpr Address kNextAxis = 0x4ebbd4;

// Where each angle conversion keeps its sines and cosines.
struct AngleScratch {
  Address sin_yaw, cos_yaw, sin_pitch, cos_pitch, sin_roll, cos_roll;
};
constexpr AngleScratch kVectorsScratch{0x667294, 0x66729c, 0x6672a0, 0x667284, 0x667298, 0x66727c};
constexpr AngleScratch kAxisScratch{0x6672a4, 0x66728c, 0x667288, 0x667290, 0x667278, 0x667280};

double at(const Machine& m, Ptr p, int i) { return m.f32(p + 4 * i); }
double element(const Machine& m, Ptr matrix, int r, int c) { return m.f32(matrix + 4 * (3 * r + c)); }
void put(Machine& m, Ptr p, int i, double v) { m.set_f32(p + 4 * i, to_f32(v)); }

// Sine and cosine of an angle in degrees, kept as floats in the scratch.
void sine_cosine(Machine& m, Ptr angles, int index, Address sin_at, Address cos_at) {
  const double radians = at(m, angles, index) * kDegreesToRadians(m);
  m.set_f32(sin_at, to_f32(std::sin(radians)));
  m.set_f32(cos_at, to_f32(std::cos(radians)));
}

struct Angles {
  double sy, cy, sp, cp, sr, cr;
};

Angles read_scratch(const Machine& m, const AngleScratch& s) {
  return {m.f32(s.sin_yaw), m.f32(s.cos_yaw), m.f32(s.sin_pitch),
          m.f32(s.cos_pitch), m.f32(s.sin_roll), m.f32(s.cos_roll)};
}

void store_forward(Machine& m, Ptr out, const Angles& a) {
  put(m, out, 0, a.cp * a.cy);
  put(m, out, 1, a.cp * a.sy);
  put(m, out, 2, -a.sp);
}
void store_left(Machine& m, Ptr out, const Angles& a) {
  put(m, out, 0, a.sr * a.sp * a.cy - a.cr * a.sy);
  put(m, out, 1, a.sr * a.sp * a.sy + a.cr * a.cy);
  put(m, out, 2, a.sr * a.cp);
}
void store_up(Machine& m, Ptr out, const Angles& a) {
  put(m, out, 0, a.cr * a.sp * a.cy + a.sr * a.sy);
  put(m, out, 1, a.cr * a.sp * a.sy - a.sr * a.cy);
  put(m, out, 2, a.cr * a.cp);
}

}  // namespace

GUEST_CDECL(0x43ce10, euler_to_vectors, void, (Ptr angles, Ptr axis)) {
  const AngleScratch& s = kVectorsScratch;
  sine_cosine(m, angles, 1, s.sin_yaw, s.cos_yaw);
  sine_cosine(m, angles, 0, s.sin_pitch, s.cos_pitch);
  sine_cosine(m, angles, 2, s.sin_roll, s.cos_roll);
  const Angles a = read_scratch(m, s);
  store_forward(m, axis, a);
  store_left(m, axis + 12, a);
  store_up(m, axis + 24, a);
}

GUEST_CDECL(0x43cf40, euler_to_axis, void, (Ptr angles, Ptr forward, Ptr left, Ptr up)) {
  const AngleScratch& s = kAxisScratch;
  sine_cosine(m, angles, 1, s.sin_yaw, s.cos_yaw);
  sine_cosine(m, angles, 0, s.sin_pitch, s.cos_pitch);
  if (forward) store_forward(m, forward, read_scratch(m, s));
  if (left || up) {
    sine_cosine(m, angles, 2, s.sin_roll, s.cos_roll);
    const Angles a = read_scratch(m, s);
    if (left) store_left(m, left, a);
    if (up) store_up(m, up, a);
  }
}

GUEST_CDECL(0x43cbe0, euler_to_quat, void, (Ptr angles, Ptr q)) {
  if (m.u32(angles) == 0 && m.u32(angles + 4) == 0 && m.u32(angles + 8) == 0) {
    m.set_u32(q, 0);
    m.set_u32(q + 4, 0);
    m.set_u32(q + 8, 0);
    m.set_u32(q + 12, 0x3f800000u);
    return;
  }
  StackBuffer axis(m, Axis3::size);
  call(m, euler_to_vectors, angles, axis);
  call(m, matrix3_to_quat, axis, q);
}

GUEST_CDECL(0x43bee0, axis_set_identity, void, (Ptr axis)) {
  for (u32 i = 0; i < 9; ++i) m.set_u32(axis + 4 * i, i % 4 == 0 ? 0x3f800000u : 0u);
}

GUEST_CDECL(0x43bf10, axis_copy, void, (Ptr src, Ptr dst)) {
  for (u32 i = 0; i < 9; ++i) m.set_u32(dst + 4 * i, m.u32(src + 4 * i));
}

GUEST_CDECL(0x43cd20, matrix3_multiply, void, (Ptr a, Ptr b, Ptr out)) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      put(m, out, 3 * r + c,
          (element(m, a, r, 0) * element(m, b, 0, c) + element(m, a, r, 1) * element(m, b, 1, c)) +
              element(m, a, r, 2) * element(m, b, 2, c));
}

GUEST_CDECL(0x43c800, vec3_multiply_matrix3, void, (Ptr v, Ptr matrix, Ptr out)) {
  for (int c = 0; c < 3; ++c)
    put(m, out, c,
        (at(m, v, 0) * element(m, matrix, 0, c) + at(m, v, 1) * element(m, matrix, 1, c)) +
            at(m, v, 2) * element(m, matrix, 2, c));
}

GUEST_CDECL(0x43c050, matrix3_multiply_vec3, void, (Ptr v, Ptr matrix, Ptr out)) {
  for (int r = 0; r < 3; ++r)
    put(m, out, r,
        (element(m, matrix, r, 0) * at(m, v, 0) + element(m, matrix, r, 1) * at(m, v, 1)) +
            element(m, matrix, r, 2) * at(m, v, 2));
}

GUEST_CDECL(0x43bfe0, vec3_make_right_up, void, (Ptr forward, Ptr right, Ptr up)) {
  put(m, right, 0, at(m, forward, 2));
  put(m, right, 1, -at(m, forward, 0));
  put(m, right, 2, at(m, forward, 1));
  const double d = -((at(m, forward, 0) * at(m, right, 0) + at(m, forward, 1) * at(m, right, 1)) +
                     at(m, forward, 2) * at(m, right, 2));
  for (int i = 0; i < 3; ++i) put(m, right, i, at(m, right, i) + at(m, forward, i) * d);
  call(m, vec3_normalize, right);
  call(m, vec3_cross, right, forward, up);
}

GUEST_CDECL(0x43bd30, vec3_rotate_around_vector, void, (Ptr dst, Ptr dir, Ptr point, float degrees)) {
  StackBuffer f(m, Vec3::size), r(m, Vec3::size), u(m, Vec3::size);
  for (u32 i = 0; i < 3; ++i) m.set_u32(f + 4 * i, m.u32(dir + 4 * i));
  call(m, vec3_any_perpendicular, r, dir);
  call(m, vec3_cross, r, f, u);

  const double theta = (degrees * kRotateFactorA(m)) * kRotateFactorB(m);
  const float cosine = to_f32(std::cos(theta));
  const float sine = to_f32(std::sin(double(to_f32(theta))));  // theta passes through a float local

  // M has the columns r, u, f; MT is its transpose; Z turns about the third axis.
  StackBuffer basis(m, Axis3::size), basis_t(m, Axis3::size), turn(m, Axis3::size);
  for (int i = 0; i < 3; ++i) {
    const u32 column[3] = {m.u32(r + 4 * i), m.u32(u + 4 * i), m.u32(f + 4 * i)};
    for (int c = 0; c < 3; ++c) {
      m.set_u32(basis + 4 * (3 * i + c), column[c]);
      m.set_u32(basis_t + 4 * (3 * c + i), column[c]);
    }
  }
  const float rows[9] = {cosine, sine, 0.0f, -sine, cosine, 0.0f, 0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 9; ++i) m.set_f32(turn + 4 * i, rows[i]);

  StackBuffer half(m, Axis3::size), result(m, Axis3::size);
  call(m, matrix3_multiply, basis, turn, half);
  call(m, matrix3_multiply, half, basis_t, result);
  for (int i = 0; i < 3; ++i)
    put(m, dst, i,
        (element(m, result, i, 2) * at(m, point, 2) + element(m, result, i, 0) * at(m, point, 0)) +
            element(m, result, i, 1) * at(m, point, 1));
}

GUEST_CDECL(0x43c680, bounds_rotate, void, (Ptr axis, Ptr mins, Ptr maxs)) {
  StackBuffer low(m, Vec3::size), high(m, Vec3::size), corner(m, Vec3::size), turned(m, Vec3::size);
  call(m, bounds_clear, low, high);
  for (u32 c = 0; c < 8; ++c) {
    for (u32 i = 0; i < 3; ++i) m.set_u32(corner + 4 * i, m.u32(((c >> i) & 1 ? mins : maxs) + 4 * i));
    call(m, vec3_multiply_matrix3, corner, axis, turned);
    call(m, bounds_extend, turned, low, high);
  }
  for (u32 i = 0; i < 3; ++i) {
    m.set_u32(mins + 4 * i, m.u32(low + 4 * i));
    m.set_u32(maxs + 4 * i, m.u32(high + 4 * i));
  }
}

GUEST_CDECL(0x43c860, matrix3_to_quat, void, (Ptr matrix, Ptr q)) {
  auto e = [&](u32 r, u32 c) { return element(m, matrix, int(r), int(c)); };
  const double trace = (e(0, 0) + e(1, 1)) + e(2, 2);
  if (greater_ordered(trace, kZero(m))) {
    const double s = std::sqrt(trace + kOne(m));
    put(m, q, 3, s * kHalf(m));
    const double r = kHalf(m) / s;
    put(m, q, 0, (e(2, 1) - e(1, 2)) * r);
    put(m, q, 1, (e(0, 2) - e(2, 0)) * r);
    put(m, q, 2, (e(1, 0) - e(0, 1)) * r);
    return;
  }
  u32 i = 0;
  if (greater_ordered(e(1, 1), e(0, 0))) i = 1;
  if (greater_ordered(e(2, 2), e(i, i))) i = 2;
  const u32 j = m.u32(kNextAxis + 4 * i);
  const u32 k = m.u32(kNextAxis + 4 * j);
  const double s = std::sqrt((e(i, i) - (e(j, j) + e(k, k))) + kOne(m));
  put(m, q, int(i), s * kHalf(m));
  const double r = kHalf(m) / s;
  put(m, q, 3, (e(k, j) - e(j, k)) * r);
  put(m, q, int(j), (e(j, i) + e(i, j)) * r);
  put(m, q, int(k), (e(k, i) + e(i, k)) * r);
}

GUEST_CDECL(0x43c980, quat_to_matrix, void, (Ptr q, Ptr matrix)) {
  const double x = at(m, q, 0), y = at(m, q, 1), z = at(m, q, 2), w = at(m, q, 3);
  const double x2 = x + x, y2 = y + y, z2 = z + z;
  const double xx = to_f32(x * x2), xy = to_f32(x * y2), xz = to_f32(x * z2);
  const double yy = to_f32(y * y2), yz = to_f32(y * z2), zz = to_f32(z * z2);
  const double wx = w * x2, wy = w * y2, wz = w * z2;
  const double one = kOne(m);
  const double rows[9] = {one - (yy + zz), xy - wz,         xz + wy,
                          xy + wz,         one - (xx + zz), yz - wx,
                          xz - wy,         yz + wx,         one - (xx + yy)};
  for (int i = 0; i < 9; ++i) put(m, matrix, i, rows[i]);
}

GUEST_CDECL(0x43ca60, quat_slerp, void, (Ptr from, Ptr to, float t, Ptr out)) {
  auto f = [&](int i) { return at(m, from, i); };
  double cosine = ((f(2) * at(m, to, 2) + f(1) * at(m, to, 1)) + f(3) * at(m, to, 3)) + f(0) * at(m, to, 0);
  double target[4];
  if (less_ordered(cosine, kZero(m))) {
    cosine = -cosine;
    for (int i = 0; i < 4; ++i) target[i] = -at(m, to, i);
  } else {
    bool same = true;
    for (int i = 0; i < 4; ++i) same = same && equal_or_unordered(f(i), at(m, to, i));
    if (same) {
      for (u32 i = 0; i < 4; ++i) m.set_u32(out + 4 * i, m.u32(to + 4 * i));
      return;
    }
    for (int i = 0; i < 4; ++i) target[i] = at(m, to, i);
  }
  double scale0, scale1;
  if (greater_ordered(kOne(m) - cosine, kSlerpThreshold(m))) {
    m.fpush(cosine);  // the C runtime's acos takes and leaves its value on the x87 stack
    const double omega = call(m, crt_acos);
    const double sinom = std::sin(omega);
    scale0 = std::sin((kOne(m) - t) * omega) / sinom;
    scale1 = std::sin(t * omega) / sinom;
  } else {
    scale0 = kOne(m) - t;
    scale1 = t;
  }
  for (int i = 0; i < 4; ++i) put(m, out, i, f(i) * scale0 + target[i] * scale1);
}

}  // namespace engine
