// Decal fragments clipped onto brushes, and the debug drawing of a patch.
#include <algorithm>
#include <cmath>

#include "collision_fixture.h"

namespace engine {
namespace {

using testing::MapBuilder;
using testing::V3;

class Decals : public testing::CollisionFixture {
 protected:
  // A box brush x, y in [-32, 32], z in [-16, 0]; side shaders may carry flags.
  void slab(i32 top_flags = 0) {
    MapBuilder map;
    const i32 solid = map.shader(1), top = map.shader(1, top_flags);
    map.box_brush({-32, -32, -16}, {32, 32, 0}, solid, {}, {solid, solid, solid, solid, solid, top});
    map.one_leaf_world();
    load(map);
  }
  struct Result {
    i32 fragments;
    std::vector<std::pair<i32, i32>> ranges;
    std::vector<V3> points;
  };
  Result clip(const std::vector<V3>& polygon, V3 projection, i32 max_points = 384, i32 max_fragments = 128) {
    const Ptr in = scratch(12 * u32(polygon.size()));
    for (std::size_t i = 0; i < polygon.size(); ++i) plant_f32s(in + 12 * u32(i), {polygon[i].x, polygon[i].y, polygon[i].z});
    const Ptr points = scratch(12 * 384), fragments = scratch(8 * 128);
    Result r;
    r.fragments =
        invoke(collision_clip_decal, i32(polygon.size()), in, vec(projection), max_points, points, max_fragments, fragments);
    i32 total = 0;
    for (i32 f = 0; f < r.fragments; ++f) {
      r.ranges.emplace_back(m.i32(fragments + 8 * u32(f)), m.i32(fragments + 8 * u32(f) + 4));
      total += r.ranges.back().second;
    }
    for (i32 i = 0; i < total; ++i) r.points.push_back(vec_at(points + 12 * u32(i)));
    return r;
  }
  static std::vector<V3> square(float x, float y, float z, float half) {
    return {{x - half, y - half, z}, {x + half, y - half, z}, {x + half, y + half, z}, {x - half, y + half, z}};
  }
};

TEST_F(Decals, ASquareAboveTheTopLandsOneUnitInFrontOfIt) {
  slab();
  const Result r = clip(square(0, 0, 1, 8), {0, 0, -8});
  ASSERT_EQ(r.fragments, 1);
  EXPECT_EQ(r.ranges[0], (std::pair<i32, i32>{0, 4}));
  const auto expected = square(0, 0, 1, 8);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.points[i].x, expected[i].x);
    EXPECT_EQ(r.points[i].y, expected[i].y);
    EXPECT_EQ(r.points[i].z, 1.0f);
  }
  // From higher up the projection brings it down to one unit above.
  const Result high = clip(square(0, 0, 6, 8), {0, 0, -8});
  ASSERT_EQ(high.fragments, 1);
  EXPECT_EQ(high.points[0].z, 1.0f);
}

TEST_F(Decals, AFragmentIsCutAlongTheNeighbouringSide) {
  slab();
  // Straddling the +x edge at 32: cut at 32 + 0.5 (the side pushed out by
  // the clipping epsilon) ... kept within 0.5 of it.
  const Result r = clip(square(32, 0, 1, 8), {0, 0, -8});
  ASSERT_EQ(r.fragments, 1);
  ASSERT_EQ(r.ranges[0].second, 4);
  float max_x = -1e9f;
  for (const V3& p : r.points) max_x = std::max(max_x, p.x);
  EXPECT_EQ(max_x, 32.0f);
  // A point exactly 0.5 outside the side is on the plane and stays.
  const Result edge = clip(square(24.5f, 0, 1, 8), {0, 0, -8});
  ASSERT_EQ(edge.fragments, 1);
  EXPECT_EQ(edge.ranges[0].second, 4);
  float edge_max = -1e9f;
  for (const V3& p : edge.points) edge_max = std::max(edge_max, p.x);
  EXPECT_EQ(edge_max, 32.5f);
}

