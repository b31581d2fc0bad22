// Loading the collision world from map files built lump by lump.
#include <algorithm>

#include "collision_fixture.h"

namespace engine {
namespace {

using testing::MapBuilder;
using testing::V3;

class MapLoad : public testing::CollisionFixture {
 protected:
  // A small valid map: one solid box in one leaf.
  static MapBuilder room() {
    MapBuilder map;
    const i32 solid = map.shader(1, 0x80);
    map.box_brush({-64, -64, -16}, {64, 64, 0}, solid);
    map.one_leaf_world();
    return map;
  }
  Ptr brush(i32 i) const { return world(CollisionWorld::brushes) + u32(i) * CollisionBrush::size; }
  Ptr leaf(i32 i) const { return world(CollisionWorld::leafs) + u32(i) * CollisionLeaf::size; }
};

TEST_F(MapLoad, ARoomLoadsIntoTheWorldRecords) {
  MapBuilder map = room();
  map.entities("{ \"classname\" \"worldspawn\" }");
  EXPECT_EQ(load(map), 0x1234abcd);
  EXPECT_EQ(m.i32(kLastChecksum), 0x1234abcd);
  EXPECT_EQ(world(CollisionWorld::shader_count), 1);
  EXPECT_EQ(world(CollisionWorld::plane_count), 7);
  EXPECT_EQ(world(CollisionWorld::brush_side_count), 6);
  EXPECT_EQ(world(CollisionWorld::brush_count), 1);
  EXPECT_EQ(world(CollisionWorld::leaf_count), 1);
  EXPECT_EQ(world(CollisionWorld::node_count), 1);
  EXPECT_EQ(world(CollisionWorld::submodel_count), 1);
  EXPECT_EQ(world(CollisionWorld::entity_text_length), 28);
  EXPECT_EQ(m.u8(world(CollisionWorld::entity_text)), '{');
  EXPECT_EQ(text_at(kWorld), "maps/test.bsp") << "a server load keeps the name";

  // The brush: contents of its shader, bounds from its first six sides,
  // sides carrying their shader's surface flags and their planes.
  const Ptr b = brush(0);
  EXPECT_EQ(get(m, b, CollisionBrush::contents), 1);
  EXPECT_EQ(get(m, b, CollisionBrush::side_count), 6);
  const float expected_mins[3] = {-64, -64, -16}, expected_maxs[3] = {64, 64, 0};
  for (u32 a = 0; a < 3; ++a) {
    EXPECT_EQ(get(m, b, CollisionBrush::mins, a), expected_mins[a]);
    EXPECT_EQ(get(m, b, CollisionBrush::maxs, a), expected_maxs[a]);
  }
  const Ptr side = get(m, b, CollisionBrush::sides) + 5 * CollisionBrushSide::size;
  EXPECT_EQ(get(m, side, CollisionBrushSide::surface_flags), 0x80);
  const Ptr plane = get(m, side, CollisionBrushSide::plane);
  EXPECT_EQ(plane, world(CollisionWorld::planes) + 5 * 20);
  EXPECT_EQ(m.u8(plane + 16), 2) << "type of a +z normal";
  const Ptr minus_x = world(CollisionWorld::planes);
  EXPECT_EQ(m.u8(minus_x + 16), 3) << "a negative axis is not an axial type";
  EXPECT_EQ(m.u8(minus_x + 17), 1) << "sign bit of the negative x";

  // The node's plane pointer and children; the world model widened by one.
  const Ptr node = world(CollisionWorld::nodes);
  EXPECT_EQ(get(m, node, CollisionNode::plane), world(CollisionWorld::planes) + 6 * 20);
  EXPECT_EQ(get(m, node, CollisionNode::children, 0), -1);
  const Ptr model = world(CollisionWorld::submodels);
  EXPECT_EQ(get(m, model, CollisionSubmodel::mins, 0), -4097.0f);
  EXPECT_EQ(get(m, model, CollisionSubmodel::maxs, 2), 4097.0f);
  EXPECT_EQ(get(m, model + CollisionSubmodel::leaf, CollisionLeaf::leaf_brush_count), 0) << "the world keeps a zero leaf";

  // Loading steps: three console variables, a redraw after every step.
  EXPECT_NE(m.u32(kNoAreasCvar), 0u);
  EXPECT_NE(m.u32(kSkipCurvesCvar), 0u);
  EXPECT_NE(m.u32(kPatchDebugCvar), 0u);
  EXPECT_EQ(services_c.loading_screen_calls, 12);
  EXPECT_TRUE(services_c.handles.empty()) << "the file is closed";
  const auto announced = std::count_if(core.developer_prints.begin(), core.developer_prints.end(),
                                       [](const testing::Printed& p) { return p.format == 0x4e3be0u && p.value(1) == 0; });
  EXPECT_EQ(announced, 1);
}

TEST_F(MapLoad, AClientLoadOfTheServersMapReadsNothing) {
  MapBuilder map = room();
  load(map);
  const Ptr brushes = world(CollisionWorld::brushes);
  map.checksum = 77;
  services_c.files["maps/test.bsp"] = map.bytes();
  const int calls = services_c.loading_screen_calls;
  const Ptr checksum = scratch(4);
  invoke(collision_load_world, text("maps/test.bsp"), 1, checksum);
  EXPECT_EQ(m.i32(checksum), 0x1234abcd) << "the server's checksum";
  EXPECT_EQ(world(CollisionWorld::brushes), brushes);
  EXPECT_EQ(services_c.loading_screen_calls, calls);

  // Client loads leave the name empty, so a second client load reads again.
  services_c.files["maps/other.bsp"] = map.bytes();
  invoke(collision_load_world, text("maps/other.bsp"), 1, checksum);
  EXPECT_EQ(m.i32(checksum), 77);
  EXPECT_EQ(text_at(kWorld), "");
  invoke(collision_load_world, text("maps/other.bsp"), 1, checksum);
  EXPECT_EQ(services_c.loading_screen_calls, calls + 24) << "both client loads read the file";
}

TEST_F(MapLoad, BrokenFilesStopWithTheirMessage) {
  struct Case {
    const char* what;
    void (*spoil)(MapBuilder&);
    Address format;
  };
  const Case cases[] = {
      {"version 11", [](MapBuilder& b) { b.version = 11; }, 0x4e3b90},
      {"version 13", [](MapBuilder& b) { b.version = 13; }, 0x4e3b90},
      {"odd plane lump", [](MapBuilder& b) { b.lump(kLumpPlanes).resize(b.lump(kLumpPlanes).size() - 1); }, 0x4e3a78},
      {"odd leaf lump", [](MapBuilder& b) { b.lump(kLumpLeafs).push_back(0); }, 0x4e3a78},
      {"no shaders", [](MapBuilder& b) { b.lump(kLumpShaders).clear(); }, 0x4e3a64},
      {"no planes", [](MapBuilder& b) { b.lump(kLumpPlanes).clear(); }, 0x4e3b14},
      {"no leafs", [](MapBuilder& b) { b.lump(kLumpLeafs).clear(); }, 0x4e3b00},
      {"no nodes", [](MapBuilder& b) { b.lump(kLumpNodes).clear(); }, 0x4e3ac8},
      {"no submodels", [](MapBuilder& b) { b.lump(kLumpSubmodels).clear(); }, 0x4e3ab4},
      {"lump past the end", [](MapBuilder& b) { b.lump_override[kLumpNodes] = {1 << 20, 36}; }, 0x4e3b6c},
      {"negative offset", [](MapBuilder& b) { b.lump_override[kLumpNodes] = {-8, 36}; }, 0x4e3b6c},
      {"negative length", [](MapBuilder& b) { b.lump_override[kLumpPlanes] = {200, -16}; }, 0x4e3b6c},
      {"lump running past the end", [](MapBuilder& b) { b.lump_override[kLumpEntities] = {180, 1 << 16}; }, 0x4e3b6c},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapBuilder map = room();
    c.spoil(map);
    services_c.files["maps/bad.bsp"] = map.bytes();
    const Ptr checksum = scratch(4);
    expect_error(kErrorDrop, c.format, [&] { invoke(collision_load_world, text("maps/bad.bsp"), 0, checksum); });
  }

  const Ptr checksum = scratch(4);
  expect_error(kErrorDrop, 0x4e3c24, [&] { invoke(collision_load_world, 0u, 0, checksum); });
  expect_error(kErrorDrop, 0x4e3c24, [&] { invoke(collision_load_world, text(""), 0, checksum); });
  const auto raised =
      expect_error(kErrorDrop, 0x4e3bcc, [&] { invoke(collision_load_world, text("maps/none.bsp"), 0, checksum); });
  EXPECT_EQ(text_at(raised.first_value), "maps/none.bsp");
}

TEST_F(MapLoad, AWrongVersionReportsNameVersionAndTwelve) {
  MapBuilder map = room();
  map.version = 13;
  services_c.files["maps/v.bsp"] = map.bytes();
  const Ptr checksum = scratch(4);
  const Ptr name = text("maps/v.bsp");
  m.set_u32(scratch(4), 0);
  expect_error(kErrorDrop, 0x4e3b90, [&] { invoke(collision_load_world, name, 0, checksum); });
  // The stand-in records the first value; the rest follow it on the stack.
  EXPECT_EQ(m.i32(checksum), 0x1234abcd) << "the checksum is stored before the version is checked";
}

TEST_F(MapLoad, IndexesOutsideTheFileAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(MapBuilder&);
  };
  const Case cases[] = {
      {"node plane", [](MapBuilder& b) { b.node(99, -1, -1); }},
      {"node child before its parent", [](MapBuilder& b) { b.node(0, 0, -1); }},
      {"node child past the nodes", [](MapBuilder& b) { b.node(0, 5, -1); }},
      {"node leaf past the leaves", [](MapBuilder& b) { b.node(0, -9, -1); }},
      {"side plane", [](MapBuilder& b) { b.lump(kLumpBrushSides)[0] = 120; }},
      {"brush sides past the end", [](MapBuilder& b) { b.lump(kLumpBrushes)[4] = 9; }},
      {"leaf brush past the brushes", [](MapBuilder& b) { b.lump(kLumpLeafBrushes)[0] = 5; }},
      {"leaf list past the leaf brushes", [](MapBuilder& b) { b.leaf(0, 0, {}), b.lump(kLumpLeafs)[48 + 44] = 3; }},
      {"model brushes", [](MapBuilder& b) { b.submodel({0, 0, 0}, {1, 1, 1}, 0, 0, 0, 2); }},
      {"model surfaces", [](MapBuilder& b) { b.submodel({0, 0, 0}, {1, 1, 1}, 0, 1, 0, 1); }},
      {"huge area", [](MapBuilder& b) { b.leaf(0, 0x7fffffff, {}); }},
      {"huge cluster", [](MapBuilder& b) { b.leaf(0x7fffffff, 0, {}); }},
      {"visibility shorter than its rows", [](MapBuilder& b) { b.visibility(4, 4, {0, 0, 0, 0}); }},
      {"visibility without its header", [](MapBuilder& b) { b.lump(kLumpVisibility) = {1, 2, 3}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapBuilder map = room();
    c.spoil(map);
    services_c.files["maps/bad.bsp"] = map.bytes();
    const Ptr checksum = scratch(4);
    const u32 esp = m.esp, top = m.x87_top;
    try {
      invoke(collision_load_world, text("maps/bad.bsp"), 0, checksum);
      ADD_FAILURE() << "loaded";
    } catch (const testing::RaisedError& e) {
      EXPECT_EQ(e.code, kErrorDrop);
    }
    m.esp = esp;
    m.x87_top = top;
  }
}

TEST_F(MapLoad, LeafsCountClustersAndAreasAndEmptyVisibilitySeesEverything) {
  MapBuilder map = room();
  map.leaf(9, 3, {});
  map.leaf(-1, -1, {});
  load(map);
  EXPECT_EQ(world(CollisionWorld::cluster_count), 10);
  EXPECT_EQ(world(CollisionWorld::area_count), 4);
  EXPECT_EQ(world(CollisionWorld::cluster_bytes), 32);
  EXPECT_EQ(world(CollisionWorld::visibility_present), 0);
  for (u32 i = 0; i < 32; ++i) EXPECT_EQ(m.u8(world(CollisionWorld::visibility) + i), 0xff);
  EXPECT_EQ(invoke(collision_visibility_data), 0u);
  // After the load every area is a group of its own.
  for (i32 a = 0; a < 4; ++a)
    EXPECT_EQ(get(m, world(CollisionWorld::areas) + 8 * u32(a), CollisionArea::flood_number), a + 1);
  EXPECT_EQ(world(CollisionWorld::flood_valid), 1);
}

TEST_F(MapLoad, VisibilityDataReplacesTheLeafsClusterCount) {
  MapBuilder map = room();
  std::vector<u8> rows(64);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = u8(i * 3);
  map.visibility(16, 4, rows);
  load(map);
  EXPECT_EQ(world(CollisionWorld::cluster_count), 16);
  EXPECT_EQ(world(CollisionWorld::cluster_bytes), 4);
  EXPECT_EQ(world(CollisionWorld::visibility_present), 1);
  const Ptr data = invoke(collision_visibility_data);
  ASSERT_NE(data, 0u);
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(m.u8(data + i), u8(i * 3));
}

TEST_F(MapLoad, InlineModelsListTheirOwnBrushesAndSurfaces) {
  MapBuilder map;
  const i32 solid = map.shader(1);
  for (int i = 0; i < 3; ++i) map.box_brush({float(i * 100), 0, 0}, {float(i * 100 + 10), 10, 10}, solid);
  map.flat_surface(solid);
  map.flat_surface(solid);
  map.one_leaf_world();
  map.submodel({0, 0, 0}, {10, 10, 10}, 1, 1, 1, 2);
  map.submodel({0, 0, 0}, {10, 10, 10}, 0, 0, 0, 0);
  load(map);
  ASSERT_EQ(world(CollisionWorld::submodel_count), 3);
  const Ptr model = world(CollisionWorld::submodels) + 48;
  const Ptr leaf = model + CollisionSubmodel::leaf;
  ASSERT_EQ(get(m, leaf, CollisionLeaf::leaf_brush_count), 2);
  const i32 first = get(m, leaf, CollisionLeaf::first_leaf_brush);
  EXPECT_EQ(m.i32(world(CollisionWorld::leaf_brushes) + u32(4 * first)), 1);
  EXPECT_EQ(m.i32(world(CollisionWorld::leaf_brushes) + u32(4 * (first + 1))), 2);
  ASSERT_EQ(get(m, leaf, CollisionLeaf::leaf_surface_count), 1);
  EXPECT_EQ(m.i32(world(CollisionWorld::leaf_surfaces) + u32(4 * get(m, leaf, CollisionLeaf::first_leaf_surface))), 1);
  const Ptr empty = world(CollisionWorld::submodels) + 96 + CollisionSubmodel::leaf;
  EXPECT_EQ(get(m, empty, CollisionLeaf::first_leaf_brush), -1);
  EXPECT_EQ(get(m, empty, CollisionLeaf::leaf_brush_count), 0);
  EXPECT_EQ(get(m, empty, CollisionLeaf::first_leaf_surface), -1);
}

TEST_F(MapLoad, SubmodelLimit) {
  for (const i32 extra : {383, 384}) {
    SCOPED_TRACE(extra);
    MapBuilder map = room();
    for (i32 i = 0; i < extra; ++i) map.submodel({0, 0, 0}, {1, 1, 1}, 0, 0, 0, 1);
    if (extra == 383) {
      load(map);
      EXPECT_EQ(world(CollisionWorld::submodel_count), 384);
    } else {
      services_c.files["maps/many.bsp"] = map.bytes();
      const Ptr checksum = scratch(4);
      expect_error(kErrorDrop, 0x4e3a9c, [&] { invoke(collision_load_world, text("maps/many.bsp"), 0, checksum); });
    }
  }
}

TEST_F(MapLoad, CurvedSurfacesGetPatchRecordsByContentsAndTolerance) {
  auto flat_patch = [](i32 w, i32 h) {
    std::vector<V3> points;
    for (i32 j = 0; j < h; ++j)
      for (i32 i = 0; i < w; ++i) points.push_back({float(i * 8), float(j * 8), 0});
    return points;
  };
  struct Case {
    i32 contents, tolerance;
    bool has_patch;
    i32 expected_tolerance;
  };
  const Case cases[] = {{1, 4, true, 16}, {0x10000, 40, true, 40}, {0x4, 40, false, 0}, {0x80000, -3, true, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    MapBuilder map = room();
    const i32 shader = map.shader(c.contents, 0x40, c.tolerance);
    map.flat_surface(shader);
    map.patch(shader, 3, 3, flat_patch(3, 3));
    load(map);
    ASSERT_EQ(world(CollisionWorld::surface_count), 2);
    EXPECT_EQ(m.u32(world(CollisionWorld::surfaces)), 0u) << "a surface of another type has no patch";
    const Ptr patch = m.u32(world(CollisionWorld::surfaces) + 4);
    ASSERT_EQ(patch != 0, c.has_patch);
    if (!c.has_patch) continue;
    EXPECT_EQ(get(m, patch, CollisionPatch::tolerance), c.expected_tolerance);
    EXPECT_EQ(get(m, patch, CollisionPatch::contents), c.contents);
    EXPECT_EQ(get(m, patch, CollisionPatch::surface_flags), 0x40);
    EXPECT_NE(get(m, patch, CollisionPatch::collision), 0u);
  }

  // 31 x 33 control points pass the loader's limit; 33 x 33 do not.
  MapBuilder big = room();
  const i32 shader = big.shader(1);
  big.patch(shader, 31, 33, flat_patch(31, 33));
  load(big);
  EXPECT_NE(m.u32(world(CollisionWorld::surfaces)), 0u);
  MapBuilder too_big = room();
  too_big.patch(too_big.shader(1), 33, 33, flat_patch(33, 33));
  services_c.files["maps/big.bsp"] = too_big.bytes();
  const Ptr checksum = scratch(4);
  expect_error(kErrorDrop, 0x4e3b50, [&] { invoke(collision_load_world, text("maps/big.bsp"), 0, checksum); });
}

TEST_F(MapLoad, EmptyLumpsNeverReachTheAllocatorAndFreeingThemChangesNothing) {
  const Ptr lump = scratch(8), buffer = scratch(8);
  m.set_i32(lump, 100);
  m.set_i32(lump + 4, 0);
  m.set_u32(buffer, 0x55555555);
  invoke(collision_read_lump, 7u, lump, buffer);
  EXPECT_EQ(m.u32(buffer), 0u);
  EXPECT_EQ(m.i32(buffer + 4), 0);
  m.set_i32(buffer + 4, 99);
  invoke(collision_free_lump, buffer);
  EXPECT_EQ(m.i32(buffer + 4), 99) << "a buffer without data is left as it is";
}

TEST_F(MapLoad, ClearingThePatchDebugWordsReturnsZero) {
  m.set_u32(kDebugPatch, 5);
  m.set_u32(kDebugFacet, 6);
  m.eax = 9;
  EXPECT_EQ(invoke(collision_clear_patch_debug), 0);
  EXPECT_EQ(m.u32(kDebugPatch), 0u);
  EXPECT_EQ(m.u32(kDebugFacet), 0u);
}

}  // namespace
}  // namespace engine
