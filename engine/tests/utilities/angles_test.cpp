#include <array>
#include <cmath>
#include <limits>

#include "math_fixture.h"
#include "shared/crt/math.h"

namespace engine {
namespace {

class Angles : public EngineMath {
 protected:
  std::array<float, 9> matrix(Ptr at) const {
    std::array<float, 9> out;
    for (u32 i = 0; i < 9; ++i) out[i] = f32_at(at, i);
    return out;
  }
  std::array<float, 4> quat(Ptr at) const { return {f32_at(at, 0), f32_at(at, 1), f32_at(at, 2), f32_at(at, 3)}; }
  Ptr matrix_of(std::array<float, 9> v) {
    const Ptr at = scratch(36);
    for (u32 i = 0; i < 9; ++i) m.set_f32(at + 4 * i, v[i]);
    return at;
  }
};

constexpr std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void expect_near9(const std::array<float, 9>& got, const std::array<float, 9>& want) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << "element " << i;
}

TEST_F(Angles, EulerToVectorsFollowsTheAxisConventions) {
  struct Case {
    std::array<float, 3> angles;
    std::array<float, 9> axis;  // forward, left, up
  };
  for (const Case& c : {Case{{0, 0, 0}, kIdentity}, Case{{0, 90, 0}, {0, 1, 0, -1, 0, 0, 0, 0, 1}},
                        Case{{90, 0, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}}, Case{{0, 0, 90}, {1, 0, 0, 0, 0, 1, 0, -1, 0}}}) {
    const Ptr axis = scratch(36);
    invoke(euler_to_vectors, floats({c.angles[0], c.angles[1], c.angles[2]}), axis);
    expect_near9(matrix(axis), c.axis);
  }
}

TEST_F(Angles, EulerToVectorsRoundsItsSinesIntoTheScratch) {
  const Ptr axis = scratch(36);
  invoke(euler_to_vectors, floats({10, 20, 30}), axis);
  const double k = std::numbers::pi / 180.0;
  EXPECT_EQ(m.f32(0x667294), float(std::sin(20 * k)));  // yaw
  EXPECT_EQ(m.f32(0x667284), float(std::cos(10 * k)));  // pitch
  EXPECT_EQ(m.f32(0x66727c), float(std::cos(30 * k)));  // roll
  const double sp = float(std::sin(10 * k)), cy = float(std::cos(20 * k)), sy = float(std::sin(20 * k));
  const double sr = float(std::sin(30 * k)), cr = float(std::cos(30 * k));
  EXPECT_EQ(f32_at(axis, 3), float(sr * sp * cy - cr * sy)) << "left.x formed in double from the float sines";
}

TEST_F(Angles, EulerToAxisSkipsNullOutputs) {
  const Ptr angles = floats({10, 20, 30});
  const Ptr forward = floats({7, 7, 7}), left = floats({7, 7, 7}), up = floats({7, 7, 7});
  m.set_f32(0x667278, 42.0f);  // roll scratch: untouched without left and up
  invoke(euler_to_axis, angles, forward, Ptr{0}, Ptr{0});
  EXPECT_NE(f32_at(forward), 7.0f);
  EXPECT_EQ(m.f32(0x667278), 42.0f);
  invoke(euler_to_axis, angles, Ptr{0}, Ptr{0}, Ptr{0});

  const Ptr axis = scratch(36);
  invoke(euler_to_vectors, angles, axis);
  invoke(euler_to_axis, angles, forward, left, up);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(f32_at(forward, i), f32_at(axis, i));
    EXPECT_EQ(f32_at(left, i), f32_at(axis, 3 + i));
    EXPECT_EQ(f32_at(up, i), f32_at(axis, 6 + i));
  }
}

