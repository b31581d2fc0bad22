// The polygon kit: squares of planes, cuts, copies, bounds and frees.
#include <limits>

#include "collision_fixture.h"

namespace engine {
namespace {

using testing::V3;

class Polygons : public testing::CollisionFixture {
 protected:
  Ptr polygon(std::initializer_list<V3> points) {
    const Ptr p = invoke(collision_polygon_alloc, i32(points.size()));
    i32 n = 0;
    for (const V3& v : points) {
      plant_f32s(p + 4 + 12 * u32(n), {v.x, v.y, v.z});
      ++n;
    }
    m.set_i32(p, n);
    return p;
  }
  std::vector<V3> points(Ptr p) const {
    std::vector<V3> out;
    for (i32 i = 0; i < m.i32(p); ++i) out.push_back(vec_at(p + 4 + 12 * u32(i)));
    return out;
  }
  // Cuts the polygon at `p` by the plane and returns the word's new value.
  Ptr chop(Ptr p, V3 n, float d, float epsilon = 0.1f) {
    const Ptr word = scratch(4);
    m.set_u32(word, p);
    invoke(collision_polygon_chop, word, vec(n), d, epsilon);
    return m.u32(word);
  }
};

TEST_F(Polygons, TheSquareOfAPlaneLiesInItAroundTheNearestPoint) {
  plant_f32(kSquareHalfSizeAt, 100.0f);
  const Ptr p = invoke(collision_polygon_for_plane, vec({0, 0, 1}), 10.0f);
  const std::vector<V3> expected = {{100, 100, 10}, {100, -100, 10}, {-100, -100, 10}, {-100, 100, 10}};
  const auto got = points(p);
  ASSERT_EQ(got.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].x, expected[i].x) << i;
    EXPECT_EQ(got[i].y, expected[i].y) << i;
    EXPECT_EQ(got[i].z, expected[i].z) << i;
  }
  // Equal largest components take the lower axis; a zero normal axis 0.
  const Ptr tie = invoke(collision_polygon_for_plane, vec({0.6f, 0.6f, 0.529f}), 0.0f);
  EXPECT_EQ(m.i32(tie), 4);
  const Ptr zero = invoke(collision_polygon_for_plane, vec({0, 0, 0}), 0.0f);
  EXPECT_EQ(m.i32(zero), 4);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  expect_error(kErrorDrop, 0x4e3f30, [&] { invoke(collision_polygon_for_plane, vec({nan, nan, nan}), 0.0f); });
}

TEST_F(Polygons, CutsKeepTheFrontPart) {
  const std::initializer_list<V3> square = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  struct Case {
    const char* what;
    V3 n;
    float d;
    i32 count;  // -1: the same polygon back; 0: freed
  };
  const Case cases[] = {
      {"wholly in front", {1, 0, 0}, -5, -1},
      {"wholly behind", {1, 0, 0}, 20, 0},
      {"all on the plane", {0, 0, 1}, 0, 0},
      {"through two edges", {1, 0, 0}, 5, 4},
      {"off one corner", {-1, -1, 0}, -5, 3},
      {"off the opposite corner", {1, 1, 0}, 5, 5},
      {"through a corner and an edge", {1, 1, 0}, 10, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Ptr p = polygon(square);
    const Ptr out = chop(p, c.n, c.d);
    if (c.count == -1) {
      EXPECT_EQ(out, p);
    } else if (c.count == 0) {
      EXPECT_EQ(out, 0u);
      EXPECT_EQ(m.u32(p), kFreedPolygon);
    } else {
      ASSERT_NE(out, 0u);
      EXPECT_NE(out, p);
      EXPECT_EQ(m.i32(out), c.count);
      EXPECT_EQ(m.u32(p), kFreedPolygon) << "the old polygon is freed";
    }
  }
  // A split on an axial plane takes the plane's distance exactly.
  const Ptr cut = chop(polygon({{0, 0, 0}, {3, 0, 0}, {3, 7, 0}}), {1, 0, 0}, 1.3f);
  for (const V3& v : points(cut)) EXPECT_TRUE(v.x == 1.3f || v.x == 3.0f) << v.x;
  // The last split, from (3, 7) back to (0, 0), leaves its fraction there.
  const double behind = float(0 - double(1.3f)), front = float(3 - double(1.3f));
  EXPECT_EQ(m.f32(kChopScratch), float(front / (front - behind)));
  // A point on the plane stays and makes no split point.
  const Ptr on = chop(polygon({{0, 0, 0}, {5, 0, 0}, {5, 5, 0}}), {1, 0, 0}, 5);
  EXPECT_EQ(on, 0u) << "no point strictly in front";
  const Ptr kept = chop(polygon({{0, 0, 0}, {10, 0, 0}, {5, 5, 0}}), {1, 0, 0}, 5);
  EXPECT_EQ(points(kept).size(), 3u) << "(5, 5) is on the plane: front, split, on";
}

TEST_F(Polygons, CopiesBoundsAndFrees) {
  const Ptr p = polygon({{1, -2, 3}, {-4, 5, 6}, {7, 8, -9}});
  const Ptr copy = invoke(collision_polygon_copy, p);
  EXPECT_NE(copy, p);
  EXPECT_EQ(m.i32(copy), 3);
  EXPECT_EQ(vec_at(copy + 28).y, 8.0f);
  const Ptr mins = scratch(12), maxs = scratch(12);
  invoke(collision_polygon_bounds, p, mins, maxs);
  EXPECT_EQ(vec_at(mins).x, -4.0f);
  EXPECT_EQ(vec_at(mins).z, -9.0f);
  EXPECT_EQ(vec_at(maxs).y, 8.0f);
  const Ptr empty = invoke(collision_polygon_alloc, 2);
  invoke(collision_polygon_bounds, empty, mins, maxs);
  EXPECT_EQ(vec_at(mins).y, 99999.0f);
  EXPECT_EQ(vec_at(maxs).y, -99999.0f);
  invoke(collision_polygon_free, copy);
  EXPECT_EQ(m.u32(copy), kFreedPolygon);
  expect_error(kErrorFatal, 0x4e3f0c, [&] { invoke(collision_polygon_free, copy); });
}

}  // namespace
}  // namespace engine
