// Decal projection onto the world's surfaces and the clipping of fragments.
#include <cmath>

#include "world_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::world;

struct Fragment {
  i32 first, count;
};

class DecalClip : public WorldFixture {
 protected:
  Ptr buffers = scratch(1536);
  Ptr normals = scratch(12 * 66), distances = scratch(4 * 66);
  Ptr points_out = scratch(12 * 64), fragments = scratch(8 * 16), counters = scratch(8);
  i32 planes = 0;

  void plane(Vec3 n, float d) {
    m.set_f32(normals + 12 * u32(planes), n.x);
    m.set_f32(normals + 12 * u32(planes) + 4, n.y);
    m.set_f32(normals + 12 * u32(planes) + 8, n.z);
    m.set_f32(distances + 4 * u32(planes), d);
    ++planes;
  }
  void clip(const std::vector<Vec3>& polygon, i32 max_points = 64) {
    for (u32 i = 0; i < polygon.size(); ++i) {
      m.set_f32(buffers + 12 * i, polygon[i].x);
      m.set_f32(buffers + 12 * i + 4, polygon[i].y);
      m.set_f32(buffers + 12 * i + 8, polygon[i].z);
    }
    invoke(render_decal_clip_fragment, i32(polygon.size()), buffers, planes, normals, distances, max_points,
           points_out, 16, fragments, counters, counters + 4, Ptr(0), Ptr(0));
  }
  i32 written_points() const { return m.i32(counters); }
  i32 written_fragments() const { return m.i32(counters + 4); }
  Fragment fragment(u32 i) const { return {m.i32(fragments + 8 * i), m.i32(fragments + 8 * i + 4)}; }
  Vec3 point(i32 i) const {
    return {m.f32(points_out + 12 * u32(i)), m.f32(points_out + 12 * u32(i) + 4), m.f32(points_out + 12 * u32(i) + 8)};
  }
};

