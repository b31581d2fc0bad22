#include <array>
#include <bit>
#include <limits>

#include "math_fixture.h"

namespace engine {
namespace {

using Vectors = EngineMath;

TEST_F(Vectors, LengthSumsXYThenZInDouble) {
  const Ptr v = floats({1e8f, 1.0f, 3.0f});
  const double x = 1e8, y = 1, z = 3;
  EXPECT_EQ(invoke(vec3_length, v), std::sqrt((x * x + y * y) + z * z));
}

TEST_F(Vectors, NormalizeScalesInPlaceAndReturnsTheLength) {
  const Ptr v = floats({3, 0, 4});
  EXPECT_EQ(invoke(vec3_normalize, v), 5.0);
  EXPECT_EQ(vec(v), (std::array<float, 3>{0.6f, 0.0f, 0.8f}));

  const Ptr zero = floats({0, 0, 0});
  EXPECT_EQ(invoke(vec3_normalize, zero), 0.0);
  EXPECT_EQ(vec(zero), (std::array<float, 3>{0, 0, 0}));

  // A NaN length counts as zero: the vector is left as it was.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Ptr bad = floats({nan, 1, 2});
  EXPECT_TRUE(std::isnan(invoke(vec3_normalize, bad)));
  EXPECT_EQ(f32_at(bad, 1), 1.0f);
}

TEST_F(Vectors, NormalizeToLeavesTheSourceAndZeroesOutForZeroLength) {
  const Ptr v = floats({0, -2, 0});
  const Ptr out = floats({7, 7, 7});
  EXPECT_EQ(invoke(vec3_normalize_to, v, out), 2.0);
  EXPECT_EQ(vec(out), (std::array<float, 3>{0, -1, 0}));
  EXPECT_EQ(vec(v), (std::array<float, 3>{0, -2, 0}));

  const Ptr zero = floats({0, 0, 0});
  EXPECT_EQ(invoke(vec3_normalize_to, zero, out), 0.0);
  EXPECT_EQ(vec_bits(out), (std::array<u32, 3>{0, 0, 0}));
}

TEST_F(Vectors, FastInverseSqrtIsOneNewtonStepFromTheEstimate) {
  for (float x : {1.0f, 2.0f, 0.25f, 1234.5f}) {
    const double got = invoke(fast_inverse_sqrt, x);
    EXPECT_NEAR(got, 1.0 / std::sqrt(double(x)), 0.002 / std::sqrt(double(x))) << x;
    const double y = std::bit_cast<float>(0x5f3759dfu - (std::bit_cast<u32>(x) >> 1));
    const double h = x * 0.5;
    EXPECT_EQ(got, y * 1.5 - (y * y) * (h * y)) << x;
  }
  // A zero vector stays zero under the fast normalisation.
  const Ptr zero = floats({0, 0, 0});
  invoke(vec3_normalize_fast, zero);
  EXPECT_EQ(vec(zero), (std::array<float, 3>{0, 0, 0}));
  const Ptr v = floats({0, 3, 4});
  invoke(vec3_normalize_fast, v);
  expect_near3(vec(v), {0, 0.6f, 0.8f}, 2e-3f);
}

TEST_F(Vectors, FloatAbsClearsOnlyTheSignBit) {
  EXPECT_EQ(std::bit_cast<u64>(invoke(float_abs, -0.0f)), 0u);
  EXPECT_EQ(invoke(float_abs, -2.5f), 2.5);
  EXPECT_TRUE(std::isnan(invoke(float_abs, -std::numeric_limits<float>::quiet_NaN())));
}

TEST_F(Vectors, CrossNegateAndProject) {
  const Ptr a = floats({1, 0, 0}), b = floats({0, 1, 0}), out = scratch(12);
  invoke(vec3_cross, a, b, out);
  EXPECT_EQ(vec(out), (std::array<float, 3>{0, 0, 1}));
  invoke(vec3_negate, out);
  EXPECT_EQ(vec_bits(out), (std::array<u32, 3>{0x80000000u, 0x80000000u, 0xbf800000u}));

  // dst may be p itself.
  const Ptr p = floats({2, 3, 4}), n = floats({0, 0, 2});
  invoke(vec3_project_on_plane, p, p, n);
  EXPECT_EQ(vec(p), (std::array<float, 3>{2, 3, 0}));
}

TEST_F(Vectors, AnyPerpendicularPicksTheSmallestAxisEarlierOnTies) {
  struct Case {
    std::array<float, 3> src, want;
  };
  for (const Case& c : {Case{{0, 0, 1}, {1, 0, 0}}, Case{{1, 0, 0}, {0, 1, 0}}, Case{{2, 2, 2}, {0.8164966f, -0.4082483f, -0.4082483f}},
                        Case{{0.5f, 0.1f, 0.1f}, {-0.1887128f, 0.9813067f, -0.0377426f}}}) {
    const Ptr src = floats({c.src[0], c.src[1], c.src[2]}), dst = scratch(12);
    invoke(vec3_any_perpendicular, dst, src);
    expect_near3(vec(dst), c.want);
  }
}

TEST_F(Vectors, PlaneSignBitsAndAxisType) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::array<float, 3> normal;
    u8 sign_bits;
    u32 type;
  };
  for (const Case& c : {Case{{1, 0, 0}, 0, 0}, Case{{0, 1, 0}, 0, 1}, Case{{0, 0, 1}, 0, 2}, Case{{0, 0, -1}, 4, 3},
                        Case{{-0.6f, -0.8f, 0}, 3, 3}, Case{{nan, 0, -0.0f}, 1, 0}}) {
    const Ptr plane = scratch(PlaneRecord::size);
    plant_f32s(plane, {c.normal[0], c.normal[1], c.normal[2], 0});
    m.set_u8(plane + 18, 0xAA);
    invoke(plane_compute_sign_bits, plane);
    EXPECT_EQ(m.u8(plane + 17), c.sign_bits);
    EXPECT_EQ(m.u8(plane + 18), 0xAA) << "pad untouched";
    EXPECT_EQ(invoke(plane_axis_type, plane), c.type);
  }
}

