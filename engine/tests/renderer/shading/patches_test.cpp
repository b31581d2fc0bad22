// Curved-patch subdivision on small test patches.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "shading_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::shading;

class PatchesTest : public ShadingFixture {
 protected:
  PatchesTest() {
    plant_f64(0x4d5708, 0.1);  // flatness limit
    // Neighbour steps {column, row}, around the compass.
    plant_i32s(0x4fb9b4, {1, 0, 1, 1, 0, 1, -1, 1, -1, 0, -1, -1, 0, -1, 1, -1});
  }
  // A patch of control points at (column, row, z(column, row)).
  Ptr control_points(i32 width, i32 height, const std::function<float(i32, i32)>& z) {
    const Ptr points = scratch(u32(width * height) * 44);
    for (i32 r = 0; r < height; ++r)
      for (i32 c = 0; c < width; ++c) {
        const Ptr v = points + 44 * u32(r * width + c);
        plant_f32s(v, {float(c), float(r), z(c, r), float(c) / 4, float(r) / 4, 0, 0, 0, 0, 0});
        m.set_u32(v + 40, 0x10203040u * u32(c + 1));
      }
    return points;
  }
  i32 width(Ptr p) const { return m.i32(p + 0x48); }
  i32 height(Ptr p) const { return m.i32(p + 0x4c); }
  Ptr vertex(Ptr p, i32 r, i32 c) const { return p + 0x58 + 44 * u32(r * width(p) + c); }
  std::array<float, 3> position_of(Ptr p, i32 r, i32 c) const {
    const Ptr v = vertex(p, r, c);
    return {m.f32(v), m.f32(v + 4), m.f32(v + 8)};
  }
  std::vector<float> errors(Ptr p, u32 field, i32 n) const {
    std::vector<float> e;
    for (i32 i = 0; i < n; ++i) e.push_back(m.f32(m.u32(p + field) + 4 * u32(i)));
    return e;
  }
};

TEST_F(PatchesTest, FlatPatchesDropTheirFlatColumnsAndRows) {
  const struct {
    i32 side, result;
  } cases[] = {{3, 2}, {5, 3}};
  for (const auto& c : cases) {
    const Ptr p = invoke(render_patch_subdivide, c.side, c.side, 4.0f, control_points(c.side, c.side, [](i32, i32) { return 0.0f; }));
    ASSERT_EQ(width(p), c.result);
    ASSERT_EQ(height(p), c.result);
    EXPECT_EQ(m.i32(p), 3);
    EXPECT_EQ(errors(p, 0x50, c.result), std::vector<float>(std::size_t(c.result), 0.0f));
    EXPECT_EQ(errors(p, 0x54, c.result), std::vector<float>(std::size_t(c.result), 0.0f));
    // The kept columns are those that stood at even places.
    for (i32 k = 0; k < c.result; ++k) {
      EXPECT_EQ(position_of(p, 0, k)[0], float(k * (c.side - 1) / (c.result - 1)));
      EXPECT_EQ(position_of(p, k, 0)[1], float(k * (c.side - 1) / (c.result - 1)));
    }
    const Ptr n = vertex(p, 1, 1) + 28;
    EXPECT_EQ(std::fabs(m.f32(n + 8)), 1.0f);
    EXPECT_EQ(m.f32(n), 0.0f);
    // Bounds, centre and radius.
    const float far = float(c.side - 1);
    EXPECT_EQ(m.f32(p + 0x0c), 0.0f);
    EXPECT_EQ(m.f32(p + 0x18), far);
    EXPECT_EQ(m.f32(p + 0x24), far / 2);
    EXPECT_FLOAT_EQ(m.f32(p + 0x30), float(std::sqrt(2.0) * far / 2));
    EXPECT_EQ(m.u32(p + 0x40), m.u32(p + 0x30));
    EXPECT_EQ(m.u32(p + 0x34), m.u32(p + 0x24));
    EXPECT_EQ(live_blocks[p], u32(c.result * c.result + 2) * 44);
  }
}

