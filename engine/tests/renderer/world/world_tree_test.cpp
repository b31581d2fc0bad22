// The world's tree, inline models, visibility rows and fog volumes.
#include "shared/crt/strings.h"
#include "world_fixture.h"

namespace engine::testing {
namespace {

using namespace renderer::world;

class WorldTree : public WorldFixture {
 protected:
  WorldMapWriter two_flares() {
    WorldMapWriter w;
    const i32 s = w.shader("textures/a");
    w.flare(s, {}, {}, {});
    w.flare(s, {}, {}, {});
    return w;
  }
};

TEST_F(WorldTree, NodesComeFirstThenLeavesWithChildrenParentsAndSurfaceLists) {
  WorldMapWriter w = two_flares();
  const i32 p = w.plane({0, 1, 0}, 4);
  w.leaf(5, {1});
  w.leaf(-1, {});
  w.leaf(2, {0, 1}, {-8, -16, -32}, {8, 16, 32}, 3);
  w.node(p, 1, -3);   // node 0: node 1 in front, the third leaf behind
  w.node(p, -1, -2);  // node 1: the first and second leaves
  w.model({-64, -64, -64}, {64, 64, 64}, 0, 2);
  ASSERT_EQ(load(w), "");
  EXPECT_EQ(world(WorldRecord::NodeCount{}), 5);
  EXPECT_EQ(world(WorldRecord::DecisionNodeCount{}), 2);
  EXPECT_EQ(m.i32(node(0)), -1);
  EXPECT_EQ(m.u32(node(0) + 0x24), world(WorldRecord::Planes{}) + 20 * u32(p));
  EXPECT_EQ(m.u32(node(0) + 0x28), node(1));
  EXPECT_EQ(m.u32(node(0) + 0x2c), leaf(2));
  EXPECT_EQ(m.u32(node(1) + 0x28), leaf(0));
  EXPECT_EQ(m.u32(node(1) + 0x2c), leaf(1));
  EXPECT_EQ(m.u32(node(0) + 0x20), 0u);
  EXPECT_EQ(m.u32(node(1) + 0x20), node(0));
  EXPECT_EQ(m.u32(leaf(0) + 0x20), node(1));
  EXPECT_EQ(m.u32(leaf(2) + 0x20), node(0));
  EXPECT_EQ(m.i32(leaf(2)), 0);
  EXPECT_EQ(m.i32(leaf(2) + 0x30), 2);
  EXPECT_EQ(m.i32(leaf(2) + 0x34), 3);
  EXPECT_EQ(m.f32(leaf(2) + 0x08 + 4), -16.0f);
  EXPECT_EQ(m.f32(leaf(2) + 0x14 + 8), 32.0f);
  EXPECT_EQ(m.i32(leaf(2) + 0x44), 2);
  const Ptr entries = m.u32(leaf(2) + 0x40);
  EXPECT_EQ(entries, world(WorldRecord::LeafSurfaces{}) + 4);
  EXPECT_EQ(m.u32(entries), surface(0));
  EXPECT_EQ(m.u32(entries + 4), surface(1));
  EXPECT_EQ(world(WorldRecord::LeafSurfaceCount{}), 3);
  EXPECT_EQ(world(WorldRecord::ClusterCount{}), 6) << "the largest cluster + 1; -1 never counts";
}

TEST_F(WorldTree, AWorldOfOneLeafHasNoParent) {
  WorldMapWriter w;
  w.leaf(0, {});
  w.model({-1, -1, -1}, {1, 1, 1}, 0, 0);
  ASSERT_EQ(load(w), "");
  EXPECT_EQ(world(WorldRecord::DecisionNodeCount{}), 0);
  EXPECT_EQ(m.i32(node(0)), 0);
  EXPECT_EQ(m.u32(node(0) + 0x20), 0u);
}

TEST_F(WorldTree, TreesThatAreNotTreesOrPointOutsideTheMapAreRefused) {
  const auto refused = [&](auto build) {
    WorldMapWriter w = two_flares();
    build(w);
    w.model({}, {}, 0, 0);
    EXPECT_NE(load(w), "");
    EXPECT_EQ(m.u32(kCurrentWorld), 0u);
  };
  refused([](WorldMapWriter&) {});  // neither nodes nor leaves
  refused([](WorldMapWriter& w) { w.leaf(0, {}), w.node(w.plane({1, 0, 0}, 0), 0, -1); });   // its own child
  refused([](WorldMapWriter& w) { w.leaf(0, {}), w.node(w.plane({1, 0, 0}, 0), -1, -2); });  // no second leaf
  refused([](WorldMapWriter& w) { w.leaf(0, {}), w.node(5, -1, -1); });                      // no plane 5
  refused([](WorldMapWriter& w) { w.leaf(0, {}), w.leaf(1, {}), w.node(w.plane({1, 0, 0}, 0), 1, -1); });  // no node 1
  refused([](WorldMapWriter& w) {
    w.leaf(0, {});
    const i32 p = w.plane({1, 0, 0}, 0);
    w.node(p, 1, 2), w.node(p, -1, -1), w.node(p, 1, -1);  // node 1 under two parents
  });
  refused([](WorldMapWriter& w) { w.leaf(0, {2}); });  // no surface 2
  refused([](WorldMapWriter& w) {
    w.leaf(0, {0});
    w.lump(WorldMapWriter::kLeaves)[0x24] = 2;  // two entries, the list has one
  });
}

TEST_F(WorldTree, ADeepChainOfNodesIsRefusedBeforeAnyWalk) {
  WorldMapWriter w;
  w.leaf(0, {});
  const i32 p = w.plane({1, 0, 0}, 0);
  for (i32 i = 0; i < 1100; ++i) w.node(p, i + 1 < 1100 ? i + 1 : -1, -1);
  w.model({}, {}, 0, 0);
  EXPECT_NE(load(w), "");
}

TEST_F(WorldTree, InlineModelsAreRegisteredAsModelsWithTheirSurfaces) {
  WorldMapWriter w = two_flares();
  w.leaf(0, {});
  w.model({-64, -32, -16}, {64, 32, 16}, 0, 2);
  w.model({1, 2, 3}, {4, 5, 6}, 1, 1);
  ASSERT_EQ(load(w), "");
  ASSERT_EQ(model_records.size(), 2u);
  const Ptr models = world(WorldRecord::InlineModels{});
  for (u32 k = 0; k < 2; ++k) {
    EXPECT_EQ(crt::read_text(m, model_records[k]), "*" + std::to_string(k));
    EXPECT_EQ(m.i32(model_records[k] + 0x40), 1);
    EXPECT_EQ(m.u32(model_records[k] + 0x4c), models + 32 * k);
  }
  EXPECT_EQ(m.f32(models + 32 + 0x0c + 8), 6.0f);
  EXPECT_EQ(m.u32(models + 32 + 0x18), surface(1));
  EXPECT_EQ(m.i32(models + 32 + 0x1c), 1);
}

TEST_F(WorldTree, AFullModelTableAMissingWorldModelAndOutOfRangeSurfacesAreRefused) {
  WorldMapWriter w = two_flares();
  w.leaf(0, {});
  w.model({}, {}, 0, 2);
  models_left = 0;
  EXPECT_NE(load(w), "");
  models_left = 700;
  WorldMapWriter none = two_flares();
  none.leaf(0, {});
  EXPECT_NE(load(none), "");
  WorldMapWriter far = two_flares();
  far.leaf(0, {});
  far.model({}, {}, 1, 2);
  EXPECT_NE(load(far), "");
}

TEST_F(WorldTree, TheAllVisibleRowIsSizedByTheLeavesClusters) {
  const struct {
    std::vector<i32> clusters;
    u32 bytes;
  } cases[] = {{{-1}, 0}, {{0}, 64}, {{63}, 64}, {{64}, 128}};
  for (const auto& c : cases) {
    WorldMapWriter w;
    for (i32 cluster : c.clusters) w.leaf(cluster, {});
    w.model({}, {}, 0, 0);
    w.visibility(500, 1, std::vector<u8>(500, 0));  // a larger count doesn't resize the row
    ASSERT_EQ(load(w), "");
    const Ptr row = world(WorldRecord::NoVisibility{});
    if (c.bytes != 0) {
      EXPECT_EQ(live_blocks[row], c.bytes);
      for (u32 i = 0; i < c.bytes; ++i) ASSERT_EQ(m.u8(row + i), 0xff);
    }
    EXPECT_EQ(world(WorldRecord::ClusterCount{}), 500);
  }
}

TEST_F(WorldTree, VisibilityHeadersRowsAndBadLumps) {
  WorldMapWriter w;
  w.leaf(2, {});
  w.model({}, {}, 0, 0);
  ASSERT_EQ(load(w), "");
  EXPECT_EQ(world(WorldRecord::ClusterCount{}), 3) << "no lump: the leaves' count stays";
  EXPECT_EQ(world(WorldRecord::Visibility{}), 0u);
  w.visibility(0, 0, {});
  ASSERT_EQ(load(w), "");
  EXPECT_EQ(world(WorldRecord::ClusterCount{}), 0);
  for (const std::vector<u8>& bad : {std::vector<u8>{1, 0, 0, 0}, std::vector<u8>{2, 0, 0, 0, 2, 0, 0, 0, 1}}) {
    w.lump(WorldMapWriter::kVisibility) = bad;
    EXPECT_NE(load(w), "");
  }
}

class FogVolumes : public WorldFixture {
 protected:
  WorldMapWriter with_leaf(WorldMapWriter w) {
    w.leaf(0, {});
    w.model({}, {}, 0, 0);
    return w;
  }
};

TEST_F(FogVolumes, AFogTakesItsBrushBoxShaderColourDepthAndVisibleSide) {
  shader_float("fogs/mist", 0xcc, 0.5f);
  shader_float("fogs/mist", 0xd0, 0.25f);
  shader_float("fogs/mist", 0xd4, 1.0f);
  shader_float("fogs/mist", 0xd8, 4.0f);
  shader_word("fogs/mist", 0xec, 0xabcdef);
  plant_f32(kIdentityLight, 0.5f);
  plant_f32s(kOriginVector, {0, 0, 0});
  WorldMapWriter w;
  const i32 b = w.box_brush({-10, -20, -30}, {10, 20, 30});
  w.fog("fogs/mist", b, 5);
  w.fog("fogs/mist", b, -1);
  ASSERT_EQ(load(with_leaf(w)), "");
  ASSERT_EQ(world(WorldRecord::FogCount{}), 3);
  const Ptr fogs = world(WorldRecord::Fogs{});
  for (u32 i = 0; i < 92; ++i) ASSERT_EQ(m.u8(fogs + i), 0) << "slot 0 stays empty";
  const Ptr fog = fogs + 92;
  const float mins[3] = {-10, -20, -30}, maxs[3] = {10, 20, 30};
  for (u32 a = 0; a < 3; ++a) {
    EXPECT_EQ(m.f32(fog + 4 + 4 * a), mins[a]);
    EXPECT_EQ(m.f32(fog + 0x10 + 4 * a), maxs[a]);
  }
  EXPECT_EQ(m.u32(fog + 0x1c), 0xff7f1f3fu) << "colour x identity light, packed";
  EXPECT_FLOAT_EQ(m.f32(fog + 0x20), 1.0f / 32);
  EXPECT_EQ(m.u32(fog + 0x24 + 32), 0xabcdefu);
  EXPECT_EQ(m.i32(fog + 0x58), 1);
  EXPECT_EQ(m.f32(fog + 0x48 + 8), -1.0f) << "the side's normal turned to face out";
  EXPECT_EQ(m.f32(fog + 0x48 + 12), -30.0f);
  EXPECT_EQ(m.i32(fog + 92 + 0x58), 0);
  EXPECT_EQ(m.f32(fog + 92 + 0x48 + 12), 0.0f);
}

TEST_F(FogVolumes, ASphereTakesTheFirstVolumeItsCubeOverlapsPastSlotZero) {
  WorldMapWriter w;
  w.fog("fogs/a", w.box_brush({-10, -10, -10}, {10, 10, 10}));
  w.fog("fogs/b", w.box_brush({0, 0, 0}, {40, 40, 40}));
  ASSERT_EQ(load(with_leaf(w)), "");
  ASSERT_EQ(m.u32(kCurrentWorld), kWorld);
  const float kNan = std::nanf("");
  const struct {
    float centre[3];
    double half;
    i32 fog;
  } cases[] = {
      {{0, 0, 0}, 1, 1},         // inside both: the first wins
      {{20, 20, 20}, 1, 2},      // only the second
      {{15, 15, 15}, 5, 2},      // touching the first's face is not overlapping
      {{15, 15, 15}, 5.5, 1},    // just across it
      {{-30, 0, 0}, 1, 0},       // outside on one axis only
      {{kNan, 0, 0}, 1, 0},      // an unordered centre overlaps nothing
      {{0, 0, 0}, kNan, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fog_volume_around(m, c.centre, c.half), c.fog)
        << c.centre[0] << " " << c.centre[1] << " " << c.centre[2] << " half " << c.half;

  m.set_i32(m.u32(kCurrentWorld) + WorldRecord::FogCount::offset, 1);
  const float centre[3] = {0, 0, 0};
  EXPECT_EQ(fog_volume_around(m, centre, 1), 0) << "slot 0 alone is no fog";
}

TEST_F(FogVolumes, ShallowAndUnorderedDepthsUseTheSmallestDepth) {
  const struct {
    float depth;
    float scale;
  } cases[] = {{0.5f, 1.0f / 8}, {std::nanf(""), 1.0f / 8}, {1.0f, 1.0f / 8}, {2.0f, 1.0f / 16}};
  for (const auto& c : cases) {
    shader_float("fogs/x", 0xd8, c.depth);
    WorldMapWriter w;
    w.fog("fogs/x", w.box_brush({}, {1, 1, 1}));
    ASSERT_EQ(load(with_leaf(w)), "");
    EXPECT_FLOAT_EQ(m.f32(world(WorldRecord::Fogs{}) + 92 + 0x20), c.scale) << c.depth;
  }
}

TEST_F(FogVolumes, BrushAndSideLimits) {
  WorldMapWriter none;
  none.lump(WorldMapWriter::kBrushes).resize(5);  // not examined without fogs
  ASSERT_EQ(load(with_leaf(none)), "");
  EXPECT_EQ(world(WorldRecord::FogCount{}), 1);

  const struct {
    i32 first_side;
    const char* error;
  } cases[] = {{4, ""}, {5, "fog side out of range"}};
  for (const auto& c : cases) {
    WorldMapWriter w;
    w.box_brush({}, {1, 1, 1});
    w.box_brush({}, {2, 2, 2});
    w.lump(WorldMapWriter::kBrushSides).resize(80);  // ten sides
    w.lump(WorldMapWriter::kBrushes)[12] = u8(c.first_side);
    w.fog("fogs/x", 1);
    EXPECT_EQ(load(with_leaf(w)), c.error) << c.first_side;
  }
  WorldMapWriter bad_brush;
  bad_brush.box_brush({}, {1, 1, 1});
  bad_brush.fog("fogs/x", -1);
  EXPECT_EQ(load(with_leaf(bad_brush)), "fog brush out of range");

  WorldMapWriter few_sides;
  few_sides.lump(WorldMapWriter::kBrushes) = {0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
  few_sides.lump(WorldMapWriter::kBrushSides).resize(16);
  few_sides.fog("fogs/x", 0);
  EXPECT_NE(load(with_leaf(few_sides)), "") << "fewer than six sides in the map";

  WorldMapWriter far_side;
  far_side.fog("fogs/x", far_side.box_brush({}, {1, 1, 1}), 9);
  EXPECT_NE(load(with_leaf(far_side)), "") << "a visible side past the side lump";
}

}  // namespace
}  // namespace engine::testing