TEST_F(Decals, LimitsAndSkippedFaces) {
  slab();
  // One point beyond the projection's reach abandons the face.
  std::vector<V3> tilted = square(0, 0, 1, 8);
  tilted[2].z = 20;
  EXPECT_EQ(clip(tilted, {0, 0, -8}).fragments, 0);
  EXPECT_EQ(clip(square(0, 0, 1, 8), {0, 0, -8}, 384, 1).fragments, 1);
  EXPECT_EQ(clip(square(0, 0, 1, 8), {0, 0, -8}, 3).fragments, 0) << "no room for four points";
  EXPECT_EQ(clip(square(0, 0, 50, 8), {0, 0, -8}).fragments, 0) << "nothing within reach";
  for (const i32 flags : {0x10, 0x20}) {
    slab(flags);
    EXPECT_EQ(clip(square(0, 0, 1, 8), {0, 0, -8}).fragments, 0) << flags;
  }
}

TEST_F(Decals, ChoppingAPolygon) {
  const Ptr in = scratch(12 * 4), out = scratch(12 * 16), count = scratch(4);
  plant_f32s(in, {0, 0, 0, 10, 0, 0, 10, 10, 0, 0, 10, 0});
  const Ptr normal = vec({1, 0, 0});
  invoke(collision_chop_polygon, 4, in, count, out, normal, 5.0f, 0.5f);
  EXPECT_EQ(m.i32(count), 4);
  invoke(collision_chop_polygon, 4, in, count, out, normal, -1.0f, 0.5f);
  EXPECT_EQ(m.i32(count), 4) << "all in front: a copy";
  EXPECT_EQ(m.f32(out + 12), 10.0f);
  plant_f32s(in, {0, 0, 0.2f, 10, 0, -0.3f, 10, 10, 0.1f, 0, 10, 0});
  invoke(collision_chop_polygon, 4, in, count, out, vec({0, 0, 1}), 0.0f, 0.5f);
  EXPECT_EQ(m.i32(count), 0) << "all within the epsilon: nothing in front";
  invoke(collision_chop_polygon, 14, in, count, out, normal, -1.0f, 0.5f);
  EXPECT_EQ(m.i32(count), 0) << "fourteen points or more never survive";
}

class DebugDrawing : public testing::CollisionFixture {
 protected:
  // A patch record of one facet on z = 0 with the given borders (plane
  // index, inward), planes 0: z = 0, 1: x = 10, 2: -x = 10.
  Ptr patch(const std::vector<std::pair<i32, i32>>& borders) {
    const Ptr planes = scratch(3 * PatchPlane::size);
    plant_f32s(planes, {0, 0, 1, 0});
    m.set_i32(planes + 16, 0);
    plant_f32s(planes + 20, {1, 0, 0, 10});
    m.set_i32(planes + 36, 0);
    plant_f32s(planes + 40, {-1, 0, 0, 10});
    m.set_i32(planes + 56, 1);
    const Ptr facet = scratch(PatchFacet::size);
    set(m, facet, PatchFacet::surface_plane, 0);
    set(m, facet, PatchFacet::border_count, i32(borders.size()));
    for (std::size_t k = 0; k < borders.size(); ++k) {
      set(m, facet, PatchFacet::border_planes, borders[k].first, u32(k));
      set(m, facet, PatchFacet::border_inward, borders[k].second, u32(k));
    }
    const Ptr record = scratch(PatchCollision::size);
    set(m, record, PatchCollision::plane_count, 3);
    set(m, record, PatchCollision::planes, planes);
    set(m, record, PatchCollision::facet_count, 1);
    set(m, record, PatchCollision::facets, facet);
    return record;
  }
};

TEST_F(DebugDrawing, NothingRecordedDrawsNothing) {
  const Ptr draw = kDrawRoutine;
  invoke(collision_draw_debug_patch, draw);
  EXPECT_TRUE(services_c.draws.empty());
  EXPECT_NE(m.u32(0x6582ac), 0u);
  EXPECT_EQ(m.u32(0x6582b0), 0u) << "the size variable waits for a patch";
}