TEST_F(PatchesTest, BentSpansSplitUntilWithinTheThreshold) {
  // The middle column is raised by 4: each row is a parabola of height 2.
  const Ptr p = invoke(render_patch_subdivide, 3, 3, 0.5f, control_points(3, 3, [](i32 c, i32) { return c == 1 ? 4.0f : 0.0f; }));
  ASSERT_EQ(width(p), 5);
  ASSERT_EQ(height(p), 2) << "the flat middle row is dropped";
  const float z[5] = {0, 1.5f, 2, 1.5f, 0};
  const float x[5] = {0, 0.5f, 1, 1.5f, 2};
  for (i32 c = 0; c < 5; ++c) {
    EXPECT_EQ(position_of(p, 0, c)[0], x[c]) << c;
    EXPECT_EQ(position_of(p, 0, c)[2], z[c]) << c;
    EXPECT_EQ(position_of(p, 1, c)[1], 2.0f);
  }
  const auto e = errors(p, 0x50, 5);
  EXPECT_EQ(e[0], 0.0f);
  EXPECT_NEAR(e[1], 1 / std::sqrt(0.05), 1e-4);
  EXPECT_EQ(e[2], 0.5f);
  EXPECT_NEAR(e[3], 1 / std::sqrt(0.05), 1e-4);
  EXPECT_EQ(errors(p, 0x54, 2), (std::vector<float>{0, 0}));
  // The normal at the top of the bend points straight up or down.
  const Ptr n = vertex(p, 0, 2) + 28;
  EXPECT_NEAR(std::fabs(m.f32(n + 8)), 1.0, 1e-6);
}

TEST_F(PatchesTest, SharpBendsGrowTheGridToItsLimit) {
  plant_f64(0x4d5708, -1.0);  // nothing counts as flat
  const Ptr p = invoke(render_patch_subdivide, 3, 3, 0.0f,
                       control_points(3, 3, [](i32 c, i32 r) { return float((c == 1 ? 1000 : 0) + (r == 1 ? 1000 : 0)); }));
  EXPECT_EQ(width(p), 65);
  EXPECT_EQ(height(p), 65);
  EXPECT_EQ(position_of(p, 64, 64), (std::array<float, 3>{2, 2, 0}));
}

TEST_F(PatchesTest, TallPatchesAreTurnedOnTheirSide) {
  // Bends of 0.5 across the columns; of 0.5 and 1 across the rows.
  const Ptr p = invoke(render_patch_subdivide, 3, 5, 100.0f, control_points(3, 5, [](i32 c, i32 r) {
                         return float(c == 1 ? 1 : 0) + float(r == 1 ? 1 : r == 3 ? 2 : 0);
                       }));
  ASSERT_EQ(width(p), 5);
  ASSERT_EQ(height(p), 3);
  // Row r holds the former column r, from its last vertex to its first.
  for (i32 r = 0; r < 3; ++r)
    for (i32 c = 0; c < 5; ++c) {
      EXPECT_EQ(position_of(p, r, c)[0], float(r));
      EXPECT_EQ(position_of(p, r, c)[1], float(4 - c));
    }
  EXPECT_EQ(errors(p, 0x50, 5), (std::vector<float>{0, 1, 0, 2, 0}));
  EXPECT_EQ(errors(p, 0x54, 3), (std::vector<float>{0, 2, 0}));
}

TEST_F(PatchesTest, OversizedPatchesAreRefused) {
  const Ptr points = control_points(3, 3, [](i32, i32) { return 0.0f; });
  for (const auto& [w, h] : {std::pair{66, 3}, {3, 66}, {0, 3}, {3, -1}}) {
    expect_error(0, [&] { invoke(render_patch_subdivide, w, h, 4.0f, points); });
    EXPECT_NE(last_error.find("can't be built"), std::string::npos) << last_error;
  }
  EXPECT_TRUE(live_blocks.empty());
}

TEST_F(PatchesTest, MidpointAveragesEverythingButTheNormal) {
  const Ptr a = scratch(44), b = scratch(44), out = scratch(44);
  plant_f32s(a, {0, 2, 4, 1, 1, 0, 0, 9, 9, 9});
  plant_f32s(b, {2, 2, -4, 0, 3, 1, 1, 8, 8, 8});
  m.set_u32(a + 40, 0x01ff0304);
  m.set_u32(b + 40, 0x03ff0506);
  plant_f32s(out + 28, {7, 7, 7});
  invoke(render_map_vertex_midpoint, a, b, out);
  const float expected[10] = {1, 2, 0, 0.5f, 2, 0.5f, 0.5f, 7, 7, 7};
  for (u32 k = 0; k < 10; ++k) EXPECT_EQ(f32_at(out, k), expected[k]) << k;
  EXPECT_EQ(m.u32(out + 40), 0x02ff0405u);
}

}  // namespace
}  // namespace engine::testing