TEST_F(Angles, EulerToQuatShortcutOnlyForPositiveZeroWords) {
  const Ptr q = scratch(16);
  invoke(euler_to_quat, floats({0, 0, 0}), q);
  EXPECT_EQ(quat(q), (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(m.u32(0x667294 + 8), 0u) << "no axis was built";
  invoke(euler_to_quat, floats({-0.0f, 0, 0}), q);
  EXPECT_EQ(quat(q), (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(m.f32(0x667284), 1.0f) << "the axis was built (cos pitch in the scratch)";

  invoke(euler_to_quat, floats({0, 90, 0}), q);
  const float h = std::sqrt(0.5f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(f32_at(q, i), (std::array<float, 4>{0, 0, -h, h})[i], 1e-6f);  // rows are the basis: the transpose of the turn
}

TEST_F(Angles, IdentityCopyAndProducts) {
  const Ptr a = scratch(36), b = scratch(36);
  invoke(axis_set_identity, a);
  EXPECT_EQ(matrix(a), kIdentity);
  const Ptr rot = matrix_of({0, 1, 0, -1, 0, 0, 0, 0, 1});
  invoke(axis_copy, rot, b);
  EXPECT_EQ(matrix(b), matrix(rot));

  const Ptr out = scratch(36);
  invoke(matrix3_multiply, rot, rot, out);
  EXPECT_EQ(matrix(out), (std::array<float, 9>{-1, 0, 0, 0, -1, 0, 0, 0, 1}));

  const Ptr v = floats({1, 2, 3}), r = scratch(12);
  invoke(vec3_multiply_matrix3, v, rot, r);  // row vector times matrix
  EXPECT_EQ(vec(r), (std::array<float, 3>{-2, 1, 3}));
  invoke(matrix3_multiply_vec3, v, rot, r);  // rows dotted with v
  EXPECT_EQ(vec(r), (std::array<float, 3>{2, -1, 3}));
}

TEST_F(Angles, MakeRightUpFromForward) {
  const Ptr right = scratch(12), up = scratch(12);
  invoke(vec3_make_right_up, floats({1, 0, 0}), right, up);
  EXPECT_EQ(vec(right), (std::array<float, 3>{0, -1, 0}));
  EXPECT_EQ(vec(up), (std::array<float, 3>{0, 0, 1}));
}

TEST_F(Angles, RotateAroundVector) {
  const Ptr dst = scratch(12);
  invoke(vec3_rotate_around_vector, dst, floats({0, 0, 1}), floats({1, 0, 0}), 90.0f);
  expect_near3(vec(dst), {0, 1, 0});
  invoke(vec3_rotate_around_vector, dst, floats({1, 0, 0}), floats({0, 2, 0}), 180.0f);
  expect_near3(vec(dst), {0, -2, 0}, 1e-6f);
}

TEST_F(Angles, BoundsRotate) {
  const Ptr mins = floats({1, 2, 3}), maxs = floats({4, 6, 9});
  invoke(bounds_rotate, matrix_of(kIdentity), mins, maxs);
  EXPECT_EQ(vec(mins), (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(vec(maxs), (std::array<float, 3>{4, 6, 9}));

  const Ptr yaw90 = scratch(36);
  invoke(euler_to_vectors, floats({0, 90, 0}), yaw90);
  invoke(bounds_rotate, yaw90, mins, maxs);
  expect_near3(vec(mins), {-6, 1, 3});
  expect_near3(vec(maxs), {-2, 4, 9});
}

TEST_F(Angles, MatrixToQuatBranches) {
  const Ptr q = scratch(16);
  invoke(matrix3_to_quat, matrix_of(kIdentity), q);
  EXPECT_EQ(quat(q), (std::array<float, 4>{0, 0, 0, 1}));
  invoke(matrix3_to_quat, matrix_of({-1, 0, 0, 0, -1, 0, 0, 0, 1}), q);  // half a turn about z: i = 2
  EXPECT_EQ(quat(q), (std::array<float, 4>{0, 0, 1, 0}));
  invoke(matrix3_to_quat, matrix_of({1, 0, 0, 0, -1, 0, 0, 0, -1}), q);  // about x: i = 0
  EXPECT_EQ(quat(q), (std::array<float, 4>{1, 0, 0, 0}));
}

TEST_F(Angles, QuatToMatrixRoundTrips) {
  const Ptr matrix_out = scratch(36), q = scratch(16);
  invoke(quat_to_matrix, floats({0, 0, 0, 1}), matrix_out);
  EXPECT_EQ(matrix(matrix_out), kIdentity);

  const float s = std::sin(0.3f), c = std::cos(0.3f);
  const Ptr unit = floats({s * 0.6f, s * 0.0f, s * 0.8f, c});
  invoke(quat_to_matrix, unit, matrix_out);
  invoke(matrix3_to_quat, matrix_out, q);
  for (u32 i = 0; i < 4; ++i) EXPECT_NEAR(f32_at(q, i), f32_at(unit, i), 1e-6f);
}

TEST_F(Angles, SlerpPaths) {
  const Ptr out = scratch(16);
  const Ptr a = floats({0, 0, 0, 1});
  const float h = std::sqrt(0.5f);
  const Ptr b = floats({0, 0, h, h});

  // Equal quaternions: `to` copied word for word.
  const Ptr nan_q = floats({std::numeric_limits<float>::quiet_NaN(), 0, 0, 1});
  invoke(quat_slerp, nan_q, nan_q, 0.5f, out);
  EXPECT_EQ(m.u32(out), m.u32(nan_q));

  invoke(quat_slerp, a, b, 0.0f, out);  // spherical path at t = 0 gives `from`
  for (u32 i = 0; i < 4; ++i) EXPECT_NEAR(f32_at(out, i), f32_at(a, i), 1e-7f);

  m.trace_functions = true;
  invoke(quat_slerp, a, b, 0.5f, out);
  EXPECT_EQ(m.call_counts[0x4c44b0], 1u) << "the spherical path takes the C runtime's acos";
  const double omega = crt::arc_cosine(double(h));
  const double s1 = std::sin(0.5 * omega) / std::sin(omega);
  EXPECT_EQ(f32_at(out, 2), float(0.0 * s1 + double(h) * s1));
  EXPECT_EQ(f32_at(out, 3), float(1.0 * (std::sin((1.0 - 0.5) * omega) / std::sin(omega)) + double(h) * s1));

  // A negative dot product heads for -to.
  const Ptr neg = floats({0, 0, -h, -h});
  invoke(quat_slerp, a, neg, 1.0f, out);
  EXPECT_NEAR(f32_at(out, 2), h, 1e-6f);
  EXPECT_NEAR(f32_at(out, 3), h, 1e-6f);

  // Nearly equal: the linear blend.
  const Ptr near_a = floats({0, 0, 1e-4f, 1});
  invoke(quat_slerp, a, near_a, 0.25f, out);
  EXPECT_EQ(f32_at(out, 2), float(0.0 * 0.75 + double(1e-4f) * 0.25));
  EXPECT_EQ(m.call_counts[0x4c44b0], 2u) << "the linear blend takes no arc cosine";
}

}  // namespace
}  // namespace engine