TEST_F(DebugDrawing, FacetsArePushedOutAndCutByTheirOtherPlanes) {
  plant_f32(kSquareHalfSizeAt, 100.0f);
  const Ptr record = patch({{1, 0}, {2, 0}});
  m.set_u32(kDebugPatch, record);
  m.set_u32(kDebugFacet, get(m, record, PatchCollision::facets));
  plant_f32s(kPatchDebugBlockPoints, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  invoke(collision_draw_debug_patch, kDrawRoutine);
  // Three planes (two borders and the surface), then the block's triangles.
  ASSERT_EQ(services_c.draws.size(), 5u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(services_c.draws[i].colour, 4) << "the recorded facet";
  // The surface plane, last, is pushed up by the box's 28 and cut by the
  // two borders moved back by the box's 15: x within -25 .. 25.
  const auto& surface = services_c.draws[2].points;
  ASSERT_EQ(surface.size(), 4u);
  for (const V3& p : surface) {
    EXPECT_EQ(p.z, 28.0f);
    EXPECT_EQ(std::fabs(p.x), 25.0f);
    EXPECT_EQ(std::fabs(p.y), 100.0f);
  }
  EXPECT_EQ(services_c.draws[3].colour, 2);
  EXPECT_EQ(services_c.draws[3].points[1].x, 1.0f);
  EXPECT_EQ(services_c.draws[4].points[0].x, 1.0f);
  EXPECT_EQ(services_c.draws[4].points[0].y, 1.0f) << "the second triangle starts at P2";
  EXPECT_EQ(services_c.draws[4].points[2].x, 0.0f);

  // A larger size pushes the surface further out and widens it.
  services_c.draws.clear();
  m.set_f32(cvar("debug_size") + 28, 2.0f);
  m.set_u32(kDebugFacet, 0);
  invoke(collision_draw_debug_patch, kDrawRoutine);
  ASSERT_EQ(services_c.draws.size(), 5u);
  EXPECT_EQ(services_c.draws[0].colour, 1);
  for (const V3& p : services_c.draws[2].points) {
    EXPECT_EQ(p.z, 30.0f);
    EXPECT_EQ(std::fabs(p.x), 27.0f);
  }
}

TEST_F(DebugDrawing, AFacetWithoutBordersIsItsSurfaceSquare) {
  plant_f32(kSquareHalfSizeAt, 100.0f);
  m.set_u32(kDebugPatch, patch({}));
  invoke(collision_draw_debug_patch, kDrawRoutine);
  ASSERT_EQ(services_c.draws.size(), 3u);
  EXPECT_EQ(services_c.draws[0].points.size(), 4u);
  EXPECT_EQ(services_c.draws[0].points[0].z, 28.0f);
}

TEST_F(DebugDrawing, PlanesCutAwayArePrinted) {
  // Both borders face the same way: the -x border's polygon lies behind x = 10.
  const Ptr record = patch({{1, 1}, {2, 0}});
  m.set_u32(kDebugPatch, record);
  invoke(collision_draw_debug_patch, kDrawRoutine);
  EXPECT_FALSE(prints_of(0x4e3ec4).empty());
}

TEST(CollisionEntries, EveryEntryIsInTheDispatchTable) {
  const cpu::DispatchMap map = cpu::build_dispatch_map(dispatch_table());
  const Address entries[] = {
      0x428900, 0x428760, 0x427250, 0x427020, 0x427190, 0x427120, 0x427280, 0x4281c0, 0x4289a0, 0x428cc0, 0x428d10,
      0x428f90, 0x428ff0, 0x4278c0, 0x427cb0, 0x427d50, 0x427f30, 0x427ff0, 0x428060, 0x428140, 0x427b00, 0x426270,
      0x4261e0, 0x426240, 0x427010, 0x425640, 0x425c20, 0x425fe0, 0x425d20, 0x425db0, 0x425b00, 0x4258f0, 0x425e40,
      0x425a20, 0x4259d0, 0x425700, 0x425f00, 0x425f40, 0x4266d0, 0x426750, 0x426780, 0x426790, 0x4267a0, 0x4267d0,
      0x426800, 0x426920, 0x426a30, 0x426a70, 0x426a90, 0x426e00, 0x42bb40, 0x42bfc0, 0x42b820, 0x42b730, 0x42b240,
      0x42b2a0, 0x42ae40, 0x42b020, 0x42b120, 0x42a4e0, 0x42a560, 0x42a810, 0x42a8e0, 0x42a9b0, 0x42a6a0, 0x42a580,
      0x42a5d0, 0x42a700, 0x42a790, 0x42aab0, 0x42aae0, 0x42ab60, 0x42abb0, 0x42ac80, 0x42ad50, 0x42adb0, 0x42acb0,
      0x42acf0, 0x429e40, 0x429eb0, 0x429ef0, 0x429f80, 0x42a1f0, 0x42a220, 0x429420, 0x429550, 0x429160, 0x429820,
      0x429970};
  for (Address a : entries) EXPECT_NE(map.find(a), nullptr) << std::hex << a;
}

}  // namespace
}  // namespace engine
