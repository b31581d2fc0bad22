// Model handles, leaf clusters and areas, the box model, point queries,
// box lists, visibility rows and area portals.
#include "collision_fixture.h"

namespace engine {
namespace {

using testing::MapBuilder;
using testing::V3;

class Queries : public testing::CollisionFixture {
 protected:
  // Two leaves split by x = 0: in front a brush of contents 1 and one of 4
  // overlapping it; behind a brush of contents 2. Nine inline models.
  void two_leaf_map(i32 models = 10) {
    MapBuilder map;
    const i32 a = map.shader(1), b = map.shader(2), c = map.shader(4);
    map.box_brush({16, -16, -16}, {48, 16, 16}, a);
    map.box_brush({32, -16, -16}, {64, 16, 16}, c);
    map.box_brush({-48, -16, -16}, {-16, 16, 16}, b);
    map.leaf(3, 1, {0, 1});
    map.leaf(5, 2, {2});
    map.node(map.plane({1, 0, 0}, 0), -1, -2);
    map.submodel({-64, -64, -64}, {64, 64, 64}, 0, 0, 0, 3);
    for (i32 i = 1; i < models; ++i) map.submodel({0, 0, 0}, {float(i), 1, 1}, 0, 0, 2, 1);
    load(map);
  }
};

TEST_F(Queries, SubmodelHandles) {
  two_leaf_map();
  EXPECT_EQ(invoke(collision_submodel_count), 10);
  EXPECT_EQ(invoke(collision_submodel_record, 9), world(CollisionWorld::submodels) + 9 * 48);
  EXPECT_EQ(invoke(collision_submodel_record, 383), kBoxModel);
  struct Case {
    i32 handle;
    Address format;
    u32 first;
  };
  for (const Case& c : {Case{10, 0x4e3c3c, 10}, Case{382, 0x4e3c3c, 10}, Case{384, 0x4e3c6c, 768},
                        Case{-1, 0x4e3c6c, u32(-1)}}) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(expect_error(kErrorDrop, c.format, [&] { invoke(collision_submodel_record, c.handle); }).first_value,
              c.first);
  }
  EXPECT_EQ(invoke(collision_submodel, 0), 0);
  EXPECT_EQ(invoke(collision_submodel, 9), 9);
  expect_error(kErrorDrop, 0x4e3c90, [&] { invoke(collision_submodel, 10); });
  expect_error(kErrorDrop, 0x4e3c90, [&] { invoke(collision_submodel, -1); });
  const Ptr mins = scratch(12), maxs = scratch(12);
  invoke(collision_submodel_bounds, 4, mins, maxs);
  EXPECT_EQ(vec_at(mins).x, -1.0f);
  EXPECT_EQ(vec_at(maxs).x, 5.0f);
  invoke(collision_submodel_bounds, 383, mins, maxs);
  EXPECT_EQ(vec_at(maxs).x, 0.0f) << "the box model's own bounds stay zero";
}

TEST_F(Queries, LeafClustersAndAreas) {
  two_leaf_map();
  EXPECT_EQ(invoke(collision_leaf_cluster, 1), 5);
  EXPECT_EQ(invoke(collision_leaf_area, 0), 1);
  expect_error(kErrorDrop, 0x4e3cac, [&] { invoke(collision_leaf_cluster, 2); });
  expect_error(kErrorDrop, 0x4e3cc8, [&] { invoke(collision_leaf_area, -1); });
  EXPECT_EQ(invoke(collision_entity_text), world(CollisionWorld::entity_text));
}

TEST_F(Queries, TheBoxModelSitsBehindTheMapsArrays) {
  two_leaf_map();
  const Ptr mins = vec({-16, -16, -24}), maxs = vec({16, 16, 32});
  EXPECT_EQ(invoke(collision_box_model, mins, maxs, 0x2000), kBoxModelHandle);
  const Ptr planes = m.u32(kBoxPlanes);
  EXPECT_EQ(planes, world(CollisionWorld::planes) + u32(world(CollisionWorld::plane_count)) * 20);
  const float distances[12] = {16, -16, -16, 16, 16, -16, -16, 16, 32, -32, -24, 24};
  for (u32 i = 0; i < 12; ++i) {
    EXPECT_EQ(m.f32(planes + 20 * i + 12), distances[i]) << i;
    const u32 axis = i / 4;
    EXPECT_EQ(m.f32(planes + 20 * i + 4 * axis), i % 2 == 0 ? 1.0f : -1.0f) << i;
    EXPECT_EQ(m.u8(planes + 20 * i + 16), i % 2 == 0 ? axis : 3 + axis) << i;
    EXPECT_EQ(m.u8(planes + 20 * i + 17), i % 2 == 0 ? 0 : 1 << axis) << i;
  }
  const Ptr brush = m.u32(kBoxBrush);
  EXPECT_EQ(brush, world(CollisionWorld::brushes) + 3 * 44);
  EXPECT_EQ(get(m, brush, CollisionBrush::contents), 0x2000);
  EXPECT_EQ(get(m, brush, CollisionBrush::mins, 2), -24.0f);
  EXPECT_EQ(get(m, brush, CollisionBrush::maxs, 0), 16.0f);
  EXPECT_EQ(get(m, brush, CollisionBrush::side_count), 6);
  // Sides +x, -x, +y, -y, +z, -z: planes 0, 3, 4, 7, 8, 11.
  const u32 side_planes[6] = {0, 3, 4, 7, 8, 11};
  for (u32 i = 0; i < 6; ++i)
    EXPECT_EQ(m.u32(get(m, brush, CollisionBrush::sides) + 12 * i), planes + 20 * side_planes[i]) << i;
  EXPECT_EQ(m.i32(kBoxModel + 24 + 8), world(CollisionWorld::leaf_brush_count));
  EXPECT_EQ(m.i32(kBoxModel + 24 + 12), 1);
  EXPECT_EQ(m.i32(world(CollisionWorld::leaf_brushes) + 4 * u32(world(CollisionWorld::leaf_brush_count))), 3);
}

TEST_F(Queries, PointsFindTheirLeafContentsAndBrush) {
  two_leaf_map();
  EXPECT_EQ(invoke(collision_leaf_at_point, vec({10, 0, 0})), 0);
  EXPECT_EQ(invoke(collision_leaf_at_point, vec({-10, 0, 0})), 1);
  EXPECT_EQ(invoke(collision_leaf_at_point, vec({0, 0, 0})), 0) << "on the plane goes to the front";
  EXPECT_EQ(invoke(collision_descend_to_leaf, vec({0, 0, 0}), -5), 4);
  EXPECT_EQ(invoke(collision_contents_at, vec({20, 0, 0}), 0), 1);
  EXPECT_EQ(invoke(collision_contents_at, vec({40, 0, 0}), 0), 5) << "two brushes hold it";
  EXPECT_EQ(invoke(collision_contents_at, vec({48, 16, 16}), 0), 5) << "on the sides counts as inside";
  EXPECT_EQ(invoke(collision_contents_at, vec({-20, 0, 0}), 0), 2);
  EXPECT_EQ(invoke(collision_contents_at, vec({80, 0, 0}), 0), 0);
  EXPECT_EQ(invoke(collision_brush_point_test, vec({40, 0, 0}), 0), 0) << "the first listed";
  EXPECT_EQ(invoke(collision_brush_point_test, vec({60, 0, 0}), 0), 1);
  EXPECT_EQ(invoke(collision_brush_point_test, vec({0, 50, 0}), 0), -1);
  // A model's brushes are tested wherever the point is: model 1 lists brush 2.
  EXPECT_EQ(invoke(collision_contents_at, vec({-20, 0, 0}), 1), 2);
  EXPECT_EQ(invoke(collision_contents_at, vec({20, 0, 0}), 1), 0);
  // Moved and turned: model 1 at origin (100, 0, 0) turned 180 degrees of
  // yaw puts its brush (x -48 .. -16) at 116 .. 148.
  const Ptr origin = vec({100, 0, 0});
  EXPECT_EQ(invoke(collision_contents_at_moved, vec({130, 0, 0}), 1, origin, vec({0, 180, 0})), 2);
  EXPECT_EQ(invoke(collision_contents_at_moved, vec({70, 0, 0}), 1, origin, vec({0, 180, 0})), 0);
  EXPECT_EQ(invoke(collision_contents_at_moved, vec({70, 0, 0}), 1, origin, vec({0, 0, 0})), 2);
  // The box model is only moved.
  invoke(collision_box_model, vec({-4, -4, -4}), vec({4, 4, 4}), 8);
  EXPECT_EQ(invoke(collision_contents_at_moved, vec({103, 0, 0}), 383, origin, vec({0, 180, 0})), 8);
}

TEST_F(Queries, WithoutAMapPointQueriesAnswerNothing) {
  EXPECT_EQ(invoke(collision_leaf_at_point, vec({1, 2, 3})), 0);
  EXPECT_EQ(invoke(collision_contents_at, vec({1, 2, 3}), 77), 0) << "no handle check either";
  EXPECT_EQ(invoke(collision_brush_point_test, vec({1, 2, 3}), 77), -1);
  EXPECT_EQ(invoke(collision_cluster_visibility, 0), 0u);
  EXPECT_EQ(invoke(collision_submodel_count), 0);
  EXPECT_EQ(invoke(collision_visibility_data), 0u);
}

TEST_F(Queries, BoxesListTheLeavesAndBrushesTheyReach) {
  two_leaf_map();
  const Ptr list = scratch(4 * 8), last = scratch(4);
  EXPECT_EQ(invoke(collision_box_leaf_numbers, vec({-8, -8, -8}), vec({8, 8, 8}), list, 8, last), 2);
  EXPECT_EQ(m.i32(list), 0) << "the front side first";
  EXPECT_EQ(m.i32(list + 4), 1);
  EXPECT_EQ(m.i32(last), 1);
  // Touching the plane from the front reaches only the front; from behind both.
  EXPECT_EQ(invoke(collision_box_leaf_numbers, vec({0, -8, -8}), vec({8, 8, 8}), list, 8, last), 1);
  EXPECT_EQ(invoke(collision_box_leaf_numbers, vec({-8, -8, -8}), vec({0, 8, 8}), list, 8, last), 2);
  EXPECT_EQ(invoke(collision_box_leaf_numbers, vec({-8, -8, -8}), vec({8, 8, 8}), list, 0, last), 0);
  EXPECT_EQ(m.i32(last), 1) << "the last leaf is kept even with no room";

  EXPECT_EQ(invoke(collision_box_brushes, vec({30, -4, -4}), vec({40, 4, 4}), list, 8), 2);
  EXPECT_EQ(m.u32(list), world(CollisionWorld::brushes));
  EXPECT_EQ(invoke(collision_box_brushes, vec({48, -4, -4}), vec({50, 4, 4}), list, 8), 1) << "touching brush 0 only";
  EXPECT_EQ(m.u32(list), world(CollisionWorld::brushes) + 44);
  EXPECT_EQ(invoke(collision_box_brushes, vec({-100, -100, -100}), vec({100, 100, 100}), list, 1), 1);
  EXPECT_EQ(invoke(collision_box_brushes, vec({-100, -100, -100}), vec({100, 100, 100}), list, 8), 3);
}

TEST_F(Queries, VisibilityRows) {
  MapBuilder map;
  map.shader(1);
  map.one_leaf_world(0, 0);
  map.visibility(3, 2, {1, 2, 3, 4, 5, 6});
  load(map);
  const Ptr rows = world(CollisionWorld::visibility);
  EXPECT_EQ(invoke(collision_cluster_visibility, 2), rows + 4);
  EXPECT_EQ(invoke(collision_cluster_visibility, -1), rows);
  EXPECT_EQ(invoke(collision_cluster_visibility, 3), rows);

  MapBuilder open;
  open.shader(1);
  open.leaf(39, 0, {});
  open.one_leaf_world(0, 0);
  load(open);
  EXPECT_EQ(world(CollisionWorld::cluster_bytes), 64);
  EXPECT_EQ(invoke(collision_cluster_visibility, 12), world(CollisionWorld::visibility));
  EXPECT_EQ(m.u8(world(CollisionWorld::visibility) + 63), 0xff);
}

class Areas : public testing::CollisionFixture {
 protected:
  void six_areas() {
    MapBuilder map;
    map.shader(1);
    for (i32 a = 0; a < 5; ++a) map.leaf(0, a, {});
    map.one_leaf_world(0, 5);
    load(map);
  }
  std::vector<i32> groups() const {
    std::vector<i32> g;
    for (i32 a = 0; a < world(CollisionWorld::area_count); ++a)
      g.push_back(get(m, world(CollisionWorld::areas) + 8 * u32(a), CollisionArea::flood_number));
    return g;
  }
};

TEST_F(Areas, PortalsJoinAndSplitGroups) {
  six_areas();
  EXPECT_EQ(groups(), (std::vector<i32>{1, 2, 3, 4, 5, 6}));
  invoke(collision_adjust_area_portal, 2, 5, 1);
  EXPECT_EQ(groups(), (std::vector<i32>{1, 2, 3, 4, 5, 3}));
  EXPECT_EQ(invoke(collision_areas_linked, 5, 2), 1);
  EXPECT_EQ(invoke(collision_areas_linked, 1, 2), 0);
  invoke(collision_adjust_area_portal, 2, 5, 1);
  invoke(collision_adjust_area_portal, 2, 5, 0);
  EXPECT_EQ(invoke(collision_areas_linked, 5, 2), 1) << "opened twice, closed once";
  invoke(collision_adjust_area_portal, 2, 5, 0);
  EXPECT_EQ(invoke(collision_areas_linked, 5, 2), 0);
  EXPECT_TRUE(prints_of(0x4e3fb8).empty());
  EXPECT_TRUE(core.developer_prints.empty() || core.developer_prints.back().format != 0x4e3fb8u);

  // Closing a pair never opened drives it below zero; one opening brings it to 0.
  invoke(collision_adjust_area_portal, 0, 1, 0);
  EXPECT_EQ(core.developer_prints.back().format, 0x4e3fb8u);
  invoke(collision_adjust_area_portal, 0, 1, 1);
  EXPECT_EQ(invoke(collision_areas_linked, 0, 1), 0);
  const i32 stamp = world(CollisionWorld::flood_valid);
  invoke(collision_adjust_area_portal, 3, 3, 1);
  EXPECT_EQ(m.i32(world(CollisionWorld::area_portals) + 4 * (3 * 6 + 3)), 2);
  invoke(collision_adjust_area_portal, -1, 3, 1);
  EXPECT_EQ(world(CollisionWorld::flood_valid), stamp + 1) << "a negative area runs no flood";
  expect_error(kErrorDrop, 0x4e3fec, [&] { invoke(collision_adjust_area_portal, 6, 0, 1); });
  expect_error(kErrorDrop, 0x4e4040, [&] { invoke(collision_areas_linked, 0, 6); });
  EXPECT_EQ(invoke(collision_areas_linked, -1, 0), 0);
  set_cvar(kNoAreasCvar, 1);
  EXPECT_EQ(invoke(collision_areas_linked, 9999, 0), 1);

  set_cvar(kNoAreasCvar, 0);
  invoke(collision_adjust_area_portal, 1, 4, 1);
  invoke(collision_clear_area_portals);
  EXPECT_EQ(groups(), (std::vector<i32>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Areas, AOneSidedCountRefloodsAnotherGroup) {
  six_areas();
  m.set_i32(world(CollisionWorld::area_portals) + 4 * (4 * 6 + 1), 1);  // 4 -> 1 only
  expect_error(kErrorDrop, 0x4e3fa0, [&] { invoke(collision_flood_area_connections); });
}

TEST_F(Areas, AreaBits) {
  six_areas();
  invoke(collision_adjust_area_portal, 0, 5, 1);
  const Ptr buffer = scratch(8);
  m.set_u32(buffer, 0);
  EXPECT_EQ(invoke(collision_write_area_bits, buffer, 5), 1);
  EXPECT_EQ(m.u8(buffer), 0x21);
  m.set_u8(buffer, 0);
  EXPECT_EQ(invoke(collision_write_area_bits, buffer, -1), 1);
  EXPECT_EQ(m.u8(buffer), 0xff);
  EXPECT_EQ(m.u8(buffer + 1), 0) << "only (6 + 7) / 8 bytes";
}

TEST_F(Areas, PortalStateRoundTripsThroughASave) {
  six_areas();
  invoke(collision_adjust_area_portal, 1, 2, 1);
  invoke(collision_write_area_portals, 5u);
  ASSERT_EQ(services_c.written.size(), 4u + 6 * 6 * 4);
  EXPECT_EQ(services_c.written[0], 6);
  services_c.files["save"] = services_c.written;
  invoke(collision_clear_area_portals);
  EXPECT_EQ(invoke(collision_areas_linked, 1, 2), 0);
  invoke(collision_read_area_portals, open("save"));
  EXPECT_EQ(invoke(collision_areas_linked, 1, 2), 1);

  // A save of another map's area count is refused.
  services_c.files["short"] = {3, 0, 0, 0};
  const u32 handle = open("short");
  expect_error(kErrorDrop, 0x4e4018, [&] { invoke(collision_read_area_portals, handle); });
}

}  // namespace
}  // namespace engine