TEST_F(DecalClip, ATriangleInFrontOfEveryPlaneComesBackWhole) {
  plane({1, 0, 0}, -10);
  plane({0, 1, 0}, -10);
  clip({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
  ASSERT_EQ(written_fragments(), 1);
  EXPECT_EQ(fragment(0).first, 0);
  EXPECT_EQ(fragment(0).count, 3);
  EXPECT_EQ(point(1).x, 4.0f);
}

TEST_F(DecalClip, ATriangleOnAPlaneIsDropped) {
  plane({0, 0, 1}, 0);
  clip({{0, 0, 0.2f}, {4, 0, -0.2f}, {0, 4, 0}});
  EXPECT_EQ(written_fragments(), 0);
  EXPECT_EQ(written_points(), 0);
}

TEST_F(DecalClip, ACutThroughAVertexKeepsItOnceAndAddsOneSplit) {
  plane({1, 0, 0}, 0);  // one plane: the result is read from the second buffer
  clip({{0, 0, 0}, {4, 2, 0}, {-4, 2, 0}});
  ASSERT_EQ(written_fragments(), 1);
  ASSERT_EQ(fragment(0).count, 3);
  EXPECT_EQ(point(0).x, 0.0f);
  EXPECT_EQ(point(1).x, 4.0f);
  EXPECT_EQ(point(2).x, 0.0f);
  EXPECT_EQ(point(2).y, 2.0f);
}

TEST_F(DecalClip, AResultThatDoesNotFitThePointBufferIsDroppedWhole) {
  plane({1, 0, 0}, 1);
  plane({0, 1, 0}, 1);
  m.set_i32(counters, 60);
  clip({{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}}, 64);  // cut to 4 points: fits
  EXPECT_EQ(written_points(), 64);
  m.set_i32(counters, 60);
  m.set_i32(counters + 4, 0);
  clip({{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {4, 12, 0}, {0, 8, 0}}, 64);  // 5 points: dropped
  EXPECT_EQ(written_points(), 60);
  EXPECT_EQ(written_fragments(), 0);
  clip({{2, 2, 0}, {6, 2, 0}, {2, 6, 0}}, 64);
  EXPECT_EQ(written_points(), 63);
  EXPECT_EQ(fragment(0).first, 60);
}

class DecalProjection : public WorldFixture {
 protected:
  Ptr out_points = scratch(12 * 256), out_fragments = scratch(8 * 64);

  static std::vector<MapVertex> square(float side) {
    std::vector<MapVertex> v(4);
    v[0].position = {0, 0, 0}, v[1].position = {side, 0, 0};
    v[2].position = {side, side, 0}, v[3].position = {0, side, 0};
    return v;
  }
  // A decal square over [16, 48] at height 16, wound so that its edge planes
  // face in, projected down by 32.
  i32 project(i32 max_fragments = 64, i32 max_points = 256) {
    const Ptr polygon = floats({16, 16, 16, 16, 48, 16, 48, 48, 16, 48, 16, 16});
    const Ptr projection = floats({0, 0, -32});
    return invoke(render_project_decal, 4, polygon, projection, max_points, out_points, max_fragments, out_fragments);
  }
  double area() const {
    double total = 0;
    for (u32 f = 0; f < 64; ++f) {
      const i32 first = m.i32(out_fragments + 8 * f), n = m.i32(out_fragments + 8 * f + 4);
      if (n == 0) break;
      for (i32 i = 0; i < n; ++i) {
        const Ptr a = out_points + 12 * u32(first + i), b = out_points + 12 * u32(first + (i + 1) % n);
        total += double(m.f32(a)) * m.f32(b + 4) - double(m.f32(b)) * m.f32(a + 4);
      }
    }
    return std::fabs(total) / 2;
  }
};

TEST_F(DecalProjection, AFloorFaceIsCutToTheDecalsSquare) {
  WorldMapWriter w;
  w.face(w.shader("textures/floor"), square(64), {0, 1, 2, 0, 2, 3}, {0, 0, 1});
  w.room({0}, {});
  ASSERT_EQ(load(w), "");
  m.set_i32(kVisitCounter, 41);
  ASSERT_EQ(project(), 2);
  EXPECT_EQ(m.i32(kVisitCounter), 42);
  EXPECT_EQ(m.i32(surface(0)), 42);
  EXPECT_NEAR(area(), 32.0 * 32, 1e-3);
  const i32 points = m.i32(out_fragments + 4) + m.i32(out_fragments + 12);
  for (u32 i = 0; i < u32(points); ++i) {
    EXPECT_EQ(m.f32(out_points + 12 * i + 8), 0.0f);
    EXPECT_GE(m.f32(out_points + 12 * i), 16.0f - 1e-4f);
    EXPECT_LE(m.f32(out_points + 12 * i), 48.0f + 1e-4f);
  }
}

TEST_F(DecalProjection, APatchIsCutCellByCellAndTheFragmentLimitEndsTheSearch) {
  WorldMapWriter w;
  std::vector<MapVertex> points;
  for (i32 r = 0; r < 3; ++r)
    for (i32 c = 0; c < 3; ++c) {
      MapVertex v;
      v.position = {32.0f * c, 32.0f * r, 0};
      points.push_back(v);
    }
  w.patch(w.shader("textures/curve"), 3, 3, points, {0, 0, 0}, {64, 64, 0});
  w.room({0}, {});
  ASSERT_EQ(load(w), "");
  // Of the eight triangles, the two that meet the square at one corner only
  // leave nothing.
  EXPECT_EQ(project(), 6);
  EXPECT_NEAR(area(), 32.0 * 32, 1e-3);
  EXPECT_EQ(project(5), 5);
}

TEST_F(DecalProjection, SurfacesThatTakeNoDecalsOrFaceAwayGiveNothing) {
  const struct {
    u32 flags_58, flags_5c;
    Vec3 normal;
  } cases[] = {{0x20, 0, {0, 0, 1}}, {0x10, 0, {0, 0, 1}}, {0, 0x40, {0, 0, 1}}, {0, 0, {0, 0, -1}}};
  for (const auto& c : cases) {
    shaders.clear();
    shader_word("textures/floor", 0x58, c.flags_58);
    shader_word("textures/floor", 0x5c, c.flags_5c);
    m.set_u32(kDefaultShader, shader_named("<default>"));
    WorldMapWriter w;
    w.face(w.shader("textures/floor"), square(64), {0, 1, 2, 0, 2, 3}, c.normal);
    w.room({0}, {});
    ASSERT_EQ(load(w), "");
    m.set_i32(out_fragments, 0x5555);
    EXPECT_EQ(project(), 0);
    EXPECT_EQ(m.i32(out_fragments), 0x5555) << "no candidate: the buffers are not touched";
  }
}

TEST_F(DecalProjection, ASurfaceInSeveralLeavesIsListedOnce) {
  WorldMapWriter w;
  w.face(w.shader("textures/floor"), square(64), {0, 1, 2, 0, 2, 3}, {0, 0, 1});
  const i32 p = w.plane({0, 1, 0}, 32);  // splits the decal's box
  w.leaf(0, {0});
  w.leaf(1, {0});
  w.node(p, -1, -2);
  w.model({-64, -64, -64}, {64, 64, 64}, 0, 1);
  ASSERT_EQ(load(w), "");
  EXPECT_EQ(project(), 2);
}

}  // namespace
}  // namespace engine::testing