TEST_F(Vectors, ClassifyBoxBuildsItsCaseTableOnce) {
  EXPECT_EQ(m.u32(0x663a08), 0u);
  const Ptr mins = floats({-1, -1, -1}), maxs = floats({1, 1, 1});
  const Ptr plane = scratch(PlaneRecord::size);
  plant_f32s(plane, {1, 0, 0, 0});
  invoke(plane_compute_sign_bits, plane);
  invoke(plane_classify_box, mins, maxs, plane);
  EXPECT_EQ(m.u32(0x663a08), 1u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(m.u32(0x667244 + 4 * i), kPlaneClassifyCaseEntries[i]);
}

class ClassifyBox : public EngineMath {
 protected:
  u32 classify(std::array<float, 3> lo, std::array<float, 3> hi, std::array<float, 3> normal, float dist) {
    const Ptr mins = floats({lo[0], lo[1], lo[2]}), maxs = floats({hi[0], hi[1], hi[2]});
    const Ptr plane = scratch(PlaneRecord::size);
    plant_f32s(plane, {normal[0], normal[1], normal[2], dist});
    invoke(plane_compute_sign_bits, plane);
    invoke(plane_classify_box, mins, maxs, plane);  // the case entry leaves the answer in eax
    return m.eax;
  }
};

TEST_F(ClassifyBox, OriginInsideTheBoxCrossesEveryPlaneThroughIt) {
  for (u32 bits = 0; bits < 8; ++bits) {
    const std::array<float, 3> n = {bits & 1 ? -0.5f : 0.5f, bits & 2 ? -0.25f : 0.25f, bits & 4 ? -1.0f : 1.0f};
    EXPECT_EQ(classify({-1, -2, -3}, {4, 5, 6}, n, 0), 3u) << "sign bits " << bits;
  }
}

TEST_F(ClassifyBox, EachSignPatternUsesItsCorners) {
  // A box in the positive octant with per-axis normals of either sign: the
  // plane distance is placed just past dist1 or dist2 of the table's corners.
  const std::array<float, 3> lo = {1, 2, 3}, hi = {10, 20, 30};
  for (u32 bits = 0; bits < 8; ++bits) {
    std::array<float, 3> n;
    double d1 = 0, d2 = 0;
    for (int i = 0; i < 3; ++i) {
      const bool negative = bits & (1u << i);
      n[i] = negative ? -1.0f : 1.0f;
      d1 += n[i] * (negative ? lo[i] : hi[i]);
      d2 += n[i] * (negative ? hi[i] : lo[i]);
    }
    EXPECT_EQ(classify(lo, hi, n, float(d1) + 1), 2u) << bits;   // beyond the near corner: behind
    EXPECT_EQ(classify(lo, hi, n, float(d2) - 1), 1u) << bits;   // before the far corner: in front
    EXPECT_EQ(classify(lo, hi, n, float(d2) + 1), 3u) << bits;
  }
}

TEST_F(ClassifyBox, CornersOnThePlaneCountAsFront) {
  EXPECT_EQ(classify({0, 0, 0}, {1, 1, 1}, {1, 0, 0}, 0), 1u);  // dist2 == dist, dist1 above
  EXPECT_EQ(classify({-1, 0, 0}, {0, 1, 1}, {1, 0, 0}, 0), 3u);  // dist1 == dist, dist2 below
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(classify({0, 0, 0}, {1, 1, 1}, {1, 0, 0}, nan), 2u);
}

TEST_F(Vectors, PlaneFromPoints) {
  const Ptr plane = floats({9, 9, 9, 9});
  EXPECT_EQ(invoke(plane_from_points, plane, floats({0, 0, 0}), floats({1, 1, 1}), floats({2, 2, 2})), 0u);
  EXPECT_EQ(f32_at(plane, 3), 9.0f) << "dist left unwritten";

  EXPECT_EQ(invoke(plane_from_points, plane, floats({0, 0, 5}), floats({0, 1, 5}), floats({1, 0, 5})), 1u);
  EXPECT_EQ(vec(plane), (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(f32_at(plane, 3), 5.0f);
}

TEST_F(Vectors, BoundsClearExtendAndRadius) {
  const Ptr mins = scratch(12), maxs = scratch(12);
  invoke(bounds_clear, mins, maxs);
  EXPECT_EQ(vec_bits(mins), (std::array<u32, 3>{0x47c34f80u, 0x47c34f80u, 0x47c34f80u}));
  EXPECT_EQ(vec_bits(maxs), (std::array<u32, 3>{0xc7c34f80u, 0xc7c34f80u, 0xc7c34f80u}));
  invoke(bounds_extend, floats({1, -2, 3}), mins, maxs);
  EXPECT_EQ(vec(mins), (std::array<float, 3>{1, -2, 3}));
  EXPECT_EQ(vec(maxs), (std::array<float, 3>{1, -2, 3}));
  invoke(bounds_extend, floats({-4, 0, 3}), mins, maxs);
  EXPECT_EQ(vec(mins), (std::array<float, 3>{-4, -2, 3}));
  EXPECT_EQ(vec(maxs), (std::array<float, 3>{1, 0, 3}));

  // A NaN replaces the minimum and leaves the maximum.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  invoke(bounds_extend, floats({nan, 0, 0}), mins, maxs);
  EXPECT_TRUE(std::isnan(f32_at(mins, 0)));
  EXPECT_EQ(f32_at(maxs, 0), 1.0f);

  EXPECT_EQ(invoke(bounds_radius, floats({-3, 0, -1}), floats({2, -4, 0})), std::sqrt(9.0 + 16.0 + 1.0));
}

TEST_F(Vectors, PackSolidClampsEachField) {
  struct Case {
    std::array<float, 3> mins, maxs;
    u32 x, y, z, top;
  };
  for (const Case& c : {Case{{0, 0, -4}, {600, 16.9f, 700}, 511, 16, 0, 511},
                        Case{{0, 0, 10}, {-1, 300, 20.9f}, 0, 255, 11, 20},
                        Case{{0, 0, 40}, {511.99f, 255, 0}, 511, 255, 31, 0}}) {
    const u32 packed = invoke(bounds_pack_solid, floats({c.mins[0], c.mins[1], c.mins[2]}),
                              floats({c.maxs[0], c.maxs[1], c.maxs[2]}));
    EXPECT_EQ(packed, c.x | (c.y << 9) | (c.z << 17) | (c.top << 22));
    EXPECT_EQ(packed >> 31, 0u);
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(EngineMathEntries, EveryEntryIsInTheDispatchTable) {
  const cpu::DispatchMap map = cpu::build_dispatch_map(dispatch_table());
  const Address entries[] = {
      0x43c630, 0x43c4e0, 0x43c580, 0x43c530, 0x43c0b0, 0x43c0f0, 0x43c5f0, 0x43c660, 0x43bf50, 0x43d090,
      0x43c110, 0x43ccd0, 0x43c150, 0x43cc30, 0x43c430, 0x43c460, 0x43c3d0, 0x43c750, 0x43ce10, 0x43cf40,
      0x43cbe0, 0x43bee0, 0x43bf10, 0x43cd20, 0x43c800, 0x43c050, 0x43bfe0, 0x43bd30, 0x43c680, 0x43c860,
      0x43c980, 0x43ca60};
  for (Address a : entries) EXPECT_NE(map.find(a), nullptr) << std::hex << a;
  for (Address a : kPlaneClassifyCaseEntries) EXPECT_NE(map.find(a), nullptr) << std::hex << a;
}

}  // namespace
}  // namespace engine
